// The bus monitor in the main window: the trace lists every frame received and sent with
// its decoding, follows the newest frame until the user scrolls up, does no list work while
// hidden, freezes while paused, filters live (a bad rule changes nothing), clears; the
// status line counts the last second's frames and names the busy plug-in; the node overview
// lists the nodes heard. The monitor's clock is the test's: time is set, never waited for.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include "bus.h"
#include "bus_test_util.h"
#include "host_bus.h"
#include "log_pane.h"
#include "main_window.h"
#include "monitor.h"
#include "plugin_host.h"
#include "plugin_loader.h"
#include "temp_dir.h"
#include "test_host.h"
#include "trace_model.h"
#include "widget_find.h"

namespace {

// Microseconds in one second; the capture times below count in microseconds too, as "5 and 4 ms"
// for g_now - 5000 and g_now - 4000 shows.
constexpr int64_t SECOND_US = 1000000;
// The only time the monitor sees once mon_set_clock(test_clock) is in place; tests move it forward
// by hand, so trace times, rates and node ages come out as exact numbers.
int64_t g_now = 0;
// Handed to mon_set_clock as a plain function pointer, which is why the time lives in a global
// rather than in the fixture.
int64_t test_clock() { return g_now; }

// Each test starts from a reset host, a cleared log, a fresh monitor and a shown main window with
// the trace pane opened, so no state carries over between tests.
class Monitor : public ::testing::Test {
  protected:
    void SetUp() override {
        th::reset();
        log_history_clear();
        // Every test starts at the same whole second; the first test's row at 250.000 after a
        // quarter second shows that trace times count from here.
        g_now = 1700000000 * SECOND_US;
        mon_set_clock(test_clock);
        // 500000 is the bit rate the status line names as 500 kbit/s, and 1000 the ring size: the
        // hidden-trace and ring tests expect the buffer to stop at 1000 frames.
        mon_init(500000, 1000);
        win = mw_create("none");
        // A fixed window size gives the tree view a fixed height, which the follow test's
        // visible-range checks rely on.
        gtk_window_set_default_size(GTK_WINDOW(win), 1000, 700);
        gtk_widget_show_all(win);
        // The plug-in host runs on the empty temporary folder, so no plug-in loads unless a test
        // adds one.
        ph_start(tmp.dir, tmp.path("session.ini"));
        std::string err;
        // A bus of kind "none", opened with the host's hooks, carries the frames tests push in
        // with host_bus_deliver and accepts host_bus_send.
        host_bus_start(bus_open("none", "", host_bus_hooks(), &err), 5, nullptr);
        view = mon_trace_view();
        th::press_key(win, GDK_F9);  // the trace, hidden at first
        th::pump();
    }
    // Takes things down in the opposite order to SetUp; the empty PluginHostView and the null
    // clock leave nothing pointing at this test's window or clock.
    void TearDown() override {
        host_bus_stop();
        ph_stop();
        gtk_widget_destroy(win);
        ph_set_view(PluginHostView{});
        mon_set_clock(nullptr);
        th::pump();
    }
    // A capture list, when given, must hold at least one time per frame, since only its data
    // pointer is passed; with none, the monitor has only the arrival time.
    static void receive(std::vector<CanMsg> frames, const std::vector<int64_t>& capture = {}) {
        host_bus_deliver(frames.data(), static_cast<int>(frames.size()), capture.empty() ? nullptr : capture.data());
    }
    // The list as shown: time, direction, CAN-ID, length, data, service, node, meaning.
    std::vector<std::vector<std::string>> rows() {
        // tree_rows reads every model column; resizing to TRACE_COL_BACKGROUND cuts the background
        // colour and any later columns, leaving the eight shown ones.
        std::vector<std::vector<std::string>> out = th::tree_rows(view);
        for (auto& r : out) r.resize(TRACE_COL_BACKGROUND);
        return out;
    }
    // Counts top-level rows of the model the view shows, so frames held back by a pause or a
    // hidden pane do not count even though the buffer has them.
    int row_count() { return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr); }
    // The last row the view shows, once it has drawn (-1: none).
    int last_visible_row() {
        GtkTreePath *a = nullptr, *b = nullptr;
        // Fails before the view has drawn or while it has no rows; b is then not to be read.
        if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(view), &a, &b)) return -1;
        const int last = gtk_tree_path_get_indices(b)[0];
        gtk_tree_path_free(a);
        gtk_tree_path_free(b);
        return last;
    }
    // IDs run 0x701 to 0x764 and repeat every 100 frames, each with the one data byte 0x05; frame
    // 450 therefore carries the same ID as frame 50.
    static std::vector<CanMsg> heartbeats(int n) {
        std::vector<CanMsg> out;
        for (int i = 0; i < n; ++i) out.push_back(th::frame(0x701 + i % 100, {0x05}));
        return out;
    }
    void scroll_wheel(GdkScrollDirection dir, int times) {
        for (int i = 0; i < times; ++i) {
            GdkEvent* e = gdk_event_new(GDK_SCROLL);
            // The extra reference is needed because gdk_event_free drops one on the event's
            // window.
            e->scroll.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view))));
            e->scroll.direction = dir;
            e->scroll.send_event = TRUE;
            // Dispatches the event straight to the view; the pump after all steps lets the view
            // scroll and the monitor notice the new position.
            gtk_main_do_event(e);
            gdk_event_free(e);
        }
        th::pump();
    }
    TempDir tmp;
    GtkWidget* win = nullptr;
    GtkWidget* view = nullptr;
};

