// One CAN frame as exchanged between quorvel and its plug-ins: 20 bytes, little-endian,
// fixed field offsets (the host hands arrays of these with a stride of 20 bytes).
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
struct CanMsg {
    uint32_t id;  // 11-bit identifier for the frames plug-ins build
    uint8_t data[8];
    uint8_t len;  // data length; received values above 8 are clamped
    uint8_t pad;
    uint16_t flags;  // bit 0 remote frame, bit 2 29-bit identifier; others unused here
    uint32_t ts;     // time stamp, not used by the plug-ins
};
}

static_assert(sizeof(CanMsg) == 20, "CanMsg must be 20 bytes");
static_assert(offsetof(CanMsg, id) == 0 && offsetof(CanMsg, data) == 4 && offsetof(CanMsg, len) == 12 &&
                  offsetof(CanMsg, flags) == 14 && offsetof(CanMsg, ts) == 16,
              "CanMsg field offsets are fixed by the host");

constexpr uint16_t CAN_FLAG_REMOTE = 0x0001;
constexpr uint16_t CAN_FLAG_EXTENDED = 0x0004;
