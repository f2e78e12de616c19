// SDO client: every transfer shape as a byte-exact script of the frames on the bus, plus
// timeouts, late answers, a busy channel, the error latch and the build-specific calls.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <sstream>
#include "canopen.h"
#include "co_bus.h"
#include "test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A request of the library (th::REQ) or an answer of the scripted server (th::ANS); 8 data
// bytes, fewer for a short frame.
using th::Step;

// Writes a direction letter, then each byte as a space and two upper-case hex digits, so 'C' with
// 40 00 20 gives "C 40 00 20".
std::string line(char dir, const uint8_t* b, int len) {
    std::ostringstream s;
    s << dir;
    // Room for " XX" and the terminating zero.
    char hexbyte[4];
    for (int i = 0; i < len; ++i) {
        std::snprintf(hexbyte, sizeof hexbyte, " %02X", b[i]);
        s << hexbyte;
    }
    return s.str();
}

// Builds the same text from a script so it can be compared as a whole with bus_text().
std::string script_text(const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) out += line(s.dir, s.bytes.data(), static_cast<int>(s.bytes.size())) + "\n";
    return out;
}

// SDO frames of node 5 as they happened on the bus.
std::string bus_text() {
    std::string out;
    for (const cobus::Logged& l : cobus::log()) {
        // Only node 5's SDO ids count, so NMT or other frames in the log leave the comparison
        // alone; the logged length is used, so a short answer prints fewer bytes.
        if (l.msg.id != 0x605 && l.msg.id != 0x585) continue;
        out += line(l.dir, l.msg.data, l.msg.len) + "\n";
    }
    return out;
}

// Answers each request with the answers that follow it in the script.
void play(const std::vector<Step>& script) {
    // The position lives behind a shared_ptr because the lambda is copied into a std::function and
    // its captures are const; every copy shares one cursor across calls.
    auto pos = std::make_shared<size_t>(0);
    cobus::respond([script, pos](const CanMsg& m) {
        if (m.id != 0x605) return;
        while (*pos < script.size() && script[*pos].dir != th::REQ) ++*pos;
        if (*pos < script.size()) ++*pos;
        while (*pos < script.size() && script[*pos].dir == th::ANS) {
            cobus::deliver(cobus::frame(0x585, script[*pos].bytes));
            ++*pos;
        }
    });
}

// C is a frame the client must send, S an answer the scripted server gives.
Step C(Bytes b) { return {th::REQ, std::move(b)}; }
Step S(Bytes b) { return {th::ANS, std::move(b)}; }

Bytes pattern(size_t n) {
    Bytes b(n);
    // 0xA0, 0xA1, and so on; for 252 bytes the values wrap past 0xFF to 0x00.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
    return b;
}

// Script of a segmented download of `data`, all answers correct.
std::vector<Step> download_script(const Bytes& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    // 0x21 is an initiate download, segmented with size indicated; only the low 16 bits of the
    // size are written, into bytes 4 and 5.
    std::vector<Step> s = {C({0x21, 0x00, 0x20, 0x01, uint8_t(n), uint8_t(n >> 8), 0, 0}),
                           S({0x60, 0x00, 0x20, 0x01, 0, 0, 0, 0})};
    uint8_t t = 0;
    for (size_t off = 0; off < data.size(); off += 7) {
        const size_t count = std::min<size_t>(7, data.size() - off);
        const bool last = off + count == data.size();
        Bytes f(8, 0);
        // Toggle in bit 4, unused bytes 7 - count in bits 1..3, last flag in bit 0. For 14 bytes
        // the first segment is 0x00 (7 bytes, toggle 0) and the second 0x11 (toggle 1, 7 bytes,
        // last); for 5 bytes the only segment is 0x05 (n = 2, last).
        f[0] = uint8_t(t << 4 | (7 - count) << 1 | (last ? 1 : 0));
        std::memcpy(&f[1], &data[off], count);
        s.push_back(C(f));
        // Each segment is confirmed with 0x20 or 0x30, echoing its toggle.
        s.push_back(S({uint8_t(0x20 | t << 4), 0, 0, 0, 0, 0, 0, 0}));
        t ^= 1;
    }
    return s;
}

// Script of a segmented upload of `data` announced with its size.
std::vector<Step> upload_script(const Bytes& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    // The server announces a segmented upload with 0x41 and the size in bytes 4 and 5.
    std::vector<Step> s = {C({0x40, 0x00, 0x20, 0x01, 0, 0, 0, 0}),
                           S({0x41, 0x00, 0x20, 0x01, uint8_t(n), uint8_t(n >> 8), 0, 0})};
    uint8_t t = 0;
    for (size_t off = 0; off < data.size(); off += 7) {
        const size_t count = std::min<size_t>(7, data.size() - off);
        const bool last = off + count == data.size();
        // The client asks for each segment with 0x60 or 0x70, the toggle alternating from 0.
        s.push_back(C({uint8_t(0x60 | t << 4), 0, 0, 0, 0, 0, 0, 0}));
        Bytes f(8, 0);
        f[0] = uint8_t(t << 4 | (7 - count) << 1 | (last ? 1 : 0));
        std::memcpy(&f[1], &data[off], count);
        s.push_back(S(f));
        t ^= 1;
    }
    return s;
}

