// Little-endian byte order of CANopen data: values read from and written to the data
// bytes of a frame or a buffer, least significant byte first. The one place where bytes
// are assembled.
//
//   uint16_t index = le_u16(&frame.data[1]);     // SDO multiplexer
//   int32_t mv = le_i32(&frame.data[0]);          // signed PDO reading
//   le_put_u32(&buf[4], abort_code);
//   uint64_t v = le_uint(bytes, 5);               // UNSIGNED40 from five bytes
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t le_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8)); }

constexpr uint32_t le_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr int16_t le_i16(const uint8_t* p) { return static_cast<int16_t>(le_u16(p)); }
constexpr int32_t le_i32(const uint8_t* p) { return static_cast<int32_t>(le_u32(p)); }

// The first n bytes (at most 8) as an unsigned value.
constexpr uint64_t le_uint(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n > 8 ? 8 : n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

inline void le_put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void le_put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The low n bytes (at most 8) of v.
inline void le_put_uint(uint8_t* p, uint64_t v, size_t n) {
    for (size_t i = 0; i < n && i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