TEST_F(Monitor, EveryFrameReceivedAndSentIsListedWithItsDecoding) {
    // A quarter second after the start, which the first row shows as 250.000.
    g_now += SECOND_US / 4;
    receive({th::frame(0x705, {0x00})});
    g_now += SECOND_US / 4;
    // Captured by the bus 5 and 4 ms before they arrived together: 1 ms apart.
    receive({th::frame(0x585, {0x80, 0x18, 0x10, 0x01, 0x00, 0x00, 0x02, 0x06}),
             th::frame(0x085, {0x30, 0x81, 0x11, 0, 0, 0, 0, 0})},
            {g_now - 5000, g_now - 4000});
    // The batch above shows how capture times are used: its last frame takes the arrival time
    // 500.000 and the other keeps its 1 ms lead, giving 499.000 rather than the raw 495 and 496
    // ms.
    CanMsg nmt = th::frame(0x000, {0x81, 0x05});
    // On the "none" bus a send reports one frame taken and is listed as Tx at the current time.
    EXPECT_EQ(host_bus_send(nmt), 1);
    CanMsg ext = th::frame(0x18FF0005, {0xDE, 0xAD});
    // The extended flag makes the ID print with eight digits and "ext", and leaves service, node
    // and meaning empty, as the last expected row shows.
    ext.flags = CAN_FLAG_EXTENDED;
    receive({ext});
    // Forces the batched list update now instead of waiting for the main loop.
    mon_refresh();
    const std::vector<std::vector<std::string>> want = {
        {"250.000", "Rx", "705", "1", "00", "Boot-up", "5", ""},
        {"499.000", "Rx", "585", "8", "80 18 10 01 00 00 02 06", "SDO response", "5",
         "Abort 1018:01, 0x06020000 Object does not exist in the object dictionary"},
        {"500.000", "Rx", "085", "8", "30 81 11 00 00 00 00 00", "EMCY", "5",
         "0x8130 Life guard error or heartbeat error, error register 0x11"},
        {"500.000", "Tx", "000", "2", "81 05", "NMT", "5", "Reset node, node 5"},
        {"500.000", "Rx", "18FF0005 ext", "2", "DE AD", "", "", ""},
    };
    EXPECT_EQ(rows(), want);
    // Rows that need attention are coloured: the abort and the emergency.
    std::vector<std::string> colours;
    for (const auto& r : th::tree_rows(view)) colours.push_back(r[TRACE_COL_BACKGROUND]);
    // "<null>" is a row with no background colour set.
    EXPECT_EQ(colours, (std::vector<std::string>{"<null>", "Orange", "Yellow", "<null>", "<null>"}));
    EXPECT_EQ(th::label_text(th::named(win, "trace-count")), "5 frames in the buffer, 5 shown");
}

