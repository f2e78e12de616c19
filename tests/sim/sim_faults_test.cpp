// Faults injected into a simulated device, as seen by the master on the bus.
#include "sim_script.h"

using Frames = std::vector<std::string>;

namespace {
// Expedited upload of object 0x2001 sub 0; node 5 answers it with the two-byte value 0x03E8 =
// 1000.
const char* const READ_RATE = "40 01 20 00 00 00 00 00";
const char* const RATE_ANSWER = "585: 4B 01 20 00 E8 03 00 00";
}  // namespace

TEST_F(SimFixture, SilentDeviceSendsNothingButStillFollowsNmt) {
    // A 10 ms heartbeat makes the node's state visible without an SDO exchange.
    ASSERT_EQ(write(0x1017, 0, {10, 0}), "60 17 10 00 00 00 00 00");
    dev->faults.silent = true;
    EXPECT_TRUE(sdo(READ_RATE, 100).empty());
    nmt(0x01, 5);
    EXPECT_TRUE(nmt(0x81, 5, 100).empty()) << "no boot-up either";
    dev->faults.silent = false;
    // The reset sent while silent was still carried out, so the node is started and its heartbeat
    // set again; the next 10 ms then bring one heartbeat with state 05.
    nmt(0x01, 5, 0);
    ASSERT_EQ(write(0x1017, 0, {10, 0}), "60 17 10 00 00 00 00 00");
    EXPECT_EQ(texts(wait(10)), Frames{"705: 05"});
}

TEST_F(SimFixture, DelayedAnswerArrivesAfterTheDelay) {
    dev->faults.answer_delay_ms = 30;
    // After 29 ms nothing has come; one more millisecond reaches the 30 ms delay and the answer
    // arrives.
    EXPECT_TRUE(sdo(READ_RATE, 29).empty());
    EXPECT_EQ(texts(wait(1)), Frames{RATE_ANSWER});
}

TEST_F(SimFixture, DropEveryNthAnswer) {
    // With drop_every 2 every second answer is lost, so four requests give two answers; with 1
    // every answer is lost.
    dev->faults.drop_every = 2;
    Frames got;
    for (int i = 0; i < 4; ++i)
        for (const CanMsg& m : sdo(READ_RATE)) got.push_back(frame_text(m));
    EXPECT_EQ(got, Frames(2, RATE_ANSWER));

    dev->faults.drop_every = 1;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sdo(READ_RATE).empty());
}

TEST_F(SimFixture, DuplicatedAnswer) {
    dev->faults.duplicate = true;
    EXPECT_EQ(texts(sdo(READ_RATE)), Frames(2, RATE_ANSWER));
}

TEST_F(SimFixture, WrongCommandSpecifierInAnswersButNotInAborts) {
    dev->faults.wrong_cs = true;
    // The upload answer's 4B turns into 6B and the write answer's 60 into 40, while the abort for
    // the missing object 0x3000 keeps its 80.
    EXPECT_EQ(texts(sdo(READ_RATE)), Frames{"585: 6B 01 20 00 E8 03 00 00"});
    EXPECT_EQ(texts(sdo("2B 01 20 00 01 00 00 00")), Frames{"585: 40 01 20 00 00 00 00 00"});
    EXPECT_EQ(texts(sdo("40 00 30 00 00 00 00 00")), Frames{"585: 80 00 30 00 00 00 02 06"});
}

TEST_F(SimFixture, WrongToggleInUploadSegments) {
    // Both segment answers carry the opposite toggle bit: 10 answers a request with toggle 0, and
    // 01 answers 70, which has toggle 1.
    dev->faults.wrong_toggle = true;
    run({{REQ, "40 07 20 00 00 00 00 00"},
         {ANS, "41 07 20 00 0E 00 00 00"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "10 00 01 02 03 04 05 06"},
         {REQ, "70 00 00 00 00 00 00 00"},
         {ANS, "01 07 08 09 0A 0B 0C 0D"}});
}

TEST_F(SimFixture, OversizedUploadAnnouncesAndDelivers300Bytes) {
    // The initiate answer announces 0x12C = 300 bytes; the first segment carries the value 1000
    // and zeros, seven bytes in all, hence total starts at 7.
    dev->faults.oversize_upload = 300;
    run({{REQ, READ_RATE},
         {ANS, "41 01 20 00 2C 01 00 00"},
         {REQ, "60 00 00 00 00 00 00 00"},
         {ANS, "00 E8 03 00 00 00 00 00"}});
    size_t total = 7;
    // The first segment request used toggle 0, so the next ones start at 1 and alternate; bits 1
    // to 3 of each answer give the unused bytes, so 7 minus that many are added, and bit 0 marks
    // the last segment.
    for (uint8_t t = 1;; t ^= 1) {
        std::vector<CanMsg> a = sdo(t ? "70 00 00 00 00 00 00 00" : "60 00 00 00 00 00 00 00");
        ASSERT_EQ(a.size(), 1u);
        total += 7 - ((a[0].data[0] >> 1) & 7);
        if (a[0].data[0] & 1) break;
    }
    EXPECT_EQ(total, 300u);
}

TEST_F(SimFixture, NeverBootingDeviceStaysQuietAfterReset) {
    // The device stays in initialising through a reset and a start, and it answers no SDO.
    dev->faults.never_boot = true;
    EXPECT_TRUE(nmt(0x81, 5, 1000).empty());
    EXPECT_TRUE(nmt(0x01, 5).empty());
    EXPECT_TRUE(sdo(READ_RATE).empty());
    EXPECT_EQ(dev->nmt, SIM_NMT_INITIALISING);
    dev->faults.never_boot = false;
    EXPECT_EQ(texts(nmt(0x81, 5)), Frames{"705: 00"});
}

TEST_F(SimFixture, FaultsLimitedToOneObjectLeaveOthersAlone) {
    // only_index limits the drop to object 0x2002, so the read of 0x2001 is still answered.
    dev->faults.only_index = 0x2002;
    dev->faults.drop_every = 1;
    EXPECT_EQ(texts(sdo(READ_RATE)), Frames{RATE_ANSWER});
    EXPECT_TRUE(sdo("40 02 20 00 00 00 00 00").empty());
}
