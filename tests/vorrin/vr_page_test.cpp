// Vorrin's page: the fresh page, the Find / Initialize switch, what a session restore puts
// into the channel rows, and the page keeping to the window it was opened in.
#include "vorrin_rig.h"

using namespace vrt;

namespace {

const char* const OPERATION_BUTTONS[] = {"read-all", "rate-write", "row0-write"};

}  // namespace

// The fresh page before any node is found: all four report rows are empty on the gray100
// background, no value has been read, every input and channel row is insensitive, and the page has
// put nothing on the bus.
TEST(VorrinPage, FreshPageShowsNoDataAndOnlyFindResetAndClearErrorsRespond) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(b.report(row), "") << row;
        EXPECT_EQ(b.report_colour(row), "gray100") << row;
    }
    EXPECT_EQ(b.image(IMAGE_FIND), "gtk-find");
    EXPECT_EQ(b.input(VREF), "N/D");
    EXPECT_EQ(b.input(VPP), "N/D");
    for (Input t : {TEMP1, TEMP2, TEMP3, TEMP4}) {
        EXPECT_EQ(b.input(t), "No data");
        EXPECT_FALSE(b.input_sensitive(t));
    }
    EXPECT_FALSE(b.input_sensitive(VREF));
    // Twelve channel rows, each without a value, showing the gtk-cdrom image and with both spin
    // buttons insensitive.
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(b.adc(row), "No data");
        EXPECT_EQ(b.image(row), "gtk-cdrom");
        EXPECT_FALSE(gtk_widget_is_sensitive(b.channel_spin(row)));
        EXPECT_FALSE(gtk_widget_is_sensitive(b.setpoint_spin(row)));
    }
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-cdrom");
    EXPECT_EQ(b.label("find"), VR_FIND);
    // Only these three buttons respond; the operation buttons and both TPDO buttons, still
    // labelled Enable, stay insensitive until a device is found.
    for (const char* live : {"find", "reset", "clear-errors"}) EXPECT_TRUE(b.sensitive(live)) << live;
    for (const char* off : OPERATION_BUTTONS) EXPECT_FALSE(b.sensitive(off)) << off;
    for (const char* tpdo : {"cia401-tpdo", "adc-tpdo"}) {
        EXPECT_EQ(b.label(tpdo), VR_ENABLE);
        EXPECT_FALSE(b.sensitive(tpdo));
    }
    EXPECT_FALSE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_FALSE(gtk_widget_is_sensitive(b.rate_spin()));
    // The node spin stays editable so that a node can be chosen before Find, while the NMT combo
    // is insensitive and shows its "NMT" placeholder.
    EXPECT_TRUE(gtk_widget_is_sensitive(b.node_spin()));
    EXPECT_EQ(th::combo_text(b.nmt_combo()), "NMT");
    EXPECT_TRUE(th::host().sent.empty());
}

// A first Reset turns the Find button into Initialize with a warning image, and a second turns it
// back; the switch is local to the page, so nothing is sent.
TEST(VorrinPage, ResetSwitchesFindToInitializeAndBack) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(b.click("reset"));
    EXPECT_EQ(b.image(IMAGE_FIND), "gtk-dialog-warning");
    EXPECT_TRUE(b.sensitive("find", VR_INITIALIZE));
    EXPECT_FALSE(b.sensitive("find", VR_FIND));
    ASSERT_TRUE(b.click("reset"));
    EXPECT_EQ(b.image(IMAGE_FIND), "gtk-find");
    EXPECT_TRUE(b.sensitive("find", VR_FIND));
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(VorrinPage, RestoredChannelNumbersShowInTheirRowsWithinTheSpinRange) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    // The restore mixes values in and out of range with an unparsable one; the node selection of
    // 300 ends at the spin's top of 127.
    b.p.restore({{"ps_nodesel", "300"},
                 {"HVDAC_number_01", "17"},
                 {"HVDAC_number_02", "0"},
                 {"HVDAC_number_03", "128"},
                 {"HVDAC_number_04", "129"},
                 {"HVDAC_number_05", "257"},
                 {"HVDAC_number_06", "-4"},
                 {"HVDAC_number_07", "junk"},
                 {"HVDAC_number_08", "64"},
                 {"HVDAC_number_09", "3"},
                 {"HVDAC_number_10", "127"},
                 {"HVDAC_number_11", "1000"},
                 {"HVDAC_number_12", "99999999999"}});
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.node_spin())), 127);
    // The spins keep to 1..128: 0, -4 and "junk" show as 1, while 129, 257, 1000 and 99999999999
    // show as 128.
    const int shown[12] = {17, 1, 128, 128, 128, 1, 1, 64, 3, 127, 128, 128};
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.channel_spin(row))), shown[row]) << row;
    // A restore does not count as a change on the page.
    for (int row = 0; row < 12; ++row) EXPECT_EQ(b.image(row), "gtk-cdrom");
    // Saving gives the node selection first, then the twelve channel keys in row order, 13 pairs
    // in all.
    const th::SessionPairs saved = b.p.save();
    ASSERT_EQ(saved.size(), 13u);
    EXPECT_EQ(saved[0], (std::pair<std::string, std::string>{"ps_nodesel", "127"}));
    // The saved numbers differ from the shown ones in rows 2, 6 and 7: "0", -4 and "junk" are kept
    // as "0" although the spins show 1.
    const char* kept[12] = {"17", "0", "128", "128", "128", "0", "0", "64", "3", "127", "128", "128"};
    for (int row = 0; row < 12; ++row) {
        char key[24];
        std::snprintf(key, sizeof key, "HVDAC_number_%02d", row + 1);
        EXPECT_EQ(saved[1 + row], (std::pair<std::string, std::string>{key, kept[row]})) << row;
    }
    // The restore asked the host for no autosave.
    EXPECT_EQ(th::host().autosave_requests, 0);
}

