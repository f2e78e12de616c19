// The session settings of all six plug-ins through their real exports: defaults after
// init, restore and save round trip, unknown keys, long texts, and integers that are not
// numbers, lie outside their key's range or do not fit their stored width.
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "plugin_fixture.h"

namespace {

// What a restored integer outside lo..hi becomes.
enum class Outside { Clamped, Default };

struct Key {
    const char* key;
    int width;  // stored bits; 0 for a text
    const char* def;
    const char* sample;  // a valid non-default value
    long long lo = INT_MIN, hi = INT_MAX;
    Outside outside = Outside::Clamped;
};

// A node-ID range kept in 1..127: an 8-bit node counter never passes a maximum above 127.
constexpr long long NODE_MIN = 1, NODE_MAX = 127;
constexpr long long CHANNEL_MAX = 128;

struct PluginKeys {
    const char* lib;
    std::vector<Key> keys;  // in save order
};

void PrintTo(const PluginKeys& s, std::ostream* os) { *os << s.lib; }

const PluginKeys all_plugins[] = {
    {"kalvet",
     // A timeout of 0 or less is no timeout: the default stays (and the host is told).
     {{"kalv_sdo_timeout", 32, "600", "1500", 1, INT_MAX, Outside::Default},
      {"kalv_dcffile_name", 0, "", "/data/dev 1.dcf"}}},
    {"tessaro",
     {{"tess_edsfile_name", 0, "", "/data/dev.eds"},
      {"tess_octet_up_name", 0, "", "/tmp/up.bin"},
      {"tess_octet_down_name", 0, "", "/tmp/down.bin"},
      {"tess_nodeidmin", 8, "1", "5", NODE_MIN, NODE_MAX},
      {"tess_nodeidmax", 8, "127", "20", NODE_MIN, NODE_MAX},
      {"tess_delay_scan", 16, "500", "2000", 100, 10000}}},
    {"vorrin",
     // A row's channel is 1..128 or 0 (unused): out-of-range values keep to the spin's ends.
     {{"ps_nodesel", 8, "1", "7", NODE_MIN, NODE_MAX},
      {"HVDAC_number_01", 8, "0", "1", 0, CHANNEL_MAX},
      {"HVDAC_number_02", 8, "0", "2", 0, CHANNEL_MAX},
      {"HVDAC_number_03", 8, "0", "17", 0, CHANNEL_MAX},
      {"HVDAC_number_04", 8, "0", "4", 0, CHANNEL_MAX},
      {"HVDAC_number_05", 8, "0", "5", 0, CHANNEL_MAX},
      {"HVDAC_number_06", 8, "0", "6", 0, CHANNEL_MAX},
      {"HVDAC_number_07", 8, "0", "7", 0, CHANNEL_MAX},
      {"HVDAC_number_08", 8, "0", "8", 0, CHANNEL_MAX},
      {"HVDAC_number_09", 8, "0", "9", 0, CHANNEL_MAX},
      {"HVDAC_number_10", 8, "0", "10", 0, CHANNEL_MAX},
      {"HVDAC_number_11", 8, "0", "11", 0, CHANNEL_MAX},
      {"HVDAC_number_12", 8, "0", "128", 0, CHANNEL_MAX}}},
    {"mirsk",
     {{"HVPS_nodeidmin", 8, "1", "10", NODE_MIN, NODE_MAX}, {"HVPS_nodeidmax", 8, "127", "20", NODE_MIN, NODE_MAX}}},
    // A setpoint the set-voltage spin can not show keeps 0 (and the host is told).
    {"ostrel", {{"HVPS_calibr_set_voltage", 32, "0", "1500000", 0, 3000000, Outside::Default}}},
    {"lumica", {{"lumi_page", 16, "0", "2"}}},
};

th::SessionPairs defaults(const PluginKeys& s) {
    th::SessionPairs out;
    for (const Key& k : s.keys) out.emplace_back(k.key, k.def);
    return out;
}

th::SessionPairs samples(const PluginKeys& s) {
    th::SessionPairs out;
    for (const Key& k : s.keys) out.emplace_back(k.key, k.sample);
    return out;
}

// "%d" of the value narrowed to the stored width (32-bit values keep their bits).
std::string narrowed(long long v, int width) {
    switch (width) {
    case 8:
        return std::to_string(static_cast<uint8_t>(v));
    case 16:
        return std::to_string(static_cast<uint16_t>(v));
    default:
        return std::to_string(static_cast<int32_t>(v));
    }
}

struct SessionTest : ::testing::TestWithParam<PluginKeys> {
    void SetUp() override { th::reset(); }
};

TEST_P(SessionTest, SavingRightAfterInitWritesEveryKeyWithItsDefaultInOrder) {
    LoadedPlugin pl(GetParam().lib);
    ASSERT_TRUE(pl.ok()) << pl.error();
    EXPECT_EQ(pl.p.save(), defaults(GetParam()));
}

TEST_P(SessionTest, RestoredValuesComeBackAndUnknownKeysAreIgnored) {
    LoadedPlugin pl(GetParam().lib);
    ASSERT_TRUE(pl.ok()) << pl.error();
    th::SessionPairs stored = {{"some_other_plugin_key", "99"}};
    for (const auto& kv : samples(GetParam())) stored.push_back(kv);
    stored.emplace_back("", "1");
    stored.emplace_back(std::string(GetParam().keys[0].key) + "_x", "3");
    pl.p.restore(stored);
    EXPECT_EQ(pl.p.save(), samples(GetParam()));
}

TEST_P(SessionTest, SessionWithoutOwnKeysKeepsDefaultsAndInitResetsLoadedValues) {
    {
        LoadedPlugin pl(GetParam().lib);
        ASSERT_TRUE(pl.ok()) << pl.error();
        pl.p.restore({{"unrelated", "5"}});
        EXPECT_EQ(pl.p.save(), defaults(GetParam()));
        pl.p.restore(samples(GetParam()));
    }
    // A new init of the same library starts from the defaults again.
    LoadedPlugin again(GetParam().lib);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.p.save(), defaults(GetParam()));
}

