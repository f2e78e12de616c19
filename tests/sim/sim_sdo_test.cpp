// SDO server of the simulated device: byte-exact expedited and segmented transfers and the
// abort codes.
#include "sim_script.h"

#include <cstdio>

// Each pair is a request and the exact answer. The answer's command byte carries the size n as 4 -
// n in bits 2-3, so 0x4F holds 1 byte, 0x4B 2, 0x47 3 and 0x43 4. Values are little-endian, e.g.
// E8 03 is 1000 and 9C FF is -100.
TEST_F(SimFixture, ExpeditedReadsAnswerWithTheSizeOfEachType) {
    // The serial number answers ED 03, which is 1005, so the fixture's node-id is 5. That matches
    // the 0x585 answer identifier in the timeout test.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"40 00 10 00 00 00 00 00", "43 00 10 00 91 01 00 00"},  // UNSIGNED32 device type
        {"40 18 10 04 00 00 00 00", "43 18 10 04 ED 03 00 00"},  // serial 1000 + node-id
        {"40 00 20 00 00 00 00 00", "4F 00 20 00 00 00 00 00"},  // UNSIGNED8
        {"40 01 20 00 00 00 00 00", "4B 01 20 00 E8 03 00 00"},  // UNSIGNED16 1000
        {"40 02 20 00 00 00 00 00", "43 02 20 00 78 56 34 12"},  // UNSIGNED32
        {"40 03 20 00 00 00 00 00", "4B 03 20 00 9C FF 00 00"},  // INTEGER16 -100
        {"40 04 20 00 00 00 00 00", "43 04 20 00 90 EE FE FF"},  // INTEGER32 -70000
        {"40 05 20 00 00 00 00 00", "43 05 20 00 00 00 C0 3F"},  // REAL32 1.5
        {"40 09 10 00 00 00 00 00", "47 09 10 00 31 2E 30 00"},  // 3-byte string "1.0"
        {"40 10 10 01 00 00 00 00", "43 10 10 01 01 00 00 00"},  // saves on command
        {"40 11 10 04 00 00 00 00", "43 11 10 04 01 00 00 00"},
        {"40 10 20 00 00 00 00 00", "4F 10 20 00 02 00 00 00"},  // record sub 0
    };
    for (const auto& c : cases) {
        // All cases share one test, so the request text labels any failure.
        SCOPED_TRACE(c.first);
        run({{REQ, c.first}, {ANS, c.second}});
    }
}

