// The --sim device list syntax and the dictionary builder's checks.
#include "sim_script.h"

// Whitespace around the type, the colon and the node is trimmed, and a 0x prefix reads
// hexadecimal, so "0x10" gives 16; 127 is the top node-id that is taken.
TEST(SimDeviceList, AcceptsTypeNodePairsWithSpacesAndHexNodeIds) {
    std::vector<SimDeviceChoice> out;
    std::string err;
    ASSERT_EQ(sim_parse_devices(" generic : 5 ,generic:0x10,generic:127", out, err), 0) << err;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, "generic");
    EXPECT_EQ(out[0].node_id, 5);
    EXPECT_EQ(out[1].node_id, 16);
    EXPECT_EQ(out[2].node_id, 127);

    // A leading zero is still decimal.
    ASSERT_EQ(sim_parse_devices("sample:010,generic:08", out, err), 0) << err;
    // The same out vector from the three-device parse now holds exactly two entries, so each call
    // replaces the list rather than appending to it.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, "sample");
    EXPECT_EQ(out[0].node_id, 10);
    EXPECT_EQ(out[1].node_id, 8);
}

TEST(SimDeviceList, EveryTypeOfTheTableBuildsADeviceOfItsIdentity) {
    // The known types come back sorted and comma-separated; "generic" is left out of the cases
    // below, so only these three product codes are checked.
    EXPECT_EQ(sim_device_types(), "generic, hvdac, psu, sample");
    struct Case {
        const char* type;
        uint32_t product_code;  // 0x1018 sub 2
    };
    // Node 9 is any valid node; each product code is read back from object 0x1018 sub 2 of the
    // dictionary the factory built.
    const Case cases[] = {{"hvdac", 0x00910080}, {"psu", 0x00510001}, {"sample", 0x00010203}};
    for (const Case& c : cases) {
        SimDevice dev;
        std::string err;
        ASSERT_EQ(sim_make_device(c.type, 9, dev, err), 0) << c.type << ": " << err;
        EXPECT_EQ(dev.type_name, c.type);
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x1018, 2), c.product_code) << c.type;
    }
}

TEST(SimDeviceList, BadListsGiveAClearErrorAndNoDevices) {
    // Each expected text only has to appear somewhere in the error, so some rows check just the
    // part naming the bad field; devices count from 1, so a trailing comma is an empty device 2,
    // and duplicates compare the parsed number, so "05" clashes with 5.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "no simulated devices given"},
        {"   ", "no simulated devices given"},
        {"generic", "device 1 'generic': expected TYPE:NODE"},
        {"generic:5,", "device 2 is empty"},
        {",generic:5", "device 1 is empty"},
        {",", "device 1 is empty"},
        {"generic:5,,,", "device 2 is empty"},
        {"dac:5", "unknown device type 'dac' (known: generic, "},
        {":5", "unknown device type ''"},
        {"generic:", "node-id '' is not a number in 1..127"},
        {"generic:0", "node-id '0' is not a number in 1..127"},
        {"generic:128", "node-id '128' is not a number in 1..127"},
        {"generic:-1", "node-id '-1'"},
        {"generic:5x", "node-id '5x'"},
        {"generic:0x", "node-id '0x'"},
        {"generic:99999999999999999999", "is not a number in 1..127"},
        {"generic:5:6", "node-id '5:6'"},
        {"generic:5,generic:05", "device 2 'generic:05': node-id 5 is given twice"},
    };
    for (const auto& c : cases) {
        // Starting from a stale entry shows that a failed parse leaves the output empty rather
        // than keeping old or partial results.
        std::vector<SimDeviceChoice> out = {SimDeviceChoice{"stale", 1}};
        std::string err;
        EXPECT_EQ(sim_parse_devices(c.first, out, err), -1) << c.first;
        EXPECT_NE(err.find(c.second), std::string::npos) << "input '" << c.first << "' gave: " << err;
        EXPECT_TRUE(out.empty()) << c.first;
    }
}

TEST(SimDeviceList, FactoryRefusesUnknownTypesAndBadNodeIds) {
    SimDevice dev;
    std::string err;
    // "hvps" is not in the table, even though "hvdac" and "psu" are.
    EXPECT_EQ(sim_make_device("hvps", 5, dev, err), -1);
    EXPECT_NE(err.find("unknown device type 'hvps'"), std::string::npos) << err;
    EXPECT_EQ(sim_make_device("generic", 0, dev, err), -1);
    EXPECT_NE(err.find("not in 1..127"), std::string::npos) << err;
    // Only the return code is checked for 200; the range message was already checked with node 0.
    EXPECT_EQ(sim_make_device("generic", 200, dev, err), -1);
}

TEST(SimDictionary, BuilderRefusesBadEntriesAndKeepsTheOldDictionary) {
    SimOd od;
    std::string err;
    // A valid one-entry dictionary comes first, so each failing build below can be shown to leave
    // it untouched.
    ASSERT_EQ(sim_od_build({sim_od_u8(0x2000, 0, SIM_RW, 1)}, od, err), 0) << err;

    // A one-byte value under the 32-bit type gives the "1 bytes, type needs 4" size mismatch.
    SimOdEntry wrong_size = sim_od_u8(0x2001, 0, SIM_RW, 1);
    wrong_size.type = SIM_UNSIGNED32;
    SimOdEntry unknown_type = sim_od_u8(0x2002, 0, SIM_RW, 1);
    // Type 0x0E is reported in decimal, as 14.
    unknown_type.type = 0x0E;
    const std::vector<std::pair<std::vector<SimOdEntry>, const char*>> cases = {
        {{sim_od_u8(0x2000, 0, SIM_RW, 1), sim_od_u16(0x2000, 0, SIM_RO, 2)}, "object 0x2000 sub 0: defined twice"},
        {{wrong_size}, "object 0x2001 sub 0: value has 1 bytes, type needs 4"},
        {{unknown_type}, "object 0x2002 sub 0: unknown data type 14"},
        {{sim_od_string(0x2003, 0, SIM_RW, "too long", 4)},
         "object 0x2003 sub 0: value longer than its maximum size 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim_od_build(c.first, od, err), -1);
        EXPECT_EQ(err, c.second);
    }
    // After four refused builds the dictionary still holds only the entry from the first build.
    ASSERT_EQ(od.entries.size(), 1u);
    EXPECT_EQ(od.entries[0].index, 0x2000);
}