TEST_P(SessionTest, LongTextsAreCutTo511Characters) {
    LoadedPlugin pl(GetParam().lib);
    ASSERT_TRUE(pl.ok()) << pl.error();
    std::string long_text;
    for (int i = 0; i < 600; ++i) long_text += static_cast<char>('a' + i % 26);
    th::SessionPairs stored, expected;
    for (const Key& k : GetParam().keys) {
        stored.emplace_back(k.key, k.width == 0 ? long_text : k.def);
        expected.emplace_back(k.key, k.width == 0 ? long_text.substr(0, 511) : k.def);
    }
    pl.p.restore(stored);
    EXPECT_EQ(pl.p.save(), expected);
}

// The value a restored integer is kept as: the key's range rule first, then the width.
std::string restored(const Key& k, long long parsed) {
    long long v = parsed;
    if (v < k.lo || v > k.hi) {
        if (k.outside == Outside::Default) return k.def;
        v = v < k.lo ? k.lo : k.hi;
    }
    return narrowed(v, k.width);
}

TEST_P(SessionTest, IntegersThatAreNotNumbersOrOutOfRangeOrDoNotFitAreNarrowed) {
    struct Value {
        const char* text;
        long long parsed;  // what the host's conversion gives
    };
    const Value values[] = {{"abc", 0},
                            {"", 0},
                            {"300", 300},
                            {"-1", -1},
                            {"70000", 70000},
                            {"  42xyz", 42},
                            {"99999999999", 2147483647LL},
                            {"-99999999999", -2147483648LL}};
    for (const Value& v : values) {
        SCOPED_TRACE(v.text);
        LoadedPlugin pl(GetParam().lib);
        ASSERT_TRUE(pl.ok()) << pl.error();
        th::SessionPairs stored, expected;
        for (const Key& k : GetParam().keys) {
            stored.emplace_back(k.key, k.width ? v.text : "name");
            expected.emplace_back(k.key, k.width ? restored(k, v.parsed) : "name");
        }
        pl.p.restore(stored);
        EXPECT_EQ(pl.p.save(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(AllSix, SessionTest, ::testing::ValuesIn(all_plugins),
                         [](const auto& info) { return std::string(info.param.lib); });

}  // namespace
