// Session key tables on their own: load, narrowing, ranges, text cut, save order and format.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "session_keys.h"
#include "test_host.h"

namespace {

// Checks the session key tables. kit_session_defaults writes each key's default into its bound
// variable, kit_session_load parses one key and value into it for phase 1, and kit_session_save
// appends name and text pairs in table order. The globals are the storage the keys point at. The
// fixture refills name and its guard with filler and restores the defaults before every test, so
// each case starts from the same values. The cases show a range is applied to the value as read
// and narrowing to the variable's width follows.
uint8_t node = 0;
uint16_t delay = 0;
uint32_t timeout = 0;
int32_t millivolts = 0;
// Text keys write into this fixed buffer; the long-text test shows a load stops at 511 bytes plus
// a terminator.
char name[KIT_TEXT_BUF];
char guard_after_name[8];  // a write past `name` would show here

// Each entry binds a key name to a variable and its default; save emits the entries in this order.
const SessionKey keys[] = {
    kit_key_text("name", name),         kit_key_u8("node", &node, 1),
    kit_key_u16("delay", &delay, 500),  kit_key_u32("timeout", &timeout, 600),
    kit_key_i32("mv", &millivolts, -5),
};

struct SessionKeysTest : ::testing::Test {
    void SetUp() override {
        th::reset();
        // Filling with 'x' means a default or load that did not terminate the text would show as
        // stray bytes.
        std::memset(name, 'x', sizeof name);
        std::memset(guard_after_name, 'g', sizeof guard_after_name);
        kit_session_defaults(keys);
    }
    // Phase 1 is the loading phase used throughout; other phases are checked to change nothing.
    void load(const char* key, const char* value) { kit_session_load(keys, 1, key, value); }
    th::SessionPairs save() {
        th::SessionPairs pairs;
        kit_session_save(keys, &pairs);
        return pairs;
    }
};

TEST_F(SessionKeysTest, DefaultsAreSavedInTableOrderAsDecimalText) {
    // The text key's default is empty, and integers save as plain decimal, signed for mv.
    th::SessionPairs expected = {{"name", ""}, {"node", "1"}, {"delay", "500"}, {"timeout", "600"}, {"mv", "-5"}};
    EXPECT_EQ(save(), expected);
}

TEST_F(SessionKeysTest, LoadedValuesRoundTrip) {
    load("name", "/tmp/a b.dcf");
    load("node", "42");
    load("delay", "2000");
    load("timeout", "1500");
    load("mv", "-1500000");
    th::SessionPairs expected = {
        {"name", "/tmp/a b.dcf"}, {"node", "42"}, {"delay", "2000"}, {"timeout", "1500"}, {"mv", "-1500000"}};
    EXPECT_EQ(save(), expected);
}

TEST_F(SessionKeysTest, IntegersAreNarrowedToTheirStoredWidth) {
    struct Case {
        const char* key;
        const char* value;
        const char* saved;
    };
    // 300 keeps its low byte: 300 - 256 = 44. -1 as a byte is 255. 70000 - 65536 = 4464, and -2 in
    // 16 bits is 65534. Text not starting with a number reads as 0, and 12abc reads its leading
    // 12. Values past the 32-bit signed range stop at its ends.
    const Case cases[] = {
        {"node", "300", "44"},
        {"node", "-1", "255"},
        {"node", "abc", "0"},
        {"node", "", "0"},
        {"delay", "70000", "4464"},
        {"delay", "-2", "65534"},
        {"timeout", "-1", "-1"},
        {"timeout", "99999999999", "2147483647"},
        {"mv", "-99999999999", "-2147483648"},
        {"mv", "12abc", "12"},
    };
    for (const Case& c : cases) {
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
    // Cycling letters makes any shift in the cut show as a mismatch, not just as a wrong length.
    for (size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<char>('a' + i % 26);
    load("name", long_text.c_str());
    EXPECT_EQ(std::strlen(name), 511u);
    EXPECT_EQ(std::string(name), long_text.substr(0, 511));
    // The eight guard bytes after name still hold 'g', so the cut wrote nothing past the buffer.
    EXPECT_EQ(std::string(guard_after_name, 8), std::string(8, 'g'));
}

TEST_F(SessionKeysTest, CutNeverSplitsAUtf8Character) {
    // 510 ASCII bytes, then a two-byte character that would straddle the cut.
    std::string text(510, 'p');
    text += "\xD0\x96tail";
    load("name", text.c_str());
    // After 510 ASCII bytes the two-byte character would need bytes 511 and 512, so the whole
    // character is dropped and the text ends at 510.
    EXPECT_EQ(std::string(name), std::string(510, 'p'));
    EXPECT_TRUE(g_utf8_validate(name, -1, nullptr));
}

TEST_F(SessionKeysTest, UnknownKeysNullsAndOtherPhasesChangeNothing) {
    // Unknown, empty or null key names and phases 0 and 2 all return -1 and leave node at its
    // default 1.
    EXPECT_EQ(kit_session_load(keys, 1, "nodes", "7"), -1);
    EXPECT_EQ(kit_session_load(keys, 1, "", "7"), -1);
    EXPECT_EQ(kit_session_load(keys, 1, nullptr, "7"), -1);
    EXPECT_EQ(kit_session_load(keys, 0, "node", "7"), -1);
    EXPECT_EQ(kit_session_load(keys, 2, "node", "7"), -1);
    EXPECT_EQ(node, 1);
    // A null value still loads and returns the key's table position: the text key becomes empty
    // (position 0) and the u8 key reads 0 (position 1).
    EXPECT_EQ(kit_session_load(keys, 1, "name", nullptr), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(kit_session_load(keys, 1, "node", nullptr), 1);
    EXPECT_EQ(node, 0);
}

// A range is checked on the value as read, before it is narrowed: 300 is above 127, not 44.
TEST(SessionKeyRanges, RestoredValuesOutsideTheRangeAreClampedOrReplacedByTheDefault) {
    th::reset();
    uint8_t min_node = 0;
    uint32_t ms = 0;
    // clamped pulls values outside 1..127 to the nearer end. or_default replaces values outside
    // 1..INT32_MAX with the default and reports the given text as one error line.
    const SessionKey ranged[] = {
        kit_key_u8("min", &min_node, 1).clamped(1, 127),
        kit_key_u32("ms", &ms, 600).or_default(1, INT32_MAX, "ms is no timeout; 600 used"),
    };
    struct Case {
        const char* key;
        const char* value;
        const char* saved;
        size_t reports;  // qv_error lines
    };
    // For min, 128 and 300 clamp to 127, while 0, -1 and abc (read as 0) clamp to 1, all without a
    // report. For ms, 0, -1 and abc fall below 1 and give 600 with one report. 99999999999 reads
    // as 2147483647, which is inside the range, so it gives no report.
    const Case cases[] = {
        {"min", "5", "5", 0},     {"min", "1", "1", 0},
        {"min", "127", "127", 0}, {"min", "128", "127", 0},
        {"min", "300", "127", 0}, {"min", "0", "1", 0},
        {"min", "-1", "1", 0},    {"min", "abc", "1", 0},
        {"ms", "1", "1", 0},      {"ms", "1500", "1500", 0},
        {"ms", "0", "600", 1},    {"ms", "-1", "600", 1},
        {"ms", "abc", "600", 1},  {"ms", "99999999999", "2147483647", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        kit_session_defaults(ranged);
        min_node = 77;
        ms = 1234;  // an earlier value is not kept: out of range means the default
        th::host().errors.clear();
        // Every case uses a known key, so load returns its position and never -1.
        EXPECT_GE(kit_session_load(ranged, 1, c.key, c.value), 0);
        th::SessionPairs pairs;
        kit_session_save(ranged, &pairs);
        // Saved pairs follow the table, so min is at index 0 and ms at index 1.
        const std::string saved = pairs[std::string(c.key) == "min" ? 0 : 1].second;
        EXPECT_EQ(saved, c.saved);
        ASSERT_EQ(th::host().errors.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(th::host().errors[0], "ms is no timeout; 600 used");
        }
    }
}

}  // namespace