struct SdoCase {
    std::string name;
    bool write;
    Bytes data;         // write: bytes written
    uint32_t capacity;  // read: buffer capacity
    std::vector<Step> script;
    // The return code, also expected in the request's result field.
    int16_t result;
    // Expected abort_code of the request; the rows give one only for aborts sent by the server.
    uint32_t abort_code;
    Bytes read_back;      // read: expected buffer start; the rest must stay untouched
    uint32_t size_after;  // request size afterwards
};

// Fill of the unused buffer bytes; any other value there after a read means bytes were written
// past the expected ones.
constexpr uint8_t CANARY = 0xEE;

// Client aborts for 2000:01 with the code little-endian in bytes 4..7, so 00 00 04 05 is
// 0x05040000 and 10 00 07 06 is 0x06070010.
const Step ABORT_TIMEOUT = C({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x04, 0x05});
const Step ABORT_COMMAND = C({0x80, 0x00, 0x20, 0x01, 0x01, 0x00, 0x04, 0x05});
const Step ABORT_TOGGLE = C({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x03, 0x05});
const Step ABORT_LENGTH = C({0x80, 0x00, 0x20, 0x01, 0x10, 0x00, 0x07, 0x06});
const Step ABORT_TOO_LONG = C({0x80, 0x00, 0x20, 0x01, 0x12, 0x00, 0x07, 0x06});

