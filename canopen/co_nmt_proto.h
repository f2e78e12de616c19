// NMT on the wire: the command specifiers of the NMT frame (COB-ID 0), the node states as
// boot-up and heartbeat frames carry them (0x700 + node-ID, data byte 0), and the names of
// those states that the pages and the bus monitor show.
//
//   const char* name = co_state_name(0x7F);   // "Pre-operational"
#pragma once
#include <cstdint>

// Node states in error-control frames.
constexpr uint8_t CO_STATE_BOOTUP = 0x00;
constexpr uint8_t CO_STATE_STOPPED = 0x04;
constexpr uint8_t CO_STATE_OPERATIONAL = 0x05;
constexpr uint8_t CO_STATE_PREOPERATIONAL = 0x7F;

// NMT command specifiers.
constexpr uint8_t CO_NMT_START = 0x01;
constexpr uint8_t CO_NMT_STOP = 0x02;
constexpr uint8_t CO_NMT_PREOPERATIONAL = 0x80;
constexpr uint8_t CO_NMT_RESET_NODE = 0x81;
constexpr uint8_t CO_NMT_RESET_COMM = 0x82;

struct CoStateName {
    uint8_t state;
    const char* name;
};

inline constexpr CoStateName co_state_names[] = {
    {CO_STATE_BOOTUP, "Bootup"},
    {CO_STATE_STOPPED, "Stopped"},
    {CO_STATE_OPERATIONAL, "Operational"},
    {CO_STATE_PREOPERATIONAL, "Pre-operational"},
};

// The name of a state, or nullptr for a value that is no NMT state.
constexpr const char* co_state_name(uint8_t state) {
    for (const CoStateName& s : co_state_names)
        if (s.state == state) return s.name;
    return nullptr;
}
