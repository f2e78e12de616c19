// Life cycle of the five CAN plug-ins in the test host: the page each init returns, the
// callback table and its frame filter, release and re-init, and two plug-ins loaded at
// once keeping their own copies of the library state.
#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <unistd.h>
#include "plugin_fixture.h"

namespace {

const char* const can_plugins[] = {"kalvet", "tessaro", "vorrin", "mirsk", "ostrel"};

struct CanPluginTest : ::testing::TestWithParam<const char*> {
    void SetUp() override { th::reset(); }
};

TEST_P(CanPluginTest, InitReturnsTheShownCommonPageFrame) {
    LoadedPlugin pl(GetParam());
    ASSERT_TRUE(pl.ok()) << pl.error();
    ASSERT_TRUE(GTK_IS_FRAME(pl.page));
    EXPECT_TRUE(gtk_widget_get_visible(pl.page));
    EXPECT_EQ(gtk_frame_get_label(GTK_FRAME(pl.page)), nullptr);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(pl.page)), 5u);
    GtkWidget* vbox = gtk_bin_get_child(GTK_BIN(pl.page));
    ASSERT_TRUE(GTK_IS_VBOX(vbox));
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(vbox)), 5);
    EXPECT_FALSE(gtk_box_get_homogeneous(GTK_BOX(vbox)));
    EXPECT_TRUE(gtk_widget_get_visible(vbox));
}

TEST_P(CanPluginTest, FramesHandlerSkipsRemoteAndExtendedAndNormalisesInPlace) {
    LoadedPlugin pl(GetParam());
    ASSERT_TRUE(pl.ok()) << pl.error();
    std::vector<CanMsg> frames = {
        th::frame(0x1705, {0x05}),               // kept: id masked to 0x705
        th::frame(0x705, {0x7F}),                // remote: skipped
        th::frame(0x12345585, {0x43, 0, 0x10}),  // 29-bit: skipped
        th::frame(0x2185, {1, 2, 3, 4, 5, 6, 7, 8}),
    };
    frames[0].len = 200;
    frames[1].flags = 0x0001;
    frames[1].len = 10;
    frames[2].flags = 0x0004;
    frames[2].len = 9;
    frames[3].flags = 0x0010;  // other flag bits do not matter
    std::vector<CanMsg> untouched = frames;

    for (int slot : {0, 2, 3}) pl.p.ops[slot](frames.data(), 4);
    EXPECT_EQ(0, memcmp(frames.data(), untouched.data(), sizeof(CanMsg) * 4));
    pl.p.ops[1](frames.data(), 0);
    pl.p.ops[1](frames.data(), -1);
    pl.p.ops[1](nullptr, 3);
    EXPECT_EQ(0, memcmp(frames.data(), untouched.data(), sizeof(CanMsg) * 4));

    pl.p.ops[1](frames.data(), 4);
    EXPECT_EQ(frames[0].id, 0x705u);
    EXPECT_EQ(frames[0].len, 8);
    EXPECT_EQ(frames[1].id, 0x705u);
    EXPECT_EQ(frames[1].len, 10);
    EXPECT_EQ(frames[2].id, 0x12345585u);
    EXPECT_EQ(frames[2].len, 9);
    EXPECT_EQ(frames[3].id, 0x185u);
    th::pump();
    EXPECT_TRUE(th::host().sent.empty());
}

TEST_P(CanPluginTest, UnusedSlotsShareOneEmptyFunction) {
    LoadedPlugin pl(GetParam());
    ASSERT_TRUE(pl.ok()) << pl.error();
    EXPECT_EQ(pl.p.ops[0], pl.p.ops[2]);
    EXPECT_EQ(pl.p.ops[0], pl.p.ops[3]);
    EXPECT_NE(pl.p.ops[0], pl.p.ops[1]);
}

