// Lines of the candump log format that can-utils and python-can read and write:
//   (1700000000.123456) can0 705#05          11-bit identifier: three hex digits
//   (1700000000.123460) can0 18FF0A05#0102   29-bit identifier: eight hex digits
//   (1700000000.123470) can0 605#R           remote frame (R3: remote frame of length 3)
//
//   char line[CANDUMP_LINE_MAX];
//   size_t n = candump_format(line, g_get_real_time(), "can0", msg);   // with the '\n'
//   CandumpRecord rec;
//   std::string why;
//   if (candump_parse(text, &rec, &why) == CANDUMP_FRAME) deliver(rec.msg);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "can_msg.h"

// Longest line candump_format writes, with its '\n', for an interface name of up to 63 bytes.
constexpr size_t CANDUMP_LINE_MAX = 128;

// One line for the frame seen at `time_us` (microseconds since 1970). Returns its length.
size_t candump_format(char* out, int64_t time_us, const char* iface, const CanMsg& msg);

enum CandumpKind {
    CANDUMP_FRAME,        // a classic CAN frame: rec->msg (id, len, flags, data)
    CANDUMP_ERROR_FRAME,  // an error frame a controller reported (candump -e); not a bus frame
    CANDUMP_EMPTY,        // a blank line
    CANDUMP_BAD,          // anything else: *why says what is wrong
};

struct CandumpRecord {
    int64_t time_us = 0;
    CanMsg msg{};
};

// Parses one line (without or with its line end). A trailing direction mark (" R" or
// " T", as python-can writes) is accepted.
CandumpKind candump_parse(const std::string& line, CandumpRecord* rec, std::string* why);
