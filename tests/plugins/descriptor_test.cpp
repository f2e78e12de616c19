// The descriptor of all six plug-ins as the host reads it: texts, version bytes, the
// exact set of exported symbols, and the callback table.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <gtest/gtest.h>
#include "test_host.h"

namespace {

// lib is the library's base name (lib<lib>.so on disk); name and description are the exact texts
// the plug-in must export.
struct Descriptor {
    const char* lib;
    const char* name;
    const char* description;
};

// One entry per plug-in, and the texts must match byte for byte, including their newlines and the
// last entry's trailing newline.
const Descriptor descriptors[] = {
    {"kalvet", "Kalvet", "Kalvet, DCF based, v. 1.2.0-10\nProject code 1003h\nCANopen library v. 2.3"},
    {"tessaro", "Tessaro", "Tessaro v. 1.9.0-3\nProject code 1002h\nCANopen library v. 2.3"},
    {"vorrin", "Vorrin", "Vorrin toolkit v. 1.0.0-1\nProject code 0091h"},
    {"mirsk", "Mirsk", "Mirsk toolkit v. 1.1.0-2\nProject code 0051h\nCANopen library v. 2.3"},
    {"ostrel", "Ostrel", "Ostrel toolkit v. 1.0.0-3\nProject code 0051h\nCANopen library v. 2.3"},
    {"lumica", "Lumica", "Lumica v. 1.1.0-2\n"},
};

// When gtest prints a parameter, it shows only the library name instead of the struct's raw bytes.
void PrintTo(const Descriptor& d, std::ostream* os) { *os << d.lib; }

struct DescriptorTest : ::testing::TestWithParam<Descriptor> {};

TEST_P(DescriptorTest, TextsAndVersionAreWhatTheHostShows) {
    const Descriptor& d = GetParam();
    th::Plugin p = th::load_plugin(d.lib);
    ASSERT_NE(p.handle, nullptr) << p.error;
    ASSERT_NE(p.name, nullptr);
    ASSERT_NE(p.author, nullptr);
    ASSERT_NE(p.description, nullptr);
    ASSERT_NE(p.version, nullptr);
    EXPECT_STREQ(p.name, d.name);
    EXPECT_STREQ(p.description, d.description);
    EXPECT_STREQ(p.author, "quorvel plug-in team");
    // The four version bytes every plug-in must export, compared as raw memory.
    const unsigned char bytes[4] = {0x00, 0x03, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(p.version, bytes, 4), 0);
    // All four ops slots and all four lifetime and session callbacks must be set.
    for (int slot = 0; slot < 4; ++slot) EXPECT_NE(p.ops[slot], nullptr) << slot;
    EXPECT_NE(p.init, nullptr);
    EXPECT_NE(p.release, nullptr);
    EXPECT_NE(p.load_session, nullptr);
    EXPECT_NE(p.save_session, nullptr);
    th::unload_plugin(p);
}

TEST_P(DescriptorTest, ExportsExactlyTheNinePluginSymbols) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    // nm's errors are merged into its output, so a missing library shows up as an unparsable line.
    // --defined-only keeps out undefined imports, which have no address column.
    std::string cmd = std::string("nm -D --defined-only '") + (dir ? dir : ".") + "/lib" + GetParam().lib + ".so' 2>&1";
    FILE* nm = popen(cmd.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        char addr[64], type[8], sym[400];
        // Each defined-symbol line has an address, a type and a name, and any other line fails the
        // test and is printed.
        if (sscanf(line, "%63s %7s %399s", addr, type, sym) == 3)
            exported.insert(sym);
        else
            ADD_FAILURE() << line;
    }
    // A non-zero exit status from nm fails the test too.
    EXPECT_EQ(pclose(nm), 0);
    const std::set<std::string> nine = {"__qvpg_name",    "__qvpg_author",     "__qvpg_description",
                                        "__qvpg_version", "qvp_ops",           "qvpg_init",
                                        "qvpg_release",   "qvpg_load_session", "qvpg_save_session"};
    // Set equality, so an extra export fails just as a missing one does.
    EXPECT_EQ(exported, nine);
}

// Tests are named by the plug-in's display name, for example
// AllSix/DescriptorTest.TextsAndVersionAreWhatTheHostShows/Ostrel.
INSTANTIATE_TEST_SUITE_P(AllSix, DescriptorTest, ::testing::ValuesIn(descriptors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
