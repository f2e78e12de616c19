// Stored parameters: written values survive a reset node only after "save"; "load" brings
// the defaults back at the next reset.
#include "sim_script.h"

namespace {
// Sub-index 1 of 0x1010 (save) and 0x1011 (load) covers all parameters. The data bytes are the
// ASCII signatures "save" and "load" in transmission order.
const char* const SAVE_ALL = "23 10 10 01 73 61 76 65";
const char* const LOAD_ALL = "23 11 10 01 6C 6F 61 64";
using Bytes = std::vector<uint8_t>;
}  // namespace

// nmt(0x81, 5) resets node 5. An unsaved 500 (F4 01) falls back to the default 1000 (E8 03).
TEST_F(SimFixture, UnsavedValuesAreLostAtResetNode) {
    ASSERT_EQ(write(0x2001, 0, {0xF4, 0x01}), "60 01 20 00 00 00 00 00");
    nmt(0x81, 5);
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xE8, 0x03}));
}

TEST_F(SimFixture, SavedStorableValuesSurviveResetNodeOthersGoBackToDefaults) {
    ASSERT_EQ(write(0x2001, 0, {0xF4, 0x01}), "60 01 20 00 00 00 00 00");  // storable
    ASSERT_EQ(write(0x2003, 0, {0x05, 0x00}), "60 03 20 00 00 00 00 00");  // not storable
    ASSERT_EQ(write(0x2006, 0, {'a', 'b'}), "60 06 20 00 00 00 00 00");    // storable string
    run({{REQ, SAVE_ALL}, {ANS, "60 10 10 01 00 00 00 00"}});
    // After the reset node the device sends its boot-up frame, 0x700 + 5 with state 00.
    EXPECT_EQ(texts(nmt(0x81, 5)), std::vector<std::string>{"705: 00"});
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xF4, 0x01}));
    // 0x2003 is not storable, so it returns to -100 although it was written before the save.
    EXPECT_EQ(read(0x2003, 0), (Bytes{0x9C, 0xFF}));
    EXPECT_EQ(read(0x2006, 0), (Bytes{'a', 'b'}));
    // Reading the save command entry still gives 1, whatever was written.
    EXPECT_EQ(read(0x1010, 1), (Bytes{1, 0, 0, 0})) << "the command entry still reads 1";

    // A later unsaved change is lost again; the saved value stays.
    ASSERT_EQ(write(0x2001, 0, {0x01, 0x00}), "60 01 20 00 00 00 00 00");
    nmt(0x81, 5);
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xF4, 0x01}));
}

TEST_F(SimFixture, ADeviceThatForgetsOneValueComesBackWithTheOldValueOfThatObjectOnly) {
    // With this fault the save skips 0x2001 only. Other objects, like the string 0x2006, are still
    // stored.
    dev->faults.unsaved_index = 0x2001;
    ASSERT_EQ(write(0x2001, 0, {0xF4, 0x01}), "60 01 20 00 00 00 00 00");
    ASSERT_EQ(write(0x2006, 0, {'a', 'b'}), "60 06 20 00 00 00 00 00");
    run({{REQ, SAVE_ALL}, {ANS, "60 10 10 01 00 00 00 00"}});
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xF4, 0x01})) << "current value unchanged until the reset";
    nmt(0x81, 5);
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xE8, 0x03}));
    EXPECT_EQ(read(0x2006, 0), (Bytes{'a', 'b'}));
}

TEST_F(SimFixture, LoadRestoresDefaultsAtTheNextResetNodeOnly) {
    ASSERT_EQ(write(0x2001, 0, {0xF4, 0x01}), "60 01 20 00 00 00 00 00");
    // The load follows the save, yet it takes effect only at the next reset, where it brings back
    // the defaults.
    run({{REQ, SAVE_ALL}, {ANS, "60 10 10 01 00 00 00 00"}, {REQ, LOAD_ALL}, {ANS, "60 11 10 01 00 00 00 00"}});
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xF4, 0x01})) << "current value unchanged until the reset";
    nmt(0x81, 5);
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xE8, 0x03}));
}

TEST_F(SimFixture, ResetCommunicationKeepsApplicationValuesAndReloadsCommunicationObjects) {
    ASSERT_EQ(write(0x2001, 0, {0xF4, 0x01}), "60 01 20 00 00 00 00 00");
    ASSERT_EQ(write(0x1017, 0, {0x64, 0x00}), "60 17 10 00 00 00 00 00");
    // 0x82 resets communication. The application value 500 at 0x2001 stays, while the heartbeat
    // time 0x1017 goes back to 0.
    nmt(0x82, 5);
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xF4, 0x01}));
    EXPECT_EQ(read(0x1017, 0), (Bytes{0, 0}));

    // Saving only the communication area keeps the heartbeat time but not 0x2001.
    ASSERT_EQ(write(0x1017, 0, {0x64, 0x00}), "60 17 10 00 00 00 00 00");
    // Sub-index 2 of 0x1010 saves only the communication objects.
    run({{REQ, "23 10 10 02 73 61 76 65"}, {ANS, "60 10 10 02 00 00 00 00"}});
    nmt(0x81, 5);
    EXPECT_EQ(read(0x1017, 0), (Bytes{0x64, 0}));
    EXPECT_EQ(read(0x2001, 0), (Bytes{0xE8, 0x03}));
}
