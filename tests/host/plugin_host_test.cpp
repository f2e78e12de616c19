// Host runtime: loading a folder with broken files, life-cycle order, the load/release
// lock, coalesced autosave and frame delivery.
#include <gtest/gtest.h>
#include "fake_plugins.h"
#include "host_bus.h"
#include "log_pane.h"
#include "plugin_host.h"
#include "session_store.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

// Each test gets an empty temporary folder and session path; the test calls start() itself after
// putting its files in place.
class PluginHost : public ::testing::Test {
  protected:
    void SetUp() override {
        th::reset();
        th::host().save_key = ss_save_key;  // the host's session handle, as in quorvel
        log_history_clear();
        // Fake<0> and Fake<1> keep their calls, saves and frames in static members, which would
        // otherwise carry over between tests.
        Fake<0>::reset();
        Fake<1>::reset();
        ph_set_autosave_delay(10);
    }
    void TearDown() override {
        // Stopping releases whatever the test loaded; the pump then runs anything still queued.
        ph_stop();
        th::pump();
    }
    // Puts a built library into the plug-in folder under a new file name, the name the load
    // messages then report.
    void copy_in(const char* from, const std::string& as) { tmp.write(as, file_bytes(from)); }
    void start() { ph_start(tmp.dir, tmp.path("session.ini")); }
    // Runs the main loop until the pending autosave has happened (no wall-clock checks).
    void run_autosave() {
        while (ph_autosave_pending()) g_main_context_iteration(nullptr, TRUE);
    }
    TempDir tmp;
};

TEST_F(PluginHost, BrokenFilesAreReportedAndTheGoodPluginStillLoads) {
    copy_in(FAKE_GOOD_SO, "libfakeplug.so");
    copy_in(FAKE_OLD_SO, "libold.so");
    copy_in(NOT_PLUGIN_SO, "libnotplugin.so");
    // libzclone.so sorts after libfakeplug.so, so it is the second copy that gets refused.
    copy_in(FAKE_GOOD_SO, "libzclone.so");  // same plug-in name as libfakeplug.so
    tmp.write("libjunk.so", "this is not a library\n");
    tmp.write("README.txt", "ignored: not lib*.so\n");
    start();

    // Returns the number loaded: only libfakeplug.so of the five library files.
    EXPECT_EQ(ph_load_all(), 1);
    ASSERT_EQ(ph_plugins().size(), 1u);
    EXPECT_STREQ(ph_plugins()[0].name, "Fakeplug");
    EXPECT_TRUE(log_contains("Plug-in libold.so not loaded: plug-in version 0x200 is not supported"));
    EXPECT_TRUE(log_contains("Plug-in libnotplugin.so not loaded: not a quorvel plug-in (missing __qvpg_name,"));
    EXPECT_TRUE(log_contains("Plug-in libjunk.so not loaded: not a loadable library"));
    EXPECT_TRUE(log_contains("Plug-in libzclone.so not loaded: a plug-in named \"Fakeplug\" is already loaded"));
    // Files not named lib*.so are not even tried, so nothing about them is logged.
    EXPECT_FALSE(log_contains("README"));
}

TEST_F(PluginHost, FilesLoadInTheFixedOrderThenByName) {
    for (const char* n : {"libzeta.so", "liblumica.so", "libalpha.so", "libkalvet.so", "libmirsk.so", "notes.so"})
        tmp.write(n, "");
    // Names on the fixed list come first in that list's order and the rest follow by name;
    // notes.so lacks the lib prefix.
    EXPECT_EQ(pl_list_files(tmp.dir),
              (std::vector<std::string>{"libkalvet.so", "libmirsk.so", "liblumica.so", "libalpha.so", "libzeta.so"}));
}

TEST_F(PluginHost, LifeCycleRunsInitRestoreFramesSaveRelease) {
    copy_in(FAKE_GOOD_SO, "libfakeplug.so");
    // The Gone group belongs to no loaded plug-in.
    tmp.write("session.ini", "[Fakeplug]\nalpha=5\nbeta=x\n\n[Gone]\nk=1\n");
    start();
    ASSERT_EQ(ph_load_all(), 1);
    std::vector<CanMsg> frames = {th::frame(0x705, {0}), th::frame(0x185, {1, 2}), th::frame(0x80, {})};
    ph_deliver(frames.data(), 3);
    ph_deliver(frames.data(), 0);  // an empty batch is not handed on
    ASSERT_EQ(ph_save(), 0);
    ph_stop();
    // errors collects the lines the fake plug-in reports through the host: init, the restore calls
    // with each stored key, the batch of three frames, and release at stop.
    EXPECT_EQ(th::host().errors, (std::vector<std::string>{"init", "load 0", "load 1 alpha=5", "load 1 beta=x",
                                                           "load 2", "frames 3", "release"}));
    // The plug-in's group is replaced by what it saves, while the Gone group is written back
    // unchanged.
    EXPECT_EQ(tmp.read("session.ini"), "[Fakeplug]\nalpha=1\nbeta=two words\n\n[Gone]\nk=1\n");
}