// For expedited downloads byte 0 is 0x23 | (4 - size) << 2: 1 byte gives 0x2F, 2 give 0x2B, 3 give
// 0x27 and 4 give 0x23. Read rows expect CO_ERR_SIZE when the data would not fit, with the bytes
// that did fit still checked in read_back.
std::vector<SdoCase> sdo_cases() {
    const Step initiate_up = C({0x40, 0x00, 0x20, 0x01, 0, 0, 0, 0});
    const Step download_ok = S({0x60, 0x00, 0x20, 0x01, 0, 0, 0, 0});
    const Bytes five = pattern(5), seven = pattern(7), fourteen = pattern(14), big = pattern(252);
    // One case per two lines, the frames as they go on the bus.
    // clang-format off
    std::vector<SdoCase> v = {
        {"Write of 1 byte is one expedited initiate 2F", true, {0x11}, 0,
         {C({0x2F, 0x00, 0x20, 0x01, 0x11, 0, 0, 0}), download_ok}, CO_OK, 0, {}, 1},
        {"Write of 2 bytes is one expedited initiate 2B", true, {0x11, 0x22}, 0,
         {C({0x2B, 0x00, 0x20, 0x01, 0x11, 0x22, 0, 0}), download_ok}, CO_OK, 0, {}, 2},
        {"Write of 3 bytes is one expedited initiate 27", true, {0x11, 0x22, 0x33}, 0,
         {C({0x27, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0}), download_ok}, CO_OK, 0, {}, 3},
        {"Write of 4 bytes is one expedited initiate 23", true, {0x11, 0x22, 0x33, 0x44}, 0,
         {C({0x23, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44}), download_ok}, CO_OK, 0, {}, 4},
        {"Write of 5 bytes goes out as one initiate and one segment 05", true, five, 0,
         download_script(five), CO_OK, 0, {}, 5},
        {"Write of 7 bytes ends with one full segment carrying c", true, seven, 0,
         download_script(seven), CO_OK, 0, {}, 7},
        {"Write of 14 bytes sends two segments, the second 11", true, fourteen, 0,
         download_script(fourteen), CO_OK, 0, {}, 14},
        {"Write of 252 bytes sends 36 segments", true, big, 0, download_script(big), CO_OK, 0, {}, 252},
        {"Expedited write answered for another subindex fails without abort", true, {0x11}, 0,
         {C({0x2F, 0x00, 0x20, 0x01, 0x11, 0, 0, 0}), S({0x60, 0x00, 0x20, 0x02, 0, 0, 0, 0})},
         CO_ERR_MISMATCH, 0, {}, 1},
        {"Segmented write answered for another index is aborted", true, five, 0,
         {C({0x21, 0x00, 0x20, 0x01, 5, 0, 0, 0}), S({0x60, 0x01, 0x20, 0x01, 0, 0, 0, 0}), ABORT_LENGTH},
         CO_ERR_MISMATCH, 0, {}, 5},
        {"Download segment answer with the wrong toggle is aborted", true, five, 0,
         {C({0x21, 0x00, 0x20, 0x01, 5, 0, 0, 0}), download_ok,
          C({0x05, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0}), S({0x30, 0, 0, 0, 0, 0, 0, 0}), ABORT_TOGGLE},
         CO_ERR_TOGGLE, 0, {}, 5},
        {"Server abort of a write yields its code and no abort back", true, {0x11}, 0,
         {C({0x2F, 0x00, 0x20, 0x01, 0x11, 0, 0, 0}), S({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x02, 0x06})},
         CO_ERR_ABORTED, 0x06020000, {}, 1},
        {"Server abort during download segments", true, five, 0,
         {C({0x21, 0x00, 0x20, 0x01, 5, 0, 0, 0}), download_ok,
          C({0x05, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0}), S({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x08})},
         CO_ERR_ABORTED, 0x08000000, {}, 5},
        {"Write answered with an upload response is aborted as unknown command", true, {0x11}, 0,
         {C({0x2F, 0x00, 0x20, 0x01, 0x11, 0, 0, 0}), S({0x43, 0x00, 0x20, 0x01, 0, 0, 0, 0}), ABORT_COMMAND},
         CO_ERR_COMMAND, 0, {}, 1},
        {"Unanswered write times out with abort 05040000", true, {0x11}, 0,
         {C({0x2F, 0x00, 0x20, 0x01, 0x11, 0, 0, 0}), ABORT_TIMEOUT}, CO_ERR_TIMEOUT, 0, {}, 1},
        {"Unanswered download segment times out with the transfer's multiplexer", true, five, 0,
         {C({0x21, 0x00, 0x20, 0x01, 5, 0, 0, 0}), download_ok,
          C({0x05, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0}), ABORT_TIMEOUT},
         CO_ERR_TIMEOUT, 0, {}, 5},

        {"Expedited read of 4 bytes", false, {}, 4,
         {initiate_up, S({0x43, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44})}, CO_OK, 0, {0x11, 0x22, 0x33, 0x44}, 4},
        {"Expedited read of 2 bytes into a 4-byte buffer", false, {}, 4,
         {initiate_up, S({0x4B, 0x00, 0x20, 0x01, 0x11, 0x22, 0x99, 0x99})}, CO_OK, 0, {0x11, 0x22}, 2},
        {"Expedited read of 1 byte", false, {}, 4,
         {initiate_up, S({0x4F, 0x00, 0x20, 0x01, 0x11, 0x99, 0x99, 0x99})}, CO_OK, 0, {0x11}, 1},
        {"Expedited 4 bytes into a 2-byte buffer fail and leave it untouched", false, {}, 2,
         {initiate_up, S({0x43, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44})}, CO_ERR_SIZE, 0, {}, 2},
        {"Expedited answer without size fills a 2-byte buffer", false, {}, 2,
         {initiate_up, S({0x42, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44})}, CO_OK, 0, {0x11, 0x22}, 2},
        {"Expedited answer without size gives at most 4 bytes", false, {}, 8,
         {initiate_up, S({0x42, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44})}, CO_OK, 0, {0x11, 0x22, 0x33, 0x44}, 4},
        {"Expedited read answered for another subindex fails without abort", false, {}, 4,
         {initiate_up, S({0x43, 0x00, 0x20, 0x02, 0x11, 0x22, 0x33, 0x44})}, CO_ERR_MISMATCH, 0, {}, 4},
        {"Segmented upload announcing 20 bytes into 16 is aborted before any segment", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 20, 0, 0, 0}), ABORT_TOO_LONG}, CO_ERR_SIZE, 0, {}, 16},
        {"Segmented upload of 5 bytes", false, {}, 16, upload_script(five), CO_OK, 0, five, 5},
        {"Segmented upload of 7 bytes", false, {}, 16, upload_script(seven), CO_OK, 0, seven, 7},
        {"Segmented upload of 14 bytes", false, {}, 16, upload_script(fourteen), CO_OK, 0, fourteen, 14},
        {"Segmented upload of 14 bytes fills a 14-byte buffer exactly", false, {}, 14, upload_script(fourteen),
         CO_OK, 0, fourteen, 14},
        {"Segmented upload of 252 bytes", false, {}, 252, upload_script(big), CO_OK, 0, big, 252},
        {"Segmented upload without size indication", false, {}, 16,
         {initiate_up, S({0x40, 0x00, 0x20, 0x01, 0, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2, 3, 4, 5, 6, 7}),
          C({0x70, 0, 0, 0, 0, 0, 0, 0}), S({0x19, 8, 9, 10, 0, 0, 0, 0})},
         CO_OK, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10},
        {"Segments beyond the buffer are cut and the rest is aborted", false, {}, 10,
         {initiate_up, S({0x40, 0x00, 0x20, 0x01, 0, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2, 3, 4, 5, 6, 7}),
          C({0x70, 0, 0, 0, 0, 0, 0, 0}), S({0x10, 8, 9, 10, 11, 12, 13, 14}), ABORT_TOO_LONG},
         CO_ERR_SIZE, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10},
        {"A last segment beyond the buffer is cut without abort", false, {}, 10,
         {initiate_up, S({0x40, 0x00, 0x20, 0x01, 0, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2, 3, 4, 5, 6, 7}),
          C({0x70, 0, 0, 0, 0, 0, 0, 0}), S({0x11, 8, 9, 10, 11, 12, 13, 14})},
         CO_ERR_SIZE, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10},
        {"More segments than announced are aborted", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 7, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2, 3, 4, 5, 6, 7}), ABORT_TOO_LONG},
         CO_ERR_SIZE, 0, {1, 2, 3, 4, 5, 6, 7}, 7},
        {"Upload announcing 0 bytes stores none of its last segment and is not aborted", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 0, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x01, 1, 2, 3, 4, 5, 6, 7})},
         CO_OK, 0, {}, 0},
        {"Upload segment with the wrong toggle is aborted", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 5, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x15, 1, 2, 3, 4, 5, 0, 0}), ABORT_TOGGLE},
         CO_ERR_TOGGLE, 0, {}, 0},
        {"Segmented upload answered for another subindex is aborted", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x02, 5, 0, 0, 0}), ABORT_LENGTH}, CO_ERR_MISMATCH, 0, {}, 16},
        {"Server abort during upload segments keeps the bytes so far", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 14, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2, 3, 4, 5, 6, 7}),
          C({0x70, 0, 0, 0, 0, 0, 0, 0}), S({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x01, 0x06})},
         CO_ERR_ABORTED, 0x06010000, {1, 2, 3, 4, 5, 6, 7}, 7},
        {"Upload segment answered with a download response is aborted", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 5, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x20, 0, 0, 0, 0, 0, 0, 0}), ABORT_COMMAND},
         CO_ERR_COMMAND, 0, {}, 0},
        {"Answer without data bytes reads as command specifier 0 and is aborted as unknown", false, {}, 4,
         {initiate_up, S({}), ABORT_COMMAND}, CO_ERR_COMMAND, 0, {}, 4},
        {"Upload segment frame ending before the bytes it declares is aborted as invalid", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 14, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2}), ABORT_COMMAND},
         CO_ERR_COMMAND, 0, {}, 0},
        {"Empty frame in place of an upload segment is aborted, not taken as seven zero bytes", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 14, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({}), ABORT_COMMAND},
         CO_ERR_COMMAND, 0, {}, 0},
        {"Expedited answer ending before its declared bytes is aborted as invalid", false, {}, 4,
         {initiate_up, S({0x4B, 0x00, 0x20, 0x01, 0x11}), ABORT_COMMAND}, CO_ERR_COMMAND, 0, {}, 4},
        {"Short expedited answer that holds its declared byte is read", false, {}, 4,
         {initiate_up, S({0x4F, 0x00, 0x20, 0x01, 0x11})}, CO_OK, 0, {0x11}, 1},
        {"Unanswered read times out with abort 05040000", false, {}, 4, {initiate_up, ABORT_TIMEOUT},
         CO_ERR_TIMEOUT, 0, {}, 4},
        {"Unanswered upload segment times out", false, {}, 16,
         {initiate_up, S({0x41, 0x00, 0x20, 0x01, 14, 0, 0, 0}),
          C({0x60, 0, 0, 0, 0, 0, 0, 0}), S({0x00, 1, 2, 3, 4, 5, 6, 7}),
          C({0x70, 0, 0, 0, 0, 0, 0, 0}), ABORT_TIMEOUT},
         CO_ERR_TIMEOUT, 0, {1, 2, 3, 4, 5, 6, 7}, 7},
    };
    // clang-format on
    return v;
}