// Expedited downloads use 0x2F, 0x2B and 0x23 for 1, 2 and 4 bytes, and 0x27 for 3 bytes. 0x22
// leaves the size out. Each case writes, expects the confirmation, then reads back the exact
// answer.
TEST_F(SimFixture, ExpeditedWritesChangeTheValueReadBack) {
    struct Case {
        const char *request, *read, *answer;
    };
    const Case cases[] = {
        {"2F 00 20 00 07 00 00 00", "40 00 20 00 00 00 00 00", "4F 00 20 00 07 00 00 00"},
        {"2B 01 20 00 34 12 00 00", "40 01 20 00 00 00 00 00", "4B 01 20 00 34 12 00 00"},
        {"23 02 20 00 01 02 03 04", "40 02 20 00 00 00 00 00", "43 02 20 00 01 02 03 04"},
        {"2B 03 20 00 FE FF 00 00", "40 03 20 00 00 00 00 00", "4B 03 20 00 FE FF 00 00"},
        {"23 05 20 00 00 00 20 41", "40 05 20 00 00 00 00 00", "43 05 20 00 00 00 20 41"},
        {"2B 10 20 01 05 00 00 00", "40 10 20 01 00 00 00 00", "4B 10 20 01 05 00 00 00"},
        // Size not indicated: the entry's own size counts.
        {"22 01 20 00 11 22 33 44", "40 01 20 00 00 00 00 00", "4B 01 20 00 11 22 00 00"},
        // A string gets the written length.
        {"27 06 20 00 41 42 43 00", "40 06 20 00 00 00 00 00", "47 06 20 00 41 42 43 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        CanMsg req = frame_from_text(0, c.request);
        char ok[32];
        // The confirmation is 0x60 echoing bytes 1-3 of the request (index low, index high,
        // sub-index) with zero data. For example, "2B 01 20 00 ..." gives "60 01 20 00 00 00 00
        // 00".
        std::snprintf(ok, sizeof ok, "60 %02X %02X %02X 00 00 00 00", req.data[1], req.data[2], req.data[3]);
        run({{REQ, c.request}, {ANS, ok}, {REQ, c.read}, {ANS, c.answer}});
    }
}

// The initiate 0x21 announces the size in bytes 4-7. A segment's first byte holds toggle t in bit
// 4, the count of unused bytes n in bits 1-3 and the last flag c in bit 0. For 5 bytes, n = 7 - 5
// = 2, so 2 << 1 | 1 = 0x05. Each segment is acknowledged with 0x20 | t << 4.
TEST_F(SimFixture, SegmentedDownloadAndUploadOf5_7And14Bytes) {
    SCOPED_TRACE("5 bytes: one segment with n = 2, c = 1");
    run({{REQ, "21 07 20 00 05 00 00 00"},
         {ANS, "60 07 20 00 00 00 00 00"},
         {REQ, "05 A0 A1 A2 A3 A4 00 00"},
         {ANS, "20 00 00 00 00 00 00 00"},
         {REQ, "40 07 20 00 00 00 00 00"},
         {ANS, "41 07 20 00 05 00 00 00"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "05 A0 A1 A2 A3 A4 00 00"}});
    // With 7 bytes, n = 0, so the only segment starts with 0x01. The upload answer 0x41 means
    // segmented with the size given.
    SCOPED_TRACE("7 bytes: one full last segment");
    run({{REQ, "21 07 20 00 07 00 00 00"},
         {ANS, "60 07 20 00 00 00 00 00"},
         {REQ, "01 B0 B1 B2 B3 B4 B5 B6"},
         {ANS, "20 00 00 00 00 00 00 00"},
         {REQ, "40 07 20 00 00 00 00 00"},
         {ANS, "41 07 20 00 07 00 00 00"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "01 B0 B1 B2 B3 B4 B5 B6"}});
    // The first segment is 0x00 (t = 0, c = 0) and the second 0x11 (t = 1, c = 1). The acks 0x20,
    // 0x30 and the upload requests 0x60, 0x70 follow the same toggle.
    SCOPED_TRACE("14 bytes: two segments, the second with t = 1, c = 1");
    run({{REQ, "21 07 20 00 0E 00 00 00"},
         {ANS, "60 07 20 00 00 00 00 00"},
         {REQ, "00 C0 C1 C2 C3 C4 C5 C6"},
         {ANS, "20 00 00 00 00 00 00 00"},
         {REQ, "11 C7 C8 C9 CA CB CC CD"},
         {ANS, "30 00 00 00 00 00 00 00"},
         {REQ, "40 07 20 00 00 00 00 00"},
         {ANS, "41 07 20 00 0E 00 00 00"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "00 C0 C1 C2 C3 C4 C5 C6"},
         {REQ, "70 00 00 00 00 00 00 00"},
         {ANS, "11 C7 C8 C9 CA CB CC CD"}});
}

// The 0x11 = 17-byte string takes three segments: 7 bytes, 7 bytes, then 3. The last has n = 4 and
// c = 1, so 4 << 1 | 1 = 0x09, and its toggle is back to 0.
TEST_F(SimFixture, SegmentedUploadOfAStringAndDownloadWithoutSize) {
    run({{REQ, "40 08 10 00 00 00 00 00"},
         {ANS, "41 08 10 00 11 00 00 00"},  // "QV generic device"
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "00 51 56 20 67 65 6E 65"},
         {REQ, "70 00 00 00 00 00 00 00"},
         {ANS, "10 72 69 63 20 64 65 76"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "09 69 63 65 00 00 00 00"}});
    // Initiate 0x20 announces no size, so the length comes from the segments. The 0x09 segment
    // carries 3 bytes, and the read-back is then an expedited 3-byte answer 0x47.
    run({{REQ, "20 06 20 00 00 00 00 00"},
         {ANS, "60 06 20 00 00 00 00 00"},
         {REQ, "09 78 79 7A 00 00 00 00"},
         {ANS, "20 00 00 00 00 00 00 00"},
         {REQ, "40 06 20 00 00 00 00 00"},
         {ANS, "47 06 20 00 78 79 7A 00"}});
}