TEST_F(PluginHost, LockRefusesReloadAndUnloadUntilReleased) {
    copy_in(FAKE_GOOD_SO, "libfakeplug.so");
    start();
    ASSERT_EQ(ph_load_all(), 1);
    // Kept to show below that the refused calls leave the same page in place.
    GtkWidget* page = ph_plugins()[0].page;

    // Disable may come several times before one enable: a flag, not a count.
    ph_set_locked(true);
    ph_set_locked(true);
    EXPECT_EQ(ph_reload(), -1);
    EXPECT_EQ(ph_unload(0), -1);
    EXPECT_TRUE(log_contains("Reload refused"));
    EXPECT_TRUE(log_contains("Unloading Fakeplug refused"));
    ASSERT_EQ(ph_plugins().size(), 1u);
    EXPECT_EQ(ph_plugins()[0].page, page);
    EXPECT_EQ(std::count(th::host().errors.begin(), th::host().errors.end(), "release"), 0);

    ph_set_locked(false);
    th::host().errors.clear();
    // A reload releases and starts the plug-in again; the values restored, alpha=1 and "two
    // words", are what it saves, so the reload saves before it releases.
    EXPECT_EQ(ph_reload(), 0);
    ASSERT_EQ(ph_plugins().size(), 1u);
    EXPECT_EQ(th::host().errors, (std::vector<std::string>{"release", "init", "load 0", "load 1 alpha=1",
                                                           "load 1 beta=two words", "load 2"}));
    EXPECT_EQ(ph_unload(0), 0);
    EXPECT_TRUE(ph_plugins().empty());
}

TEST_F(PluginHost, ManyAutosaveRequestsGiveOneSave) {
    start();
    ASSERT_EQ(ph_add(Fake<0>::make("Alpha")), 0);
    Fake<0>::to_save = {{"k", "1"}};
    // All 100 requests come before the delay runs out and collapse into one save.
    for (int i = 0; i < 100; ++i) ph_request_autosave();
    run_autosave();
    EXPECT_EQ(ph_saves_done(), 1);
    EXPECT_EQ(Fake<0>::saves, 1);
    EXPECT_EQ(tmp.read("session.ini"), "[Alpha]\nk=1\n");
    // Further main-loop turns show no second save was left scheduled.
    th::pump();
    EXPECT_EQ(ph_saves_done(), 1);

    // A later request is a new save.
    Fake<0>::to_save = {{"k", "2"}};
    ph_request_autosave();
    run_autosave();
    EXPECT_EQ(ph_saves_done(), 2);
    EXPECT_EQ(tmp.read("session.ini"), "[Alpha]\nk=2\n");
}

TEST_F(PluginHost, EachPluginGetsItsOwnCopyOfABatch) {
    start();
    ASSERT_EQ(ph_add(Fake<0>::make("Alpha")), 0);
    ASSERT_EQ(ph_add(Fake<1>::make("Beta")), 0);
    CanMsg odd = th::frame(0x1FFFF705, {0});
    // A length above 8 and a 29-bit ID make any change made by the first plug-in easy to spot.
    odd.len = 15;
    std::vector<CanMsg> batch = {odd, th::frame(0x185, {1})};
    ph_deliver(batch.data(), 2);
    ASSERT_EQ(Fake<1>::frames_seen.size(), 2u);
    EXPECT_EQ(Fake<1>::frames_seen[0].id, 0x1FFFF705u);  // not the first plug-in's rewrite
    EXPECT_EQ(Fake<1>::frames_seen[0].len, 15);
    // The caller's batch is untouched as well.
    EXPECT_EQ(batch[0].id, 0x1FFFF705u);
}