struct Sdo : testing::Test {
    void SetUp() override { cobus::start(5); }
    void TearDown() override { cobus::stop(); }
};

// Checks that the channel is released: lock and guard free, no status, countdown back at the idle
// value.
void expect_channel_free() {
    EXPECT_EQ(co_sdo_channel.lock, CO_GUARD_FREE);
    EXPECT_EQ(co_sdo_channel.x.status, 0);
    EXPECT_EQ(co_sdo_channel.countdown, co_sdo_idle_ticks());
    EXPECT_EQ(co_sdo_guard, CO_GUARD_FREE);
}

TEST_F(Sdo, EveryTransferShapeIsByteExact) {
    for (const SdoCase& c : sdo_cases()) {
        SCOPED_TRACE(c.name);
        // Each case restarts the bus, so the log, the responder and the library state start over.
        cobus::stop();
        cobus::start(5);
        play(c.script);
        // The capacity plus 8 canary bytes, so a write past the capacity shows up.
        std::vector<uint8_t> buffer(c.capacity + 8, CANARY);
        // The library gets a copy; comparing it with c.data afterwards shows the source was left
        // unchanged.
        Bytes source = c.data;
        SdoRequest r{};
        r.mode = c.write ? CO_SDO_WRITE : CO_SDO_READ;
        r.data = c.write ? source.data() : buffer.data();
        r.size = c.write ? static_cast<uint32_t>(source.size()) : c.capacity;
        r.index = 0x2000;
        r.subindex = 1;
        // start() leaves the SDO ids invalid (see TransferWithoutValidCobIdsFailsToSend), so they
        // are chosen for node 5 first.
        co_sdo_select_cobids();
        EXPECT_EQ(co_sdo_transfer(&r), c.result);
        EXPECT_EQ(bus_text(), script_text(c.script));
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.abort_code, c.abort_code);
        EXPECT_EQ(r.size, c.size_after);
        if (c.write) {
            EXPECT_EQ(source, c.data);
        } else {
            Bytes got(buffer.begin(), buffer.begin() + static_cast<long>(c.read_back.size()));
            EXPECT_EQ(got, c.read_back);
            // Everything from the end of the expected bytes to the end of the buffer must still
            // hold the canary.
            for (size_t i = c.read_back.size(); i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], CANARY) << "byte " << i << " written";
            }
        }
        for (const cobus::Logged& l : cobus::log()) {
            if (l.dir == 'C') {
                // Requests go out with all 8 data bytes, whatever the transfer.
                EXPECT_EQ(l.msg.len, 8);
            }
        }
        expect_channel_free();
    }
}