namespace {

// The page in a window as the host shows it: in a scrolled holder, the window opened at the
// size the page asks for with nothing scrolled.
struct HostWindow {
    // Both widgets are created in the member initialisers, before the constructor body places the
    // page in them.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* holder = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* page;

    // While the window is measured, the policy is NEVER so that the request covers the whole page
    // rather than the scrolled window's small minimum. AUTOMATIC is then restored so that any
    // later growth of the page would show as scrolling.
    explicit HostWindow(GtkWidget* p) : page(p) {
        gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(holder), page);
        gtk_container_add(GTK_CONTAINER(window), holder);
        gtk_widget_show_all(holder);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(holder), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
        GtkRequisition whole;
        gtk_widget_size_request(window, &whole);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(holder), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_window_set_default_size(GTK_WINDOW(window), whole.width, whole.height);
        gtk_widget_show(window);
    }
    // Removing the page from its parent, the viewport added by the constructor, keeps it alive
    // when the window is destroyed.
    ~HostWindow() {
        // The rig still holds the page and destroys it itself.
        gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(page)), page);
        gtk_widget_destroy(window);
    }

    // An adjustment scrolls when its range goes beyond the part that is visible.
    bool scrolls(GtkAdjustment* a) { return gtk_adjustment_get_upper(a) > gtk_adjustment_get_page_size(a); }
    // Nothing of the page is out of sight, and the report list shows all its rows.
    void expect_whole(VorrinRig& b, const char* when) {
        SCOPED_TRACE(when);
        b.run_for(4);  // a resize, if one was queued, and a redraw
        EXPECT_FALSE(scrolls(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(holder))));
        EXPECT_FALSE(scrolls(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(holder))));
        GtkRequisition asked;
        gtk_widget_size_request(page, &asked);
        // The page's current request must still fit its allocation, so a grown request shows up
        // even before the window has reacted to it.
        EXPECT_LE(asked.width, page->allocation.width);
        EXPECT_LE(asked.height, page->allocation.height);
        // The report list must show its fourth row (index 3) laid out, with a height above 0, and
        // ending within the height of its visible area.
        GtkWidget* list = b.w("report");
        EXPECT_FALSE(scrolls(gtk_tree_view_get_vadjustment(GTK_TREE_VIEW(list))));
        GdkRectangle last, shown;
        gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(list), &shown);
        GtkTreePath* row3 = gtk_tree_path_new_from_indices(3, -1);
        gtk_tree_view_get_background_area(GTK_TREE_VIEW(list), row3, nullptr, &last);
        gtk_tree_path_free(row3);
        EXPECT_GT(last.height, 0);
        EXPECT_LE(last.y + last.height, shown.height);
    }
};

}  // namespace

// After each step that can change widget sizes, the page is checked again for fitting its window.
TEST(VorrinPage, ThePageKeepsFittingItsWindowAndTheListShowsItsFourLines) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    HostWindow win(b.page);
    // A widget not yet allocated by GTK has a width of 1, so this waits for the first real
    // allocation.
    ASSERT_TRUE(b.run_until([&] { return win.holder->allocation.width > 1; }));
    win.expect_whole(b, "fresh page");
    // Find relabels the TPDO buttons and turns images to "read back"; an emergency fills
    // the device line; "Reset" relabels "Find".
    ASSERT_TRUE(b.find(1));
    ASSERT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    win.expect_whole(b, "after Find");
    // Disabling the CiA 401 TPDO is followed by the device's 0x0080 emergency, whose long text
    // fills the device line before the next check.
    ASSERT_TRUE(b.click("cia401-tpdo", VR_DISABLE));
    ASSERT_TRUE(b.wait_report(VR_ROW_DEVICE,
                              "Emergency code 0x0080 received;    Analog input global interrupt "
                              "disabled;    Error register 0x00"));
    ASSERT_TRUE(b.click("adc-tpdo", VR_ENABLE));
    win.expect_whole(b, "after an emergency and with both TPDO buttons relabelled");
    // Reset relabels Find to Initialize, and the page must still fit with that label.
    ASSERT_TRUE(b.click("reset"));
    win.expect_whole(b, "Initialize");
}
