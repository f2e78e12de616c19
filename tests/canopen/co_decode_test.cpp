// CANopen decoding of single frames for the bus monitor: every service, every SDO command in
// both directions, aborts, remote and 29-bit frames, and frames shorter than their command.
// Bytes past a frame's length are filled with a canary: the decoding must never read them.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "co_decode.h"
#include "frame_text.h"

namespace {

// One frame to decode with its expected service name, node and meaning; len 0xFF means the frame
// length is the number of bytes in the text, and any other value overrides it, including values
// above 8.
struct Case {
    uint32_t id;
    const char* bytes;
    const char* service;
    unsigned node;
    const char* meaning;
    uint16_t flags = 0;
    uint8_t len = 0xFF;  // 0xFF: the number of bytes given
};

// All eight data bytes start as 0xAA and only the given ones are copied over, so "40 18 10" yields
// len 3 with data[3..7] still 0xAA; at most 8 bytes are copied even if len says more.
CanMsg canary_frame(const Case& c) {
    CanMsg m{};
    std::memset(m.data, 0xAA, sizeof m.data);
    const std::vector<uint8_t> b = th::bytes_from_text(c.bytes);
    for (size_t i = 0; i < b.size() && i < 8; ++i) m.data[i] = b[i];
    m.id = c.id;
    m.flags = c.flags;
    m.len = c.len == 0xFF ? static_cast<uint8_t>(b.size()) : c.len;
    return m;
}

// Decodes the canary frame into an info block filled with 0x55 and compares the three decoded
// fields; the trace names the id in decimal with its bytes.
void expect_decoded(const Case& c) {
    SCOPED_TRACE(std::to_string(c.id) + " [" + c.bytes + "]");
    CoFrameInfo info;
    std::memset(&info, 0x55, sizeof info);  // nothing of an earlier frame may stay
    co_decode(canary_frame(c), &info);
    EXPECT_STREQ(co_service_name(info.service), c.service);
    EXPECT_EQ(info.node, c.node);
    EXPECT_STREQ(info.meaning, c.meaning);
}

// NMT frames carry the command in byte 0 and the node in byte 1, node 0 meaning every node; an
// unknown command still names its node, and a frame too short for both bytes reports its length.
// SYNC accepts no byte or one counter byte only.
TEST(CoDecode, NmtSyncTimeAndEmergency) {
    const Case cases[] = {
        {0x000, "01 05", "NMT", 5, "Start remote node, node 5"},
        {0x000, "02 03", "NMT", 3, "Stop remote node, node 3"},
        {0x000, "80 0A", "NMT", 10, "Enter pre-operational, node 10"},
        {0x000, "81 00", "NMT", 0, "Reset node, all nodes"},
        {0x000, "82 7F", "NMT", 127, "Reset communication, node 127"},
        {0x000, "10 05", "NMT", 5, "Unknown command 0x10, node 5"},
        {0x000, "01", "NMT", 0, "short frame (1 byte)"},
        {0x080, "", "SYNC", 0, ""},
        {0x080, "05", "SYNC", 0, "counter 5"},
        {0x080, "05 06", "SYNC", 0, "unexpected length 2"},
        // 12:34:56.789 on 2024-05-01, day 14731 after 1984-01-01.
        {0x100, "95 2C B3 02 8B 39", "TIME", 0, "2024-05-01 12:34:56.789"},
        {0x100, "95 2C B3 02", "TIME", 0, "short frame (4 bytes)"},
        {0x085, "30 81 11 00 00 00 00 00", "EMCY", 5,
         "0x8130 Life guard error or heartbeat error, error register 0x11"},
        {0x0FF, "81 23 02 00 00 00 00 00", "EMCY", 127,
         "0x2381 Current, CANopen device output side, error register 0x02"},
        {0x081, "00 00 00 00 00 00 00 00", "EMCY", 1, "0x0000 Error reset or no error, error register 0x00"},
        {0x081, "81 24 02", "EMCY", 1, "0x2481 Current, error register 0x02"},  // only its class
        {0x081, "12 FF 01", "EMCY", 1, "0xFF12 CANopen device specific, error register 0x01"},
        {0x085, "34 A1", "EMCY", 5, "0xA134"},  // no text covers it
        {0x085, "30", "EMCY", 5, "short frame (1 byte)"},
    };
    for (const Case& c : cases) expect_decoded(c);
}

// PDO and heartbeat ids are a base plus the node, so 0x4FF is TPDO4 of node 127 and 0x501 RPDO4 of
// node 1. Heartbeat byte 0 is the state with bit 7 as toggle, so 0x85 reads as operational with
// toggle 1. A remote frame on 0x705 is a node-guarding request; LSS frames on 0x7E5 and 0x7E4
// carry no node.
TEST(CoDecode, ProcessDataErrorControlAndLss) {
    const Case cases[] = {
        {0x185, "01 02", "TPDO1", 5, ""},
        {0x205, "01", "RPDO1", 5, ""},
        {0x285, "", "TPDO2", 5, ""},
        {0x305, "01", "RPDO2", 5, ""},
        {0x385, "01", "TPDO3", 5, ""},
        {0x405, "01", "RPDO3", 5, ""},
        {0x4FF, "01", "TPDO4", 127, ""},
        {0x501, "01", "RPDO4", 1, ""},
        {0x705, "00", "Boot-up", 5, ""},
        {0x705, "7F", "Heartbeat", 5, "Pre-operational"},
        {0x77F, "05", "Heartbeat", 127, "Operational"},
        {0x705, "04", "Heartbeat", 5, "Stopped"},
        {0x705, "85", "Heartbeat", 5, "Operational, toggle 1"},  // a node guarding answer
        {0x705, "10", "Heartbeat", 5, "Unknown state 0x10"},
        {0x705, "", "Heartbeat", 5, "short frame (0 bytes)"},
        {0x705, "", "Node guarding", 5, "remote request", CAN_FLAG_REMOTE, 1},
        {0x185, "", "TPDO1", 5, "remote request", CAN_FLAG_REMOTE, 8},
        {0x7E5, "04 01 00 00 00 00 00 00", "LSS request", 0, "Switch state global, configuration"},
        {0x7E5, "04 00", "LSS request", 0, "Switch state global, waiting"},
        {0x7E5, "11 05 00 00 00 00 00 00", "LSS request", 0, "Configure node-ID, node-ID 5"},
        {0x7E4, "11 00 00 00 00 00 00 00", "LSS response", 0, "Configure node-ID response, error code 0"},
        {0x7E4, "5E 0A 00 00 00 00 00 00", "LSS response", 0, "Inquire node-ID response, node-ID 10"},
        {0x7E5, "5A", "LSS request", 0, "Inquire vendor-ID"},
        {0x7E5, "99", "LSS request", 0, "Unknown command 0x99"},
        {0x7E4, "", "LSS response", 0, "short frame (0 bytes)"},
    };
    for (const Case& c : cases) expect_decoded(c);
}

// Byte 0's top three bits are the command specifier. 0x2B: specifier 1 (initiate download), n = 2
// in bits 2-3, expedited and size bits set, so 4 - 2 = 2 bytes. 0x1B: specifier 0 (download
// segment), toggle 1, n = 5, so 7 - 5 = 2 bytes, last bit set. 0x21 is segmented with the size
// 0x11 = 17 in bytes 4..7. Short frames keep as much of the meaning as their bytes allow.
TEST(CoDecode, SdoRequestsOfTheClient) {
    const Case cases[] = {
        {0x605, "40 18 10 01 00 00 00 00", "SDO request", 5, "Initiate upload 1018:01"},
        {0x605, "23 17 10 00 E8 03 00 00", "SDO request", 5, "Initiate download 1017:00, expedited, 4 bytes"},
        {0x605, "2B 17 10 00 E8 03 00 00", "SDO request", 5, "Initiate download 1017:00, expedited, 2 bytes"},
        {0x605, "2F 00 20 00 05 00 00 00", "SDO request", 5, "Initiate download 2000:00, expedited, 1 byte"},
        {0x605, "22 00 20 00 05 00 00 00", "SDO request", 5,
         "Initiate download 2000:00, expedited, size not indicated"},
        {0x605, "21 00 20 00 11 00 00 00", "SDO request", 5, "Initiate download 2000:00, segmented, 17 bytes"},
        {0x605, "20 00 20 00 00 00 00 00", "SDO request", 5,
         "Initiate download 2000:00, segmented, size not indicated"},
        {0x605, "00 41 42 43 44 45 46 47", "SDO request", 5, "Download segment, toggle 0, 7 bytes"},
        {0x605, "1B 48 49 00 00 00 00 00", "SDO request", 5, "Download segment, toggle 1, 2 bytes, last"},
        {0x605, "60 00 00 00 00 00 00 00", "SDO request", 5, "Upload segment, toggle 0"},
        {0x605, "70 00 00 00 00 00 00 00", "SDO request", 5, "Upload segment, toggle 1"},
        {0x605, "80 00 20 00 00 00 02 06", "SDO request", 5,
         "Abort 2000:00, 0x06020000 Object does not exist in the object dictionary"},
        {0x605, "A4 00 20 00 00 00 00 00", "SDO request", 5, "Block upload"},
        {0x605, "C6 00 20 00 00 00 00 00", "SDO request", 5, "Block download"},
        {0x67F, "E0 00 00 00 00 00 00 00", "SDO request", 127, "Unknown command specifier 7"},
        {0x605, "40 18 10", "SDO request", 5, "Initiate upload, short frame (3 bytes)"},
        {0x605, "21 00 20 00 11 00", "SDO request", 5, "Initiate download 2000:00, segmented, short frame (6 bytes)"},
        {0x605, "", "SDO request", 5, "short frame (0 bytes)"},
    };
    for (const Case& c : cases) expect_decoded(c);
}

// Server answers use 0x580 + node. 0x43 is specifier 2 with n = 0, expedited with size, so 4
// bytes; 0x15 is toggle 1, n = 2, last, so 5 bytes. Abort codes are little-endian in bytes 4..7,
// so 78 56 34 12 reads 0x12345678, which has no text.
TEST(CoDecode, SdoAnswersOfTheServerAndAborts) {
    const Case cases[] = {
        {0x585, "43 18 10 01 A7 03 00 00", "SDO response", 5, "Initiate upload response 1018:01, expedited, 4 bytes"},
        {0x585, "41 08 10 00 11 00 00 00", "SDO response", 5, "Initiate upload response 1008:00, segmented, 17 bytes"},
        {0x585, "60 17 10 00 00 00 00 00", "SDO response", 5, "Initiate download response 1017:00"},
        {0x585, "00 44 65 6D 6F 20 6D 6F", "SDO response", 5, "Upload segment response, toggle 0, 7 bytes"},
        {0x585, "15 64 75 6C 65 00 00 00", "SDO response", 5, "Upload segment response, toggle 1, 5 bytes, last"},
        {0x585, "20 00 00 00 00 00 00 00", "SDO response", 5, "Download segment response, toggle 0"},
        {0x585, "30", "SDO response", 5, "Download segment response, toggle 1"},
        {0x585, "80 18 10 01 00 00 04 05", "SDO response", 5, "Abort 1018:01, 0x05040000 SDO protocol timed out"},
        {0x585, "80 00 20 00 22 00 00 08", "SDO response", 5,
         "Abort 2000:00, 0x08000022 Data cannot be transferred or stored to the application because of the "
         "present device state"},
        {0x585, "80 00 20 00 78 56 34 12", "SDO response", 5, "Abort 2000:00, 0x12345678"},
        {0x585, "80 00 20 00 00 00", "SDO response", 5, "Abort 2000:00, short frame (6 bytes)"},
        {0x585, "C0 00 00 00 00 00 00 00", "SDO response", 5, "Block upload response"},
        // A length above 8 counts as 8.
        {0x5FF, "43 00 10 00 91 01 00 00", "SDO response", 127, "Initiate upload response 1000:00, expedited, 4 bytes",
         0, 15},
    };
    for (const Case& c : cases) expect_decoded(c);
}

// With the 29-bit flag no service is named even when the low bits match one; 11-bit ids with node
// 0, or outside every service, give an empty service, node 0 and an empty meaning.
TEST(CoDecode, IdentifiersOutsideTheConnectionSetAnd29BitFramesHaveNoService) {
    const Case cases[] = {
        {0x18FF0005, "01 02", "", 0, "", CAN_FLAG_EXTENDED},
        {0x185, "01 02", "", 0, "", CAN_FLAG_EXTENDED},  // the set is 11-bit only
        {0x705, "", "", 0, "", CAN_FLAG_EXTENDED | CAN_FLAG_REMOTE, 1},
        {0x001, "01", "", 0, ""},
        {0x180, "01", "", 0, ""},  // node-ID 0
        {0x580, "43 00 10 00 00 00 00 00", "", 0, ""},
        {0x680, "01", "", 0, ""},
        {0x700, "05", "", 0, ""},
        {0x780, "05", "", 0, ""},
        {0x7FF, "05", "", 0, ""},
    };
    for (const Case& c : cases) expect_decoded(c);
}

// FF FF FF gives the widest multiplexer text, FFFF:FF; rfind at position 0 checks that the meaning
// starts with the prefix.
TEST(CoDecode, MeaningsEndInsideTheirBuffer) {
    // The longest abort text with a full multiplexer still fits, terminated.
    CanMsg m = th::frame_from_text(0x5FF, "80 FF FF FF 21 00 00 08");
    CoFrameInfo info;
    co_decode(m, &info);
    EXPECT_LT(std::strlen(info.meaning), CO_MEANING_SIZE);
    EXPECT_EQ(std::string(info.meaning).rfind("Abort FFFF:FF, 0x08000021 Data cannot", 0), 0u) << info.meaning;
}

}  // namespace