TEST_F(Sdo, AnswersWithEveryCommandSpecifier) {
    for (uint8_t cs = 0; cs < 8; ++cs) {
        SCOPED_TRACE(int(cs));
        cobus::stop();
        cobus::start(5);
        // cs in bits 5..7 with the expedited and size bits set and n = 0, so 4 bytes; cs 3 gives
        // 0x63. Only cs 2 (upload response) succeeds, and cs 4 is the server's abort, which the
        // client does not answer; every other specifier is aborted as unknown.
        const uint8_t b0 = uint8_t(cs << 5 | 0x03);
        std::vector<Step> script = {C({0x40, 0x00, 0x20, 0x01, 0, 0, 0, 0}),
                                    S({b0, 0x00, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44})};
        int16_t expected = CO_ERR_COMMAND;
        if (cs == 2) expected = CO_OK;
        if (cs == 4) expected = CO_ERR_ABORTED;
        if (expected == CO_ERR_COMMAND) script.push_back(ABORT_COMMAND);
        play(script);
        uint8_t buf[4] = {};
        EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), expected);
        EXPECT_EQ(bus_text(), script_text(script));
        expect_channel_free();
    }
}

TEST_F(Sdo, TimeoutAbortGoesOutAfterTheCountdownAndTheCallerGetsMinus12) {
    // Nobody answers, so the log holds only the request and the timeout abort.
    uint8_t buf[4] = {};
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_ERR_TIMEOUT);
    const int returned_at = cobus::ticks();
    const auto& log = cobus::log();
    ASSERT_EQ(log.size(), 2u);
    // The abort goes out inside the 31st tick after the request (61st at 10 ms), and the
    // waiter returns right after that tick.
    EXPECT_EQ(co_sdo_timeout_ticks(), co_cfg.tick_ms == 20 ? 31 : 61);
    EXPECT_EQ(returned_at - log[0].tick, co_sdo_timeout_ticks());
    // The abort is logged one tick lower because it is sent inside the last tick, before that
    // tick's hook raises the count.
    EXPECT_EQ(log[1].tick, returned_at - 1);
    EXPECT_EQ(co_sdo_result, CO_ERR_TIMEOUT);
}

TEST_F(Sdo, AnswerArrivingAfterTheTimeoutAbortIsIgnored) {
    cobus::respond([](const CanMsg& m) {
        if (m.id == 0x605 && m.data[0] == 0x40) {
            // The answer is due timeout + 3 ticks after the request, after the abort has already
            // ended the transfer.
            cobus::deliver(cobus::frame(0x585, {0x43, 0x00, 0x20, 0x01, 1, 2, 3, 4}), co_sdo_timeout_ticks() + 3);
        }
    });
    uint8_t buf[4] = {};
    const int before = cobus::ticks();
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_ERR_TIMEOUT);
    EXPECT_EQ(cobus::ticks() - before, co_sdo_timeout_ticks());  // as if nobody had answered
    // Six more ticks take the bus past that due tick, so the late answer is really delivered.
    cobus::run_ticks(6);
    ASSERT_EQ(cobus::log().back().dir, 'S');  // the late answer arrived
    // The late answer must not reach the caller's buffer.
    EXPECT_EQ(buf[0], 0);
    expect_channel_free();
    // The channel serves the next transfer normally.
    cobus::respond([](const CanMsg& m) {
        if (m.id == 0x605) cobus::deliver(cobus::frame(0x585, {0x4F, 0x00, 0x20, 0x01, 9, 0, 0, 0}));
    });
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_OK);
    EXPECT_EQ(buf[0], 9);
}

TEST_F(Sdo, AnswerIsCollectedAsItArrivesNotAtTheNextTick) {
    cobus::respond([](const CanMsg& m) {
        // Due 3 ticks after the request, so the read waits through those ticks for it.
        if (m.id == 0x605) cobus::deliver(cobus::frame(0x585, {0x4F, 0x00, 0x20, 0x01, 9, 0, 0, 0}), 3);
    });
    uint8_t buf[1] = {};
    const int before = cobus::ticks();
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_OK);
    EXPECT_EQ(cobus::ticks() - before, 3);  // arrives half a tick after tick 3
    EXPECT_EQ(buf[0], 9);
}

// A device that answers every request before the next tick: 37 steps each way, no tick.
TEST_F(Sdo, SegmentedTransfersWithADeviceAnsweringAtOnceNeedNoTick) {
    // 252 bytes take one initiate and 36 segments, so each side sends 37 frames; every answer is
    // queued from the responder and delivered from an idle source before any tick.
    const Bytes big = pattern(252);
    std::vector<Step> script = download_script(big);
    const std::vector<Step> up = upload_script(big);
    script.insert(script.end(), up.begin(), up.end());
    play(script);
    Bytes source = big;
    Bytes back(252, 0);
    const int before = cobus::ticks();
    SdoRequest w{};
    w.mode = CO_SDO_WRITE;
    w.data = source.data();
    w.size = 252;
    w.index = 0x2000;
    w.subindex = 1;
    EXPECT_EQ(co_sdo_request(&w), CO_OK);
    // Copying w keeps index, subindex and size 252, so the read asks for the same object with room
    // for all 252 bytes.
    SdoRequest r = w;
    r.mode = CO_SDO_READ;
    r.data = back.data();
    EXPECT_EQ(co_sdo_request(&r), CO_OK);
    // Not one tick ran for all 74 exchanges.
    EXPECT_EQ(cobus::ticks(), before);
    EXPECT_EQ(bus_text(), script_text(script));
    EXPECT_EQ(back, big);
    expect_channel_free();
}