TEST_F(Monitor, TheListIsUpdatedForManyFramesAtOnceNotForEachFrame) {
    for (const CanMsg& m : heartbeats(200)) receive({m});  // 200 deliveries, no main loop between
    // Nothing runs the main loop between deliveries, so a list updated per frame would already
    // show rows here.
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(mon_buffer().count, 200u);
    ASSERT_TRUE(pump_until([&] { return row_count() == 200; }));  // the next update brings all
}

TEST_F(Monitor, FollowsTheNewestFrameUntilTheUserScrollsUp) {
    receive(heartbeats(300));
    // Row 299 is the 300th frame, the newest.
    ASSERT_TRUE(pump_until([&] { return last_visible_row() == 299; }));
    EXPECT_TRUE(mon_following());

    scroll_wheel(GDK_SCROLL_UP, 5);
    ASSERT_TRUE(pump_until([] { return !mon_following(); }));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(th::named(win, "trace-follow"))));
    // Remembered so the 100 frames that follow can be shown not to move the view.
    const int last = last_visible_row();
    EXPECT_LT(last, 299);
    receive(heartbeats(100));
    ASSERT_TRUE(pump_until([&] { return row_count() == 400; }));
    // One more pump gives any pending scroll its chance before the position is checked.
    th::pump();
    EXPECT_EQ(last_visible_row(), last);  // the user's place stays

    // Scrolled back to the end, it follows again.
    scroll_wheel(GDK_SCROLL_DOWN, 200);
    ASSERT_TRUE(pump_until([] { return mon_following(); }));
    receive(heartbeats(50));
    // 300 + 100 + 50 rows: the newest is index 449.
    ASSERT_TRUE(pump_until([&] { return last_visible_row() == 449; }));

    // The check box does the same as scrolling.
    th::set_toggle(th::named(win, "trace-follow"), false);
    receive(heartbeats(10));
    ASSERT_TRUE(pump_until([&] { return row_count() == 460; }));
    th::pump();
    // With following off, ten more frames make 460 rows while the view stays on row 449.
    EXPECT_EQ(last_visible_row(), 449);
    th::set_toggle(th::named(win, "trace-follow"), true);
    // Turning it back on jumps to the newest row, 459, without another frame.
    ASSERT_TRUE(pump_until([&] { return last_visible_row() == 459; }));
}

TEST_F(Monitor, AHiddenTraceTakesFramesWithoutListWorkAndShowsThemWhenShown) {
    receive(heartbeats(10));
    mon_refresh();
    ASSERT_EQ(row_count(), 10);
    // The same key that opened the pane in SetUp hides it now.
    th::press_key(win, GDK_F9);
    EXPECT_FALSE(mon_shown());
    EXPECT_FALSE(gtk_widget_get_visible(th::named(win, "monitor-pane")));
    int signals = 0;
    GtkTreeModel* model = mon_trace_model();
    // Each inserted or deleted row would add one, so a zero proves the hidden trace leaves its
    // model alone; the unary plus turns the lambda into a plain function pointer for G_CALLBACK,
    // and the swapped connect passes &signals as its argument.
    const gulong inserted =
        g_signal_connect_swapped(model, "row-inserted", G_CALLBACK(+[](int* n) { ++*n; }), &signals);
    const gulong deleted = g_signal_connect_swapped(model, "row-deleted", G_CALLBACK(+[](int* n) { ++*n; }), &signals);
    receive(heartbeats(2000));  // more than the ring holds
    mon_refresh();
    th::pump();
    EXPECT_EQ(signals, 0);
    // Of 2010 frames only the newest 1000 stay in the ring.
    EXPECT_EQ(mon_buffer().count, 1000u);
    th::press_key(win, GDK_F9);
    EXPECT_TRUE(mon_shown());
    // Showing the pane brings the full ring into the list at once.
    EXPECT_EQ(row_count(), 1000);
    EXPECT_EQ(signals, 0);  // shown anew, not row by row
    // The handlers point at a local counter, so they are removed before it goes out of scope.
    g_signal_handler_disconnect(model, inserted);
    g_signal_handler_disconnect(model, deleted);
}

