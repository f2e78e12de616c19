// Frames as text in tests, one format everywhere: "605: 40 18 10 01 00 00 00 00" (the
// identifier in three hexadecimal digits, a colon, then the `len` data bytes), and the
// step of a byte-exact frame script: a request the master sends or an answer a device
// gives, each with its data bytes.
//
//   EXPECT_EQ(th::frame_text(sent[0]), "000: 81 05");
//   CanMsg m = th::frame_from_text(0x605, "40 00 10 00 00 00 00 00");
//   const std::vector<th::Step> script = {{th::REQ, "40 18 10 01 00 00 00 00"},
//                                         {th::ANS, "43 18 10 01 04 00 00 00"}};
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "can_msg.h"

namespace th {

// "40 18 10 01": the data bytes of a frame, upper-case hexadecimal, one blank between.
std::string bytes_text(const uint8_t* bytes, int len);
std::string bytes_text(const CanMsg& m);
std::string bytes_text(const std::vector<uint8_t>& bytes);
// "705: 7F"; a frame without data is "705:".
std::string frame_text(const CanMsg& m);
std::vector<std::string> texts(const std::vector<CanMsg>& frames);

// A standard frame with these data bytes (len = their count).
CanMsg frame(uint32_t id, std::vector<uint8_t> bytes);
// A standard frame with the data bytes of a text like "40 18 10 01" (at most 8 are taken).
CanMsg frame_from_text(uint32_t id, const std::string& bytes);
std::vector<uint8_t> bytes_from_text(const std::string& bytes);

// Direction of a script step. The letters are those of a bus log: 'C' the master (client)
// sent it, 'S' a device (server) did.
enum StepDir : char { REQ = 'C', ANS = 'S' };

struct Step {
    StepDir dir;
    std::vector<uint8_t> bytes;
    Step(StepDir d, std::vector<uint8_t> b) : dir(d), bytes(std::move(b)) {}
    Step(StepDir d, const char* text) : dir(d), bytes(bytes_from_text(text)) {}
    Step(StepDir d, const std::string& text) : dir(d), bytes(bytes_from_text(text)) {}
};

}  // namespace th