TEST_F(Sdo, SecondTransferFromAHandlerWhileOneWaitsIsBusy) {
    // Starts at 1, so any change by the idle handler shows.
    int16_t nested = 1;
    cobus::respond([](const CanMsg& m) {
        if (m.id == 0x605) cobus::deliver(cobus::frame(0x585, {0x4F, 0x00, 0x20, 0x01, 7, 0, 0, 0}), 3);
    });
    // This idle source runs while the first read waits in the main loop for its answer due 3 ticks
    // later; its nested read must return busy without sending.
    g_idle_add(
        [](gpointer p) -> gboolean {
            uint8_t b[1];
            *static_cast<int16_t*>(p) = co_sdo_read(0x2001, 0, b, 1);
            return FALSE;
        },
        &nested);
    uint8_t buf[1] = {};
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_OK);
    EXPECT_EQ(nested, CO_ERR_BUSY);
    EXPECT_EQ(buf[0], 7);
    // Only the first transfer's request went out.
    int requests = 0;
    for (const cobus::Logged& l : cobus::log()) requests += l.dir == 'C';
    EXPECT_EQ(requests, 1);
}

TEST_F(Sdo, AnswerNotCollectedInTimeCancelsTheWaiter) {
    cobus::respond([](const CanMsg& m) {
        if (m.id != 0x605) return;
        // The answer arrives at once, but the idle handler then keeps the loop in co_tick_wait for
        // hold + 3 ticks, so the read ends as cancelled with the channel free.
        cobus::deliver(cobus::frame(0x585, {0x4F, 0x00, 0x20, 0x01, 7, 0, 0, 0}));
        // A handler that keeps the waiter from its next tick for longer than the channel
        // keeps an answer.
        g_idle_add(
            [](gpointer) -> gboolean {
                co_tick_wait(co_sdo_answer_hold_ticks() + 3);
                return FALSE;
            },
            nullptr);
    });
    uint8_t buf[1] = {};
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_ERR_CANCELLED);
    expect_channel_free();
}

TEST_F(Sdo, RequestsWithoutNodeOrBufferSendNothing) {
    uint8_t buf[4] = {};
    // Nodes outside 1..127 fail before sending; with node 5, a null buffer, a zero size or a null
    // request fail as argument errors. None of these sends a frame or runs a tick.
    for (uint8_t node : {0, 128, 255}) {
        co_node_id = node;
        EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_ERR_NODE);
        EXPECT_EQ(co_sdo_write(0x2000, 1, buf, sizeof buf), CO_ERR_NODE);
    }
    co_node_id = 5;
    EXPECT_EQ(co_sdo_read(0x2000, 1, nullptr, 4), CO_ERR_ARG);
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, 0), CO_ERR_ARG);
    EXPECT_EQ(co_sdo_write(0x2000, 1, nullptr, 4), CO_ERR_ARG);
    EXPECT_EQ(co_sdo_transfer(nullptr), CO_ERR_ARG);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(cobus::ticks(), 0);
}

TEST_F(Sdo, TransferWithoutValidCobIdsFailsToSend) {
    uint8_t buf[4] = {};
    SdoRequest r{};
    r.mode = CO_SDO_READ;
    r.data = buf;
    r.size = 4;
    r.index = 0x1000;
    EXPECT_EQ(co_sdo_transfer(&r), CO_ERR_SEND);  // no co_sdo_select_cobids since co_init
    EXPECT_TRUE(th::host().sent.empty());
    // A failed send still leaves the channel free.
    expect_channel_free();
}

TEST_F(Sdo, ResultsAndTheErrorLatch) {
    uint8_t buf[4] = {};
    // Node 0 makes both reads fail with CO_ERR_NODE; co_sdo_result holds the latest result.
    co_node_id = 0;
    co_sdo_read(0x3000, 2, buf, sizeof buf);
    co_sdo_read(0x3001, 3, buf, sizeof buf);
    EXPECT_EQ(co_sdo_result, CO_ERR_NODE);
    if constexpr (co_cfg.keeps_error_latch) {
        // Frozen on the first failure until cleared.
        EXPECT_EQ(co_err_index, 0x3000);
        EXPECT_EQ(co_err_subindex, 2);
        EXPECT_EQ(co_err_result, CO_ERR_NODE);
    } else {
        EXPECT_EQ(co_err_result, 0);
        EXPECT_EQ(co_err_index, 0);
    }
    // Clearing co_err_result lets the latch record the next failure, as the 0x4000 checks below
    // expect.
    co_err_result = 0;
    co_node_id = 5;
    cobus::respond([](const CanMsg& m) {
        // Every request is answered with a server abort 0x06020000 for 4000:00.
        if (m.id == 0x605) cobus::deliver(cobus::frame(0x585, {0x80, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x06}));
    });
    EXPECT_EQ(co_sdo_write(0x4000, 0, buf, 2), CO_ERR_ABORTED);
    EXPECT_EQ(co_sdo_result, CO_ERR_ABORTED);
    // Builds differ in whether co_sdo_abort_code keeps the server's code.
    EXPECT_EQ(co_sdo_abort_code, co_cfg.keeps_sdo_abort_code ? 0x06020000u : 0u);
    if constexpr (co_cfg.keeps_error_latch) {
        EXPECT_EQ(co_err_index, 0x4000);
        EXPECT_EQ(co_err_result, CO_ERR_ABORTED);
        EXPECT_EQ(co_err_abort_code, 0x06020000u);
    }
}