TEST_F(Monitor, TheRingsOldestFramesLeaveTheListToo) {
    // 900 heartbeats take frames 0 to 899, so the single 0x185 frame below is frame 900; once the
    // first 100 leave, its row is 900 − 100 = 800.
    receive(heartbeats(900));
    mon_refresh();
    receive({th::frame(0x185, {0x01})});
    receive(heartbeats(199));  // 1100 in all: the first 100 are gone
    mon_refresh();
    ASSERT_EQ(row_count(), 1000);
    EXPECT_EQ(rows()[800][2], "185");  // serial 900 of 100..1099
    EXPECT_EQ(mon_buffer().count, 1000u);
}

TEST_F(Monitor, PausedTheListStaysWhileFramesGoOnIntoTheBuffer) {
    receive(heartbeats(10));
    mon_refresh();
    // The pause button toggles: the second click below resumes.
    th::click(th::named(win, "trace-pause"));
    EXPECT_TRUE(mon_paused());
    receive(heartbeats(20));
    mon_refresh();
    th::pump();
    EXPECT_EQ(row_count(), 10);
    EXPECT_EQ(mon_buffer().count, 30u);
    EXPECT_EQ(th::label_text(th::named(win, "trace-count")), "30 frames in the buffer, 10 shown (paused)");
    std::string why;
    size_t saved = 0;
    // With true, mon_save writes only the ten listed rows; with false, the whole buffer; saved
    // reports how many frames were written.
    ASSERT_TRUE(mon_save(tmp.path("shown.log"), true, &why, &saved)) << why;
    EXPECT_EQ(saved, 10u);
    ASSERT_TRUE(mon_save(tmp.path("all.log"), false, &why, &saved)) << why;
    EXPECT_EQ(saved, 30u);
    // A saved line has the time stamp in parentheses, then the bus name and the frame as ID#data.
    EXPECT_NE(tmp.read("shown.log").find(") none 701#05\n"), std::string::npos) << tmp.read("shown.log");

    th::click(th::named(win, "trace-pause"));
    EXPECT_FALSE(mon_paused());
    // Resuming fills the list at once: no mon_refresh comes before this check.
    EXPECT_EQ(row_count(), 30);
}

TEST_F(Monitor, FiltersApplyToTheListAndToNewFramesAndABadRuleChangesNothing) {
    const std::vector<CanMsg> bus = {
        th::frame(0x705, {0x7F}),
        th::frame(0x605, {0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0}),
        th::frame(0x585, {0x80, 0x18, 0x10, 0x01, 0, 0, 0x02, 0x06}),
        th::frame(0x586, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0, 0}),
        th::frame(0x186, {0x01}),
    };
    receive(bus);
    mon_refresh();
    ASSERT_EQ(row_count(), 5);
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& r : rows()) out.push_back(r[2]);
        return out;
    };
    ASSERT_TRUE(th::select_combo(th::named(win, "trace-service"), "SDO"));
    mon_refresh();
    // The SDO service keeps 0x605, 0x585 and 0x586 and drops 0x705 and 0x186.
    EXPECT_EQ(ids(), (std::vector<std::string>{"605", "585", "586"}));
    th::set_entry(th::named(win, "trace-ids"), "580-5FF");
    mon_refresh();
    // The ID range and the service apply together: 0x605 lies outside 580-5FF.
    EXPECT_EQ(ids(), (std::vector<std::string>{"585", "586"}));

    th::set_entry(th::named(win, "trace-ids"), "5FF-580");
    mon_refresh();
    EXPECT_EQ(th::label_text(th::named(win, "trace-filter-error")),
              "bad CAN-ID rule \"5FF-580\": the range ends before it starts");
    // The rule's error is shown under the fields while the list keeps the last good filter.
    EXPECT_EQ(ids(), (std::vector<std::string>{"585", "586"}));  // as before
    th::set_entry(th::named(win, "trace-ids"), "580-5FF");
    th::set_entry(th::named(win, "trace-search"), "ABORT");
    mon_refresh();
    // The error line clears as soon as every rule is valid again.
    EXPECT_EQ(th::label_text(th::named(win, "trace-filter-error")), "");
    // The search, written in capitals, still matches the abort's "Abort" text and drops 0x586.
    EXPECT_EQ(ids(), (std::vector<std::string>{"585"}));

    // New frames pass the same filter as they arrive.
    receive({th::frame(0x587, {0x80, 0x00, 0x20, 0x00, 0x00, 0x00, 0x09, 0x06}), th::frame(0x587, {0x60, 0, 0x20, 0})});
    mon_refresh();
    // Only the first 0x587 frame, an abort, passes; the second does not match the search.
    EXPECT_EQ(ids(), (std::vector<std::string>{"585", "587"}));
    th::set_entry(th::named(win, "trace-node"), "7");
    mon_refresh();
    // The node comes from the ID, 0x587 giving 7, so 0x585 drops out.
    EXPECT_EQ(ids(), (std::vector<std::string>{"587"}));

    th::click(th::named(win, "trace-clear"));
    // Clear empties the buffer as well as the list.
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(mon_buffer().count, 0u);
}