// 252 bytes, the largest octet string, go as 36 segments of 7 bytes each way.
TEST_F(SimFixture, SegmentedTransfersOf252Bytes) {
    // Narrows each value to a byte, so the whole frame can be written with unsigned arithmetic.
    auto bytes = [](std::initializer_list<unsigned> b) {
        std::vector<uint8_t> v;
        for (unsigned x : b) v.push_back(static_cast<uint8_t>(x));
        return v;
    };
    std::vector<Step> down = {{REQ, "21 07 20 00 FC 00 00 00"}, {ANS, "60 07 20 00 00 00 00 00"}};
    std::vector<Step> up = {{REQ, "40 07 20 00 00 00 00 00"}, {ANS, "41 07 20 00 FC 00 00 00"}};
    // Segment k has t = k & 1, and c is set only on k = 35. Its payload counts from v = 7k, so the
    // last carries 245..251, that is F5..FB.
    for (unsigned k = 0; k < 36; ++k) {
        const unsigned t = k & 1, c = k == 35 ? 1 : 0, v = 7 * k;
        // Shift binds tighter than |, so the first byte is (t << 4) | c. For k = 35 that is 0x11.
        const std::vector<uint8_t> seg = bytes({t << 4 | c, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6});
        down.push_back({REQ, seg});
        down.push_back({ANS, bytes({0x20 | t << 4, 0, 0, 0, 0, 0, 0, 0})});
        up.push_back({REQ, bytes({0x60 | t << 4, 0, 0, 0, 0, 0, 0, 0})});
        up.push_back({ANS, seg});
    }
    // The last step is an ack, so size() - 2 is the final segment request. This checks the
    // generated frames before any is sent.
    EXPECT_EQ(th::bytes_text(down[down.size() - 2].bytes), "11 F5 F6 F7 F8 F9 FA FB");
    run(down);
    // The upload expects the same segments the download wrote, so it must run after it.
    run(up);
}

// An abort answer is 0x80, then the echoed index and sub-index, then the 32-bit code
// little-endian. For example, 11 00 09 06 is 0x06090011. Every case runs its steps in order on the
// same fixture device.
TEST_F(SimFixture, EachAbortCodeForTheRequestThatCausesIt) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Size errors differ by direction: too short gives 0x06070013, too long 0x06070012. Too long
    // also applies to a size only announced by a segmented initiate, and to segments that overrun
    // the announced 5 bytes. Segments ending after 7 of 10 announced bytes give 0x06070010.
    const Case cases[] = {
        {"object does not exist", {{REQ, "40 00 30 00 00 00 00 00"}, {ANS, "80 00 30 00 00 00 02 06"}}},
        {"sub-index does not exist", {{REQ, "40 10 20 05 00 00 00 00"}, {ANS, "80 10 20 05 11 00 09 06"}}},
        {"store sub-index beyond the supported ones",
         {{REQ, "23 10 10 05 73 61 76 65"}, {ANS, "80 10 10 05 11 00 09 06"}}},
        {"write to read-only", {{REQ, "23 08 20 00 01 00 00 00"}, {ANS, "80 08 20 00 02 00 01 06"}}},
        {"write to const", {{REQ, "2F 09 10 00 41 00 00 00"}, {ANS, "80 09 10 00 02 00 01 06"}}},
        {"write to record sub 0", {{REQ, "2F 10 20 00 03 00 00 00"}, {ANS, "80 10 20 00 02 00 01 06"}}},
        {"read of write-only", {{REQ, "40 09 20 00 00 00 00 00"}, {ANS, "80 09 20 00 01 00 01 06"}}},
        {"1 byte into UNSIGNED16", {{REQ, "2F 01 20 00 05 00 00 00"}, {ANS, "80 01 20 00 13 00 07 06"}}},
        {"4 bytes into UNSIGNED16", {{REQ, "23 01 20 00 05 00 00 00"}, {ANS, "80 01 20 00 12 00 07 06"}}},
        {"segmented 5 bytes into UNSIGNED16", {{REQ, "21 01 20 00 05 00 00 00"}, {ANS, "80 01 20 00 12 00 07 06"}}},
        {"40 bytes into a 32-byte string", {{REQ, "21 06 20 00 28 00 00 00"}, {ANS, "80 06 20 00 12 00 07 06"}}},
        {"segments end before the announced size",
         {{REQ, "21 07 20 00 0A 00 00 00"},
          {ANS, "60 07 20 00 00 00 00 00"},
          {REQ, "01 01 02 03 04 05 06 07"},
          {ANS, "80 07 20 00 10 00 07 06"}}},
        {"segments go beyond the announced size",
         {{REQ, "21 07 20 00 05 00 00 00"},
          {ANS, "60 07 20 00 00 00 00 00"},
          {REQ, "01 01 02 03 04 05 06 07"},
          {ANS, "80 07 20 00 12 00 07 06"}}},
        {"download segment with the wrong toggle",
         {{REQ, "21 07 20 00 0E 00 00 00"},
          {ANS, "60 07 20 00 00 00 00 00"},
          {REQ, "10 01 02 03 04 05 06 07"},
          {ANS, "80 07 20 00 00 00 03 05"}}},
        {"upload segment with the wrong toggle",
         {{REQ, "40 07 20 00 00 00 00 00"},
          {ANS, "41 07 20 00 0E 00 00 00"},
          {REQ, "70 00 00 00 00 00 00 00"},
          {ANS, "80 07 20 00 00 00 03 05"}}},
        {"upload segment without a transfer", {{REQ, "60 00 00 00 00 00 00 00"}, {ANS, "80 00 00 00 01 00 04 05"}}},
        {"download segment without a transfer", {{REQ, "00 00 00 00 00 00 00 00"}, {ANS, "80 00 00 00 01 00 04 05"}}},
        {"command specifier 7", {{REQ, "E0 00 20 00 00 00 00 00"}, {ANS, "80 00 20 00 01 00 04 05"}}},
        {"block upload is not supported", {{REQ, "A0 00 20 00 00 00 00 00"}, {ANS, "80 00 20 00 01 00 04 05"}}},
        {"save with the load signature", {{REQ, "23 10 10 01 6C 6F 61 64"}, {ANS, "80 10 10 01 20 00 00 08"}}},
        {"load with a zero signature", {{REQ, "23 11 10 01 00 00 00 00"}, {ANS, "80 11 10 01 20 00 00 08"}}},
        {"client abort ends the transfer silently",
         {{REQ, "40 07 20 00 00 00 00 00"},
          {ANS, "41 07 20 00 0E 00 00 00"},
          {REQ, "80 07 20 00 00 00 04 05"},
          {REQ, "60 00 00 00 00 00 00 00"},
          {ANS, "80 00 00 00 01 00 04 05"}}},
    };
    // A wrong toggle gives 0x05030000. A segment without a transfer, an unknown command specifier
    // and block upload give 0x05040001. A client abort gets no answer, so the next request follows
    // it directly and finds no transfer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.steps);
    }
}

