// The simulated device built from an EDS or DCF: what its dictionary holds, and files it
// can not be built from.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "sim_eds_device.h"

namespace {

// Falls back to the current directory when QV_SOURCE_DIR is unset, so the tests can also run from
// the source root.
std::string source_path(const std::string& rel) {
    const char* dir = getenv("QV_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

std::string text_of(const SimOdEntry* e) { return e ? std::string(e->cur.begin(), e->cur.end()) : "<none>"; }

}  // namespace

TEST(SimEdsDevice, SampleFilesGiveTheirDefaultsNodeRelativeValuesAndStoreObjects) {
    // The EDS and the DCF must give the same dictionary, so one loop checks both files against the
    // same values.
    for (const char* file : {"examples/sample_device.eds", "examples/sample_device.dcf"}) {
        SCOPED_TRACE(file);
        SimEdsOptions opt;
        opt.device_name = "Demo";
        SimDevice dev;
        std::string err;
        ASSERT_EQ(sim_eds_device_make(source_path(file), 7, opt, dev, err), 0) << err;
        EXPECT_EQ(dev.node_id, 7);
        // Node-relative values follow the node passed in: 0x87 here at node 7, where Kalvet shows
        // 0x85 for the same file at node 5.
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x1014, 0), 0x87u);
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x1800, 1), 0x187u);
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x2001, 0), 4u);  // DefaultValue, not ParameterValue
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x2004, 0), 0xFFFFFC18u);
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x1018, 2), 0x00010203u);
        // The device_name option fills 0x1008, while 0x2000 keeps the text from the file.
        EXPECT_EQ(text_of(sim_od_find(dev.od, 0x2000, 0)), "Demo module");
        EXPECT_EQ(text_of(sim_od_find(dev.od, 0x1008, 0)), "Demo");
        // The file supports three store areas; restore gets the same three.
        EXPECT_EQ(sim_od_get_uint(dev.od, 0x1010, 0), 3u);
        EXPECT_NE(sim_od_find(dev.od, 0x1011, 3), nullptr);
        EXPECT_EQ(sim_od_find(dev.od, 0x1011, 4), nullptr);
        const SimOdEntry* filter = sim_od_find(dev.od, 0x2001, 0);
        ASSERT_NE(filter, nullptr);
        EXPECT_TRUE(filter->storable);
        EXPECT_EQ(filter->access, SIM_RW);
        EXPECT_EQ(sim_od_find(dev.od, 0x2008, 0)->access, SIM_RO);
        EXPECT_EQ(sim_od_find(dev.od, 0x2009, 0)->cur.size(), 8u);
    }
}

TEST(SimEdsDevice, IdentityOptionOverridesTheFile) {
    SimEdsOptions opt;
    opt.has_identity = true;
    // The five identity fields land in 0x1000 and in 0x1018 sub 1 to 4, replacing the values from
    // the file.
    opt.identity = SimIdentity{0x191, 0xA, 0xB, 0xC, 0xD};
    SimDevice dev;
    std::string err;
    ASSERT_EQ(sim_eds_device_make(source_path("examples/sample_device.eds"), 5, opt, dev, err), 0) << err;
    EXPECT_EQ(sim_od_get_uint(dev.od, 0x1000, 0), 0x191u);
    EXPECT_EQ(sim_od_get_uint(dev.od, 0x1018, 1), 0xAu);
    EXPECT_EQ(sim_od_get_uint(dev.od, 0x1018, 4), 0xDu);
    EXPECT_EQ(sim_od_find(dev.od, 0x1008, 0), nullptr);  // no name given, none in the file
}

TEST(SimEdsDevice, FilesWithoutObjectsAreRefusedWithAReason) {
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {source_path("tests/kalvet/fixtures/does_not_exist.eds"), "File open error"},
        {source_path("tests/kalvet/fixtures/junk.dcf"), "no object in the file"},
    };
    for (const Case& c : cases) {
        SimDevice dev;
        std::string err;
        // Failure returns -1 and writes a reason into err that starts with the path.
        EXPECT_EQ(sim_eds_device_make(c.path, 5, SimEdsOptions{}, dev, err), -1);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(err.find(c.path), 0u) << err;
    }
}