TEST_F(Sdo, ReadLenPassesBackTheBytesReceived) {
    // The scripted upload sends 5 bytes; size goes in as the capacity 16 and comes back as 5.
    play(upload_script(pattern(5)));
    uint8_t buf[16] = {};
    uint32_t size = sizeof buf;
    EXPECT_EQ(co_sdo_read_len(0x2000, 1, buf, &size), CO_OK);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(co_sdo_read_len(0x2000, 1, buf, nullptr), CO_ERR_ARG);
}

// Echoes the request's index and subindex from bytes 1..3 and answers either with value as an
// expedited 4-byte upload, little-endian, or with an abort of code 0x06020000.
CanMsg identity_answer(const CanMsg& req, uint32_t value, bool abort) {
    if (abort) return cobus::frame(0x585, {0x80, req.data[1], req.data[2], req.data[3], 0x00, 0x00, 0x02, 0x06});
    return cobus::frame(0x585, {0x43, req.data[1], req.data[2], req.data[3], uint8_t(value), uint8_t(value >> 8),
                                uint8_t(value >> 16), uint8_t(value >> 24)});
}

TEST_F(Sdo, ReadIdentityToleratesMissingProductCodeAndRevision) {
    // Identity comes from 0x1000 and 0x1018 sub 1..3; sub 2 is refused, and the expected result is
    // still OK with that entry 0.
    cobus::respond([](const CanMsg& m) {
        if (m.id != 0x605) return;
        const uint16_t index = uint16_t(m.data[1] | m.data[2] << 8);
        const uint8_t sub = m.data[3];
        if (index == 0x1000) cobus::deliver(identity_answer(m, 0x00020191, false));
        if (index == 0x1018 && sub == 1) cobus::deliver(identity_answer(m, 0x000000AB, false));
        if (index == 0x1018 && sub == 2) cobus::deliver(identity_answer(m, 0, true));
        if (index == 0x1018 && sub == 3) cobus::deliver(identity_answer(m, 0x00010002, false));
    });
    uint32_t id[4] = {9, 9, 9, 9};
    EXPECT_EQ(co_read_identity(id), CO_OK);
    EXPECT_EQ(id[0], 0x00020191u);
    EXPECT_EQ(id[1], 0x000000ABu);
    EXPECT_EQ(id[2], 0u);
    EXPECT_EQ(id[3], 0x00010002u);
    EXPECT_EQ(co_sdo_result, CO_OK);

    // With every object refused the call fails and all four entries become 0, replacing the values
    // read before.
    cobus::respond([](const CanMsg& m) {
        if (m.id == 0x605) cobus::deliver(identity_answer(m, 0, true));
    });
    EXPECT_EQ(co_read_identity(id), CO_ERR_ABORTED);
    for (uint32_t v : id) EXPECT_EQ(v, 0u);
    EXPECT_EQ(co_read_identity(nullptr), CO_ERR_ARG);
}

TEST_F(Sdo, OlderCallFormsAddressTheRequestedObject) {
    // 0x2B with E8 03 is an expedited 2-byte download of 1000, little-endian; 0x1017 given without
    // a subindex goes to subindex 0.
    std::vector<Step> script = {C({0x40, 0x18, 0x10, 0x02, 0, 0, 0, 0}),
                                S({0x43, 0x18, 0x10, 0x02, 0x44, 0x33, 0x22, 0x11}),
                                C({0x2B, 0x17, 0x10, 0x00, 0xE8, 0x03, 0, 0}), S({0x60, 0x17, 0x10, 0x00, 0, 0, 0, 0})};
    play(script);
    SdoRequest r{};
    r.index = 0x1018;
    r.subindex = 2;
    uint8_t buf[4] = {};
    EXPECT_EQ(co_sdo_read(&r, buf, sizeof buf), CO_OK);
    EXPECT_EQ(r.size, 4u);
    EXPECT_EQ(buf[3], 0x11);
    const uint16_t hb = 1000;
    EXPECT_EQ(co_sdo_write(0x1017, &hb, 2), CO_OK);  // subindex 0
    EXPECT_EQ(bus_text(), script_text(script));
    // The cast picks the SdoRequest* overload for a null request.
    EXPECT_EQ(co_sdo_read(static_cast<SdoRequest*>(nullptr), buf, 4), CO_ERR_ARG);
}