// A sizeless download takes 36 segments of 7 bytes, 252 in all, with alternating toggles. A 37th
// segment starting 0x01 carries 7 more bytes and overflows, so it is aborted with 0x06070012.
// 0x2007 then still reads as its previous 14 bytes.
TEST_F(SimFixture, DownloadBeyond252BytesIsAbortedAndLeavesTheValue) {
    std::vector<Step> s = {{REQ, "20 07 20 00 00 00 00 00"}, {ANS, "60 07 20 00 00 00 00 00"}};
    for (unsigned k = 0; k < 36; ++k) {
        s.push_back({REQ, k & 1 ? "10 AA AA AA AA AA AA AA" : "00 AA AA AA AA AA AA AA"});
        s.push_back({ANS, k & 1 ? "30 00 00 00 00 00 00 00" : "20 00 00 00 00 00 00 00"});
    }
    s.push_back({REQ, "01 AA 00 00 00 00 00 00"});
    s.push_back({ANS, "80 07 20 00 12 00 07 06"});
    run(s);
    EXPECT_EQ(read(0x2007, 0).size(), 14u);
}

// After the initiate, 998 quiet milliseconds pass without output. The next millisecond brings
// abort 0x05040000 on 0x585. The transfer is then gone, so a late segment is answered 0x05040001.
TEST_F(SimFixture, StalledSegmentedTransferTimesOutAfterOneSecond) {
    run({{REQ, "21 07 20 00 0E 00 00 00"}, {ANS, "60 07 20 00 00 00 00 00"}});
    EXPECT_TRUE(wait(998).empty());
    EXPECT_EQ(texts(wait(1)), std::vector<std::string>{"585: 80 07 20 00 00 00 04 05"});
    run({{REQ, "00 01 02 03 04 05 06 07"}, {ANS, "80 00 00 00 01 00 04 05"}});
}

// An expedited upload initiate while a segmented upload is open is answered normally and ends the
// open one. The following upload segment therefore finds no transfer.
TEST_F(SimFixture, NewInitiateReplacesARunningTransfer) {
    run({{REQ, "40 07 20 00 00 00 00 00"},
         {ANS, "41 07 20 00 0E 00 00 00"},
         {REQ, "40 01 20 00 00 00 00 00"},
         {ANS, "4B 01 20 00 E8 03 00 00"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "80 00 00 00 01 00 04 05"}});
}
