// The supply's side of the bus as Ostrel uses it: its objects, the keys that open its
// service writes, the bit-rate codes, and the frames handler that decodes what the
// supply sends. The handler only stores what arrived (and redraws the high-voltage icon
// and the controls that follow it when the state changes or the measured output crosses the
// high-voltage level); the tick draws the rest.
//
//   0x081..0x0FF  EMCY of co_node_id: code bytes 0-1, error register byte 2 (missing bytes 0)
//   0x181..0x1FF  TPDO1 of co_node_id: byte 0 high-voltage state (at least 1 byte)
//   0x281..0x2FF  TPDO2 of co_node_id: voltage mV bytes 0-3, current µA bytes 4-7 (8 bytes)
//   0x701..0x77F  boot-up or heartbeat of any node (frames without data are ignored): the
//                 boot-up follow rule, then the node state of co_node_id
//   0x581..0x5FF  SDO answers of co_node_id
// TPDO3, TPDO4 and everything else are ignored.
#pragma once
#include <cstdint>
#include "can_msg.h"

// Objects of the supply.
constexpr uint16_t OS_OBJ_DEVICE_TYPE = 0x1000;
constexpr uint16_t OS_OBJ_STORE = 0x1010;
constexpr uint16_t OS_OBJ_HEARTBEAT = 0x1017;
constexpr uint16_t OS_OBJ_IDENTITY = 0x1018;
constexpr uint16_t OS_OBJ_HV_STATE = 0x2001;
constexpr uint16_t OS_OBJ_ACCESS = 0x2100;
constexpr uint16_t OS_OBJ_NODE_ID = 0x2110;
constexpr uint16_t OS_OBJ_BITRATE = 0x2111;
constexpr uint16_t OS_OBJ_VOLTAGE_CAL = 0x2131;  // sub 1 gain (single float), sub 2 offset
constexpr uint16_t OS_OBJ_CURRENT_CAL = 0x2132;
constexpr uint16_t OS_OBJ_FILTER = 0x2140;
constexpr uint16_t OS_OBJ_PWM = 0x2150;
constexpr uint16_t OS_OBJ_READINGS = 0x6402;     // sub 1 voltage mV, sub 2 current µA
constexpr uint16_t OS_OBJ_SETPOINT = 0x6412;     // sub 1 voltage setpoint mV
constexpr uint16_t OS_OBJ_INPUT_IRQ = 0x6423;
constexpr uint8_t OS_SUB_GAIN = 1;
constexpr uint8_t OS_SUB_OFFSET = 2;
constexpr uint8_t OS_SUB_VOLTAGE = 1;
constexpr uint8_t OS_SUB_CURRENT = 2;
// Sub-indices of 1010h that store the node-ID, the bit-rate code and the parameters.
constexpr uint8_t OS_STORE_NODE_ID = 5;
constexpr uint8_t OS_STORE_BITRATE = 6;
constexpr uint8_t OS_STORE_PARAMS = 8;

// "save" (ASCII, little-endian): the store signature, and the key of 2100h that opens a
// node-ID or bit-rate write.
constexpr uint32_t OS_SIGNATURE_SAVE = 0x65766173;
// Key of 2100h that opens a parameter or calibration write.
constexpr uint32_t OS_ACCESS_CODE = 0x6B27E0A3;

// Heartbeat the supply is asked to produce, and the supervision time Ostrel watches it with.
constexpr uint16_t OS_HEARTBEAT_MS = 1000;
constexpr uint16_t OS_HB_SUPERVISION_MS = 1200;

// The page's bit-rate list, in kbit/s, and the code of 2111h behind each entry.
struct OsBitrate {
    const char* label;
    uint8_t code;
};
constexpr OsBitrate os_bitrates[] = {
    {"1000", 0}, {"800", 1}, {"500", 2}, {"250", 3}, {"125", 4}, {"50", 6}, {"20", 7}, {"10", 8},
};
constexpr int OS_BITRATE_ENTRIES = sizeof os_bitrates / sizeof os_bitrates[0];

// List entry of a bit-rate code; -1 for a code the list does not hold (5, above 8).
int os_bitrate_entry(uint8_t code);

// One received frame (after the common filter).
void os_on_frame(const CanMsg& m);