TEST_F(PluginHost, PluginWithoutPageIsReleasedAndDropped) {
    start();
    LoadedPlugin p = Fake<0>::make("Alpha");
    p.init = [] { return static_cast<GtkWidget*>(nullptr); };
    EXPECT_EQ(ph_add(p), -1);
    EXPECT_TRUE(ph_plugins().empty());
    // Release runs even though init gave no page, and nothing else is called.
    EXPECT_EQ(Fake<0>::calls, std::vector<std::string>{"release"});
    EXPECT_TRUE(log_contains("gave no page"));
}

TEST_F(PluginHost, RealLumicaLoadsFirstAndKeepsItsSession) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    std::string lumica = std::string(dir ? dir : "") + "/liblumica.so";
    // Skips where that plug-in was not built; QV_PLUGIN_DIR names the folder holding the built
    // plug-ins.
    if (!g_file_test(lumica.c_str(), G_FILE_TEST_EXISTS)) GTEST_SKIP() << "liblumica.so not built";
    copy_in(lumica.c_str(), "liblumica.so");
    // libaaa.so sorts before it by name, so its loading second shows the fixed order wins.
    copy_in(FAKE_GOOD_SO, "libaaa.so");
    tmp.write("session.ini", "[Lumica]\nlumi_page=3\n");
    start();
    ASSERT_EQ(ph_load_all(), 2);
    EXPECT_STREQ(ph_plugins()[0].name, "Lumica");
    EXPECT_STREQ(ph_plugins()[1].name, "Fakeplug");
    ASSERT_EQ(ph_save(), 0);
    // The plug-in's saved group still holds the value restored from the file.
    EXPECT_NE(tmp.read("session.ini").find("[Lumica]\nlumi_page=3\n"), std::string::npos);
}

TEST_F(PluginHost, RealPluginsSurviveFramesReloadAndUnload) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    if (!dir || pl_list_files(dir).size() < 6) GTEST_SKIP() << "the six plug-ins are not built";
    ph_start(dir, tmp.path("session.ini"));
    ASSERT_EQ(ph_load_all(), 6);
    std::vector<CanMsg> batch = {th::frame(0x705, {0x05}), th::frame(0x585, {0x80, 0, 0x10, 0, 0, 0, 2, 6}),
                                 th::frame(0x85, {0, 0x81, 0x11, 0, 0, 0, 0, 0})};
    // Two rounds of frames each followed by a reload catch state that does not survive release and
    // init.
    for (int round = 0; round < 2; ++round) {
        ph_deliver(batch.data(), static_cast<int>(batch.size()));
        th::pump();
        ASSERT_EQ(ph_reload(), 0);
        ASSERT_EQ(ph_plugins().size(), 6u);
    }
    // Unloads the third in load order; its group must still be in the file saved afterwards.
    ASSERT_EQ(ph_unload(2), 0);
    ph_deliver(batch.data(), static_cast<int>(batch.size()));
    th::pump();
    ASSERT_EQ(ph_save(), 0);
    std::string session = tmp.read("session.ini");
    for (const char* group : {"[Kalvet]", "[Tessaro]", "[Vorrin]", "[Mirsk]", "[Ostrel]", "[Lumica]"})
        EXPECT_NE(session.find(group), std::string::npos) << group;  // the unloaded one's too
}

// The periodic poll is far away here: the answer comes through the poll that the send
// itself schedules for the next idle moment, never from inside the send.
TEST_F(PluginHost, AnAnswerTheSimulatedBusHasReachesThePlugInsWithoutWaitingForThePoll) {
    start();
    ASSERT_EQ(ph_add(Fake<0>::make("Alpha")), 0);
    std::string err;
    // A simulated bus with one device of the generic kind at node 5.
    Bus* bus = bus_open("sim", "generic:5", host_bus_hooks(), &err);
    ASSERT_NE(bus, nullptr) << err;
    host_bus_start(bus, 60000, nullptr);
    host_bus_poll_once();  // power-on boot-up
    // Drops the boot-up so only the answer is counted.
    Fake<0>::frames_seen.clear();
    EXPECT_GT(host_bus_send(th::frame(0x605, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0})), 0);
    EXPECT_TRUE(Fake<0>::frames_seen.empty());
    th::pump(5);
    ASSERT_EQ(Fake<0>::frames_seen.size(), 1u);
    // The answer to the request sent to 0x605 comes back on 0x585.
    EXPECT_EQ(Fake<0>::frames_seen[0].id, 0x585u);
    EXPECT_EQ(Fake<0>::frames_seen[0].data[0], 0x43);
    host_bus_stop();
}

}  // namespace
