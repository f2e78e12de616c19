// Kalvet's page as built by qvpg_init, and its two session settings.
#include "kalvet_rig.h"

using namespace kvt;

namespace {

void expect_range(GtkWidget* spin, double lo, double hi, double step, double value) {
    double a = 0, b = 0, s = 0, page = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &a, &b);
    gtk_spin_button_get_increments(GTK_SPIN_BUTTON(spin), &s, &page);
    EXPECT_EQ(a, lo);
    EXPECT_EQ(b, hi);
    EXPECT_EQ(s, step);
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)), value);
}

}  // namespace

TEST(KalvetPage, FreshPageShowsEmptyTableFourEmptyRowsAndOnlyLoadAndNodeEnabled) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    for (const char* on : {"load", "device-node"}) EXPECT_TRUE(b.sensitive(on)) << on;
    for (const char* off : {"read", "check", "write"}) EXPECT_FALSE(b.sensitive(off)) << off;
    for (const char* part : {"all", "comm", "app", "manuf"}) {
        EXPECT_FALSE(b.sensitive(std::string("store-") + part)) << part;
        EXPECT_FALSE(b.sensitive(std::string("restore-") + part)) << part;
        EXPECT_EQ(th::widget_text(b.w(std::string("store-") + part)), "Store");
        EXPECT_EQ(th::widget_text(b.w(std::string("restore-") + part)), "RE-store");
    }
    EXPECT_EQ(th::find_button(b.page, "Store", 4), nullptr);  // exactly four of each

    expect_range(b.w("timeout"), 500, 10000, 100, 600);
    expect_range(b.w("node"), 1, 127, 1, 1);
    expect_range(b.w("manuf"), 4, 127, 1, 4);
    for (const char* s : {"timeout", "node", "manuf"}) EXPECT_TRUE(gtk_widget_is_sensitive(b.w(s))) << s;
    for (const char* l : {"     SDO transaction timeout", "ms", "          All", "        Communication",
                          "        Application", "        Manufacturer, subind"})
        EXPECT_NE(th::find_label(b.page, l), nullptr) << l;

    GtkWidget* table = b.table_view();
    EXPECT_EQ(gtk_tree_model_get_n_columns(gtk_tree_view_get_model(GTK_TREE_VIEW(table))), 14);
    EXPECT_EQ(th::column_titles(table),
              (std::vector<std::string>{"Num", "Index", "Sub", "Parameter name", "Denotation", "Data type",
                                        "Read value", "Parameter value", "Transaction", "Radix", "H/D", ""}));
    EXPECT_TRUE(b.table().empty());
    GtkWidget* status = b.status_view();
    EXPECT_EQ(th::column_titles(status), std::vector<std::string>{"CANopen Device"});
    // The table above the status list, in one paned.
    GtkWidget* paned = gtk_widget_get_ancestor(table, GTK_TYPE_VPANED);
    ASSERT_NE(paned, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(table, gtk_paned_get_child1(GTK_PANED(paned))));
    EXPECT_TRUE(gtk_widget_is_ancestor(status, gtk_paned_get_child2(GTK_PANED(paned))));
    b.run_for(10);
    for (int r : {KV_ROW_NODE, KV_ROW_RESULT, KV_ROW_DCF, KV_ROW_DEVICE}) {
        EXPECT_EQ(b.status(r), "");
        EXPECT_EQ(b.status_colour(r), "gray100");
    }
    EXPECT_EQ(b.status(KV_ROW_DEVICE + 1), "<no row>");

    // Nothing reacts but the two enabled buttons: no frame leaves the plug-in.
    EXPECT_FALSE(b.click("read"));
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(KalvetPage, SessionRestoreClampsTheShownTimeoutButKeepsTheStoredValue) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.p.save(), (th::SessionPairs{{"kalv_sdo_timeout", "600"}, {"kalv_dcffile_name", ""}}));

    const std::string long_name(600, 'n');
    b.p.restore({{"kalv_sdo_timeout", "20000"}, {"kalv_dcffile_name", long_name}, {"other", "1"}});
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(b.w("timeout"))), 10000);
    EXPECT_EQ(b.p.save(),
              (th::SessionPairs{{"kalv_sdo_timeout", "20000"}, {"kalv_dcffile_name", long_name.substr(0, 511)}}));
    EXPECT_EQ(th::host().autosave_requests, 0);

    b.p.restore({{"kalv_sdo_timeout", "100"}});
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(b.w("timeout"))), 500);
    EXPECT_EQ(b.p.save().at(0).second, "100");
    // The user's change of the spin button is what the library then uses and saves.
    th::set_spin(b.w("timeout"), 1200);
    EXPECT_EQ(b.p.save().at(0).second, "1200");

    // Zero, negative and non-numeric timeouts would fail at once or wait for weeks: the
    // default is used and the host is told.
    for (const char* bad : {"0", "-1", "abc"}) {
        th::host().errors.clear();
        b.p.restore({{"kalv_sdo_timeout", bad}});
        EXPECT_EQ(b.p.save().at(0).second, "600") << bad;
        EXPECT_EQ(th::host().errors.size(), 1u) << bad;
    }

    // A restore without the keys changes nothing.
    th::set_spin(b.w("timeout"), 1200);
    b.p.restore({});
    EXPECT_EQ(b.p.save().at(0).second, "1200");
}

// Real clicks into the two panes: the pane clicked keeps the keyboard focus (the arrow keys
// then move through its rows), and its toggles work.
TEST(KalvetPage, AClickInAPaneLeavesTheKeyboardFocusThere) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    b.load(kvt::source_path("examples/sample_device.dcf"));
    th::ShownPage shown(b.page);
    GtkWidget* table = b.table_view();
    GtkWidget* status = b.status_view();

    th::click_cell(table, SAMPLE_FILTER, th::column_of(table, "Parameter name"));
    EXPECT_TRUE(gtk_widget_has_focus(table));
    th::click_cell(status, 1, th::column_of(status, "CANopen Device"));
    EXPECT_TRUE(gtk_widget_has_focus(status));
    th::click_cell(table, SAMPLE_FILTER, th::column_of(table, "H/D"));
    EXPECT_TRUE(gtk_widget_has_focus(table));
    EXPECT_EQ(b.table()[SAMPLE_FILTER][KV_COL_RADIX], "Dec");
}