TEST_P(CanPluginTest, ReleaseThenInitAgainGivesAFreshWorkingPlugin) {
    th::Plugin p = th::load_plugin(GetParam());
    ASSERT_NE(p.handle, nullptr) << p.error;
    for (int round = 0; round < 3; ++round) {
        GtkWidget* page = p.init();
        ASSERT_NE(page, nullptr);
        th::pump();
        p.release();
        th::destroy_page(page);
        th::pump();
    }
    th::unload_plugin(p);
    // The tick went with the release: nothing of the unloaded library runs any more.
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(th::host().sent.empty());
}

INSTANTIATE_TEST_SUITE_P(FiveCanPlugins, CanPluginTest, ::testing::ValuesIn(can_plugins),
                         [](const auto& info) { return std::string(info.param); });

// A second copy of one library under another file name: with local binding and hidden
// symbols it gets its own CANopen library state.
struct LibraryCopy {
    std::string dir;
    explicit LibraryCopy(const std::string& lib, const std::string& copy_name) {
        const char* plugin_dir = getenv("QV_PLUGIN_DIR");
        char tmpl[] = "/tmp/qv-plugin-copy-XXXXXX";
        dir = mkdtemp(tmpl);
        std::ifstream in(std::string(plugin_dir ? plugin_dir : ".") + "/lib" + lib + ".so", std::ios::binary);
        std::ofstream out(dir + "/lib" + copy_name + ".so", std::ios::binary);
        out << in.rdbuf();
        path = dir + "/lib" + copy_name + ".so";
    }
    ~LibraryCopy() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    std::string path;
};

struct ScopedPluginDir {
    std::string old;
    explicit ScopedPluginDir(const std::string& dir) {
        old = getenv("QV_PLUGIN_DIR") ? getenv("QV_PLUGIN_DIR") : "";
        setenv("QV_PLUGIN_DIR", dir.c_str(), 1);
    }
    ~ScopedPluginDir() { setenv("QV_PLUGIN_DIR", old.c_str(), 1); }
};

TEST(TwoPluginsInOneProcess, TwoKalvetCopiesKeepTheirOwnLibraryTimeout) {
    th::reset();
    LibraryCopy copy("kalvet", "kalvet_second");
    LoadedPlugin first("kalvet");
    ASSERT_TRUE(first.ok()) << first.error();
    std::unique_ptr<LoadedPlugin> second;
    {
        ScopedPluginDir in_copy(copy.dir);
        second = std::make_unique<LoadedPlugin>("kalvet_second");
    }
    ASSERT_TRUE(second->ok()) << second->error();
    ASSERT_NE(reinterpret_cast<void*>(first.p.ops), reinterpret_cast<void*>(second->p.ops));

    // co_sdo_timeout_ms is a library global; each copy must have its own.
    first.p.restore({{"kalv_sdo_timeout", "1000"}});
    second->p.restore({{"kalv_sdo_timeout", "2500"}});
    EXPECT_EQ(first.p.save()[0].second, "1000");
    EXPECT_EQ(second->p.save()[0].second, "2500");

    // Releasing one stops only its own tick; the other keeps working and releases cleanly.
    first.close();
    th::pump();
    second->p.restore({{"kalv_sdo_timeout", "700"}});
    EXPECT_EQ(second->p.save()[0].second, "700");
    second->close();
}

TEST(TwoPluginsInOneProcess, MirskAndOstrelBothRunTheOlderLibraryBuildSideBySide) {
    th::reset();
    LoadedPlugin mirsk("mirsk");
    LoadedPlugin ostrel("ostrel");
    ASSERT_TRUE(mirsk.ok()) << mirsk.error();
    ASSERT_TRUE(ostrel.ok()) << ostrel.error();
    mirsk.p.restore({{"HVPS_nodeidmin", "10"}, {"HVPS_calibr_set_voltage", "5"}});
    ostrel.p.restore({{"HVPS_calibr_set_voltage", "1500000"}, {"HVPS_nodeidmin", "3"}});
    EXPECT_EQ(mirsk.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "10"}, {"HVPS_nodeidmax", "127"}}));
    EXPECT_EQ(ostrel.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "1500000"}}));
    mirsk.close();
    th::pump();
    EXPECT_EQ(ostrel.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "1500000"}}));
}

}  // namespace
