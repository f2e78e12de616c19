// The frame helpers on their own: session key tables (load, narrowing, text cut, save
// order and format) and the received-frames filter.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "frame_filter.h"
#include "session_keys.h"
#include "test_host.h"

namespace {

// Storage the key table writes into, reset to the table's defaults before each test.
uint8_t node = 0;
uint16_t delay = 0;
uint32_t timeout = 0;
int32_t millivolts = 0;
char name[QV_TEXT_BUF];
// SetUp fills it with 'g', so any byte written past the end of name changes it.
char guard_after_name[8];  // a write past `name` would show here

// Defaults are node 1, delay 500, timeout 600 and mv -5. The text key has no default value and
// saves as "".
const SessionKey keys[] = {
    qv_key_text("name", name),      qv_key_u8("node", &node, 1),
    qv_key_u16("delay", &delay, 500), qv_key_u32("timeout", &timeout, 600),
    qv_key_i32("mv", &millivolts, -5),
};

struct SessionKeysTest : ::testing::Test {
    void SetUp() override {
        th::reset();
        // name starts filled with 'x', so a missing terminator or an unapplied default would show
        // up in the saved text.
        std::memset(name, 'x', sizeof name);
        std::memset(guard_after_name, 'g', sizeof guard_after_name);
        qv_session_defaults(keys);
    }
    // Loads in phase 1, the only phase that accepts values.
    void load(const char* key, const char* value) { qv_session_load(keys, 1, key, value); }
    th::SessionPairs save() {
        th::SessionPairs pairs;
        qv_session_save(keys, &pairs);
        return pairs;
    }
};

TEST_F(SessionKeysTest, DefaultsAreSavedInTableOrderAsDecimalText) {
    th::SessionPairs expected = {
        {"name", ""}, {"node", "1"}, {"delay", "500"}, {"timeout", "600"}, {"mv", "-5"}};
    EXPECT_EQ(save(), expected);
}

TEST_F(SessionKeysTest, LoadedValuesRoundTrip) {
    load("name", "/tmp/a b.dcf");
    load("node", "42");
    load("delay", "2000");
    load("timeout", "1500");
    load("mv", "-1500000");
    th::SessionPairs expected = {{"name", "/tmp/a b.dcf"}, {"node", "42"}, {"delay", "2000"},
                                 {"timeout", "1500"}, {"mv", "-1500000"}};
    EXPECT_EQ(save(), expected);
}

TEST_F(SessionKeysTest, IntegersAreNarrowedToTheirStoredWidth) {
    struct Case {
        const char* key;
        const char* value;
        const char* saved;
    };
    // Values wrap or clamp to the key's width. For the u8 key, 300 becomes 300 - 256 = 44 and -1
    // becomes 255; for the u16 key, 70000 becomes 70000 - 65536 = 4464 and -2 becomes 65534. The
    // u32 and i32 keys clamp to the int32 limits, and the u32 key keeps -1 as -1. Text without
    // leading digits gives 0, and "12abc" stops at the first non-digit, giving 12.
    const Case cases[] = {
        {"node", "300", "44"},           {"node", "-1", "255"},
        {"node", "abc", "0"},            {"node", "", "0"},
        {"delay", "70000", "4464"},      {"delay", "-2", "65534"},
        {"timeout", "-1", "-1"},         {"timeout", "99999999999", "2147483647"},
        {"mv", "-99999999999", "-2147483648"}, {"mv", "12abc", "12"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share one test.
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        load(c.key, c.value);
        std::string saved;
        for (auto& kv : save())
            if (kv.first == c.key) saved = kv.second;
        EXPECT_EQ(saved, c.saved);
    }
}

TEST_F(SessionKeysTest, LongTextIsCutTo511AndTerminated) {
    std::string long_text(600, 'a');
    // Cycles a to z, so a cut at the wrong position would not match the expected prefix.
    for (size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<char>('a' + i % 26);
    load("name", long_text.c_str());
    EXPECT_EQ(std::strlen(name), 511u);
    EXPECT_EQ(std::string(name), long_text.substr(0, 511));
    // The guard bytes must still all be 'g', proving the cut text and its terminator stayed inside
    // name.
    EXPECT_EQ(std::string(guard_after_name, 8), std::string(8, 'g'));
}

TEST_F(SessionKeysTest, CutNeverSplitsAUtf8Character) {
    // 510 ASCII bytes, then a two-byte character that would straddle the cut.
    std::string text(510, 'p');
    // The two-byte character starts at byte 510, and with 511 bytes allowed only its first byte
    // would fit. So the whole character is dropped, leaving 510 bytes.
    text += "\xD0\x96tail";
    load("name", text.c_str());
    EXPECT_EQ(std::string(name), std::string(510, 'p'));
    EXPECT_TRUE(g_utf8_validate(name, -1, nullptr));
}

TEST_F(SessionKeysTest, UnknownKeysNullsAndOtherPhasesChangeNothing) {
    // A near-miss key, an empty or null key, and phases 0 and 2 are each rejected with -1, and
    // node keeps its default of 1.
    EXPECT_EQ(qv_session_load(keys, 1, "nodes", "7"), -1);
    EXPECT_EQ(qv_session_load(keys, 1, "", "7"), -1);
    EXPECT_EQ(qv_session_load(keys, 1, nullptr, "7"), -1);
    EXPECT_EQ(qv_session_load(keys, 0, "node", "7"), -1);
    EXPECT_EQ(qv_session_load(keys, 2, "node", "7"), -1);
    EXPECT_EQ(node, 1);
    // A null value still matches its key, emptying the text or setting the integer to 0. The
    // returns 0 and 1 match the two keys' positions in the table.
    EXPECT_EQ(qv_session_load(keys, 1, "name", nullptr), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(qv_session_load(keys, 1, "node", nullptr), 1);
    EXPECT_EQ(node, 0);
}

// ---- received-frames filter ----

CanMsg msg(uint32_t id, uint8_t len, uint16_t flags) {
    // Starts from a full eight-byte frame, then overrides len and flags so the filter's length fix
    // can be checked.
    CanMsg m = th::frame(id, {1, 2, 3, 4, 5, 6, 7, 8});
    m.len = len;
    m.flags = flags;
    return m;
}

TEST(FrameFilter, SkipsRemoteAndExtendedAndNormalisesTheRestInPlace) {
    std::vector<CanMsg> in = {
        msg(0x181, 8, 0),          // kept as is
        msg(0x701, 1, 0x0001),     // remote: skipped
        msg(0x18FF0581, 8, 0x0004),// 29-bit: skipped
        msg(0x1581, 15, 0x0002),   // other flag bits do not matter: kept, id and len fixed
        msg(0x0FFFF, 9, 0x0008),
    };
    std::vector<CanMsg> routed;
    // Kept frames reach the callback in array order.
    qv_for_each_received(in.data(), static_cast<int>(in.size()),
                         [&](const CanMsg& m) { routed.push_back(m); });
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_EQ(routed[0].id, 0x181u);
    EXPECT_EQ(routed[0].len, 8);
    // 0x1581 is masked to its low 11 bits (0x1581 & 0x7FF = 0x581), and length 15 is cut to 8.
    EXPECT_EQ(routed[1].id, 0x581u);
    EXPECT_EQ(routed[1].len, 8);
    // 0xFFFF & 0x7FF = 0x7FF.
    EXPECT_EQ(routed[2].id, 0x7FFu);
    // Kept frames are rewritten in the caller's array; skipped ones are left alone.
    EXPECT_EQ(in[3].id, 0x581u);
    EXPECT_EQ(in[3].len, 8);
    EXPECT_EQ(in[2].id, 0x18FF0581u);
    EXPECT_EQ(in[1].len, 1);
}

TEST(FrameFilter, CountZeroOrNegativeOrNoArrayDoesNothing) {
    CanMsg m = msg(0x1581, 12, 0);
    int calls = 0;
    auto count = [&](const CanMsg&) { ++calls; };
    // A zero count, a negative count and a null array each make no call and leave the frame
    // unchanged.
    qv_for_each_received(&m, 0, count);
    qv_for_each_received(&m, -3, count);
    qv_for_each_received(nullptr, 4, count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m.id, 0x1581u);
    EXPECT_EQ(m.len, 12);
}

}  // namespace