TEST_F(Monitor, StatusLineCountsTheLastSecondAndNamesTheBusyPlugin) {
    auto status = [&] { return th::label_text(th::named(win, "status-line")); };
    g_now += SECOND_US;
    mon_refresh();  // a second without frames
    // A whole second with no frames reads as zero in both directions.
    EXPECT_EQ(status(), "Rx 0 frames/s   Tx 0 frames/s   Bus load 0.0 % of 500 kbit/s");
    std::vector<CanMsg> pdos(100, th::frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8}));
    receive(pdos);
    for (int i = 0; i < 4; ++i) host_bus_send(th::frame(0x601, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}));
    g_now += SECOND_US;
    // 104 × 135 = 14040 bits against 500000 bits is 2.808 %, shown with one decimal as 2.8.
    mon_refresh();
    // 100 × 135 + 4 × 135 bits in one second of 500 kbit/s.
    EXPECT_EQ(status(), "Rx 100 frames/s   Tx 4 frames/s   Bus load 2.8 % of 500 kbit/s");

    // A plug-in library takes the load/release lock: it is named, with the time it holds it.
    LoadedPlugin fake;
    std::string why;
    ASSERT_EQ(pl_open(FAKE_GOOD_SO, &fake, &why), 0) << why;
    ASSERT_EQ(ph_add(fake), 0);
    // The second argument is a code address; the status line names the plug-in whose library holds
    // it, found here through the loaded plug-in's release function.
    ph_set_locked(true, reinterpret_cast<const void*>(ph_plugins()[0].release));
    g_now += SECOND_US;
    mon_refresh();
    EXPECT_EQ(status(), "Rx 0 frames/s   Tx 0 frames/s   Bus load 0.0 % of 500 kbit/s   Fakeplug busy for 0 s");
    ph_set_locked(false);
    // Code outside every plug-in library is no plug-in to name.
    ph_set_locked(true, reinterpret_cast<const void*>(&test_clock));
    mon_refresh();
    // An address outside every plug-in library still shows as busy, under a generic name.
    EXPECT_NE(status().find("   A plug-in busy for 0 s"), std::string::npos) << status();
    ph_set_locked(false);
    mon_refresh();
    EXPECT_EQ(status().find("busy"), std::string::npos) << status();
}

TEST_F(Monitor, NodeOverviewListsTheNodesHeardWithStateEmergencyAndAge) {
    receive({th::frame(0x705, {0x00}), th::frame(0x085, {0x30, 0x81, 0x11, 0, 0, 0, 0, 0})});
    g_now += 2 * SECOND_US;
    // Two seconds later node 5 sends 0x705 with 0x05, listed as Operational, and node 1 is heard
    // through 0x181.
    receive({th::frame(0x705, {0x05}), th::frame(0x001 + 0x180, {0x01})});
    g_now += SECOND_US / 2;
    // Both nodes were last heard half a second before this refresh, so both show 0.5 s ago; node 5
    // keeps its emergency from 2.5 s before.
    mon_refresh();
    const auto nodes = th::tree_rows(th::named(win, "node-view"));
    EXPECT_EQ(
        nodes,
        (std::vector<std::vector<std::string>>{
            {"1", "", "", "0.5 s ago"},
            {"5", "Operational", "0x8130 Life guard error or heartbeat error, error register 0x11", "0.5 s ago"}}));
    // The trace's clear leaves the nodes.
    mon_clear();
    mon_refresh();
    // Both nodes survive mon_clear.
    EXPECT_EQ(th::tree_rows(th::named(win, "node-view")).size(), 2u);
}

}  // namespace