TEST_F(Sdo, CodecRoundTripsTheClientFrames) {
    struct Case {
        SdoMsg msg;
        Bytes bytes;
    };
    // cs 4 encodes as 0x80, with index 0x1234 little-endian in bytes 1 and 2.
    SdoMsg abort{};
    abort.cs = 4;
    abort.index = 0x1234;
    abort.subindex = 0x56;
    abort.data[0] = 0x00;
    abort.data[1] = 0x00;
    abort.data[2] = 0x04;
    abort.data[3] = 0x05;
    // Expected 0x15: toggle 1 in bit 4, n 2 in bits 1..3, c 1 in bit 0.
    SdoMsg seg{};
    seg.cs = 0;
    seg.t = 1;
    seg.n = 2;
    seg.c_or_s = 1;
    for (int i = 0; i < 7; ++i) seg.data[i] = uint8_t(i + 1);
    // cs 3 with toggle 1 gives 0x60 | 0x10 = 0x70.
    SdoMsg up{};
    up.cs = 3;
    up.t = 1;
    const Case cases[] = {
        {abort, {0x80, 0x34, 0x12, 0x56, 0x00, 0x00, 0x04, 0x05}},
        {seg, {0x15, 1, 2, 3, 4, 5, 6, 7}},
        {up, {0x70, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[8];
        co_sdo_encode(&c.msg, out);
        EXPECT_EQ(Bytes(out, out + 8), c.bytes);
    }
    // Server answers.
    SdoMsg m;
    const uint8_t exp[8] = {0x4B, 0x18, 0x10, 0x01, 0xAA, 0xBB, 0, 0};
    // 0x4B is cs 2 with n 2 in bits 2-3 and e and s set; c_or_s carries s here and c in a segment.
    co_sdo_decode(exp, &m);
    EXPECT_EQ(m.cs, 2);
    EXPECT_EQ(m.e, 1);
    EXPECT_EQ(m.c_or_s, 1);
    EXPECT_EQ(m.n, 2);
    EXPECT_EQ(m.index, 0x1018);
    EXPECT_EQ(m.subindex, 1);
    const uint8_t segr[8] = {0x1B, 1, 2, 3, 4, 5, 6, 7};
    // 0x1B is cs 0, toggle 1, n 5, last.
    co_sdo_decode(segr, &m);
    EXPECT_EQ(m.cs, 0);
    EXPECT_EQ(m.t, 1);
    EXPECT_EQ(m.n, 5);
    EXPECT_EQ(m.c_or_s, 1);
    EXPECT_EQ(m.data[6], 7);
}

// Garbage on the bus: any id, length, flags and data. Nothing crashes, nothing is sent,
// only the selected node's error-control frames change the node state.
TEST_F(Sdo, ArbitraryFramesChangeOnlyWhatTheyShould) {
    // Node 5's SDO ids are selected before the random frames arrive; no transfer is pending, and
    // the channel must stay free throughout.
    co_sdo_select_cobids();
    // A fixed seed gives the same 20000 frames on every run.
    std::mt19937 rng(1234);
    uint8_t expected_state = co_node_state;
    for (int i = 0; i < 20000; ++i) {
        CanMsg m{};
        // One frame in three gets a full 32-bit id, the rest 11-bit; one in four gets random
        // flags, and the length is any byte value.
        m.id = (i % 3 == 0) ? rng() : (rng() & 0x7FF);
        m.len = uint8_t(rng());
        m.flags = uint16_t((i % 4 == 0) ? rng() : 0);
        for (uint8_t& b : m.data) b = uint8_t(rng());
        // Frames with flag bit 0 or 2 set are neither expected to change the state nor to be
        // normalised; the others must come out of co_handle_frames, which edits them in place,
        // with len at most 8 and an 11-bit id.
        const bool kept = !(m.flags & 5);
        // The selected node's error-control frame sets the state to byte 0 without bit 7.
        if (kept && (m.id & 0x7FF) == 0x705) expected_state = m.data[0] & 0x7F;
        co_handle_frames(&m, 1);
        if (kept) {
            EXPECT_LE(m.len, 8);
            EXPECT_LE(m.id, 0x7FFu);
        }
        ASSERT_EQ(co_node_state, expected_state) << i;
    }
    // A null array and zero or negative counts must be ignored.
    co_handle_frames(nullptr, 5);
    CanMsg one = cobus::frame(0x705, {0x05});
    co_handle_frames(&one, 0);
    co_handle_frames(&one, -3);
    EXPECT_TRUE(th::host().sent.empty());
    expect_channel_free();
}

// Random answers to a pending upload: the result is some code, the buffer is never
// overrun, and the channel is free afterwards.
TEST_F(Sdo, RandomAnswersNeverOverrunTheBuffer) {
    std::mt19937 rng(99);
    // Answers each client request except the client's own aborts (specifier 4) with a random frame
    // on 0x585, so a transfer ends once the client aborts.
    auto random_answer = [&rng](const CanMsg& m) {
        if (m.id != 0x605 || (m.data[0] >> 5) == 4) return;
        CanMsg a{};
        a.id = 0x585;
        a.len = uint8_t(rng() % 10);  // 0..9; beyond 8 counts as 8
        for (uint8_t& b : a.data) b = uint8_t(rng());
        // Keep the transfer going now and then: right multiplexer, plausible specifier.
        if (rng() % 2) {
            a.data[1] = 0x00;
            a.data[2] = 0x20;
            a.data[3] = 0x01;
        }
        cobus::deliver(a);
    };
    cobus::respond(random_answer);
    for (int i = 0; i < 40; ++i) {
        // The capacity of 6 plus 8 canary bytes.
        uint8_t buf[6 + 8];
        std::memset(buf, CANARY, sizeof buf);
        SdoRequest r{};
        r.mode = CO_SDO_READ;
        r.data = buf;
        r.size = 6;
        r.index = 0x2000;
        r.subindex = 1;
        co_sdo_select_cobids();
        co_sdo_transfer(&r);
        // The reported size never exceeds the capacity of 6.
        EXPECT_LE(r.size, 6u);
        for (size_t k = 6; k < sizeof buf; ++k) ASSERT_EQ(buf[k], CANARY) << "run " << i;
        expect_channel_free();
    }
}

}  // namespace
