// The main window: one notebook page per plug-in with its description as the tab's
// tooltip, menu actions refused under the load/release lock, the About box, and the log pane.
#include <gtest/gtest.h>
#include "bus_test_util.h"
#include "dialog_answer.h"
#include "fake_plugins.h"
#include "about_box.h"
#include "host_api.h"
#include "log_pane.h"
#include "main_window.h"
#include "plugin_loader.h"
#include "plugin_host.h"
#include "session_store.h"
#include "temp_dir.h"
#include "test_host.h"
#include "widget_find.h"

namespace {

std::string log_pane_text(GtkWidget* win) {
    GtkWidget* view = th::find_by_type(win, GTK_TYPE_TEXT_VIEW, 0);
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* t = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string out = t;
    g_free(t);
    return out;
}

// The menu item "top > item" of the window's menu bar, as the user reads it.
GtkWidget* menu_item(GtkWidget* win, const char* top, const char* item) {
    GtkWidget* label = th::find_label(win, top);
    if (!label || !GTK_IS_MENU_ITEM(gtk_widget_get_parent(label))) return nullptr;
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(gtk_widget_get_parent(label)));
    label = th::find_label(menu, item);
    return label && GTK_IS_MENU_ITEM(gtk_widget_get_parent(label)) ? gtk_widget_get_parent(label) : nullptr;
}

// The About dialogs among the open windows.
std::vector<GtkWidget*> about_dialogs() {
    std::vector<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            out.push_back(GTK_WIDGET(l->data));
    g_list_free(all);
    return out;
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        th::reset();
        th::host().save_key = ss_save_key;
        log_history_clear();
        tmp.write("libfakeplug.so", file_bytes(FAKE_GOOD_SO));
        win = mw_create("none");
        gtk_widget_show_all(win);
        ph_start(tmp.dir, tmp.path("session.ini"));
        ASSERT_EQ(ph_load_all(), 1);
    }
    void TearDown() override {
        ph_stop();
        gtk_widget_destroy(win);
        ph_set_view(PluginHostView{});
        th::pump();
    }
    int pages() { return gtk_notebook_get_n_pages(GTK_NOTEBOOK(mw_notebook())); }
    TempDir tmp;
    GtkWidget* win = nullptr;
};

TEST_F(MainWindow, EachPluginIsATabNamedAfterItWithItsDescription) {
    EXPECT_EQ(qv_mainwin, win);
    ASSERT_EQ(pages(), 1);
    GtkWidget* holder = gtk_notebook_get_nth_page(GTK_NOTEBOOK(mw_notebook()), 0);
    GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(mw_notebook()), holder);
    EXPECT_EQ(th::widget_text(tab), "Fakeplug");
    gchar* tip = gtk_widget_get_tooltip_text(tab);
    EXPECT_STREQ(tip, "Fakeplug v. 0\ntest");
    g_free(tip);
    EXPECT_NE(th::find_label(holder, "Fakeplug"), nullptr);  // the plug-in's page is inside
}

TEST_F(MainWindow, UnloadAndReloadAreRefusedWhileLockedAndWorkAfterwards) {
    ph_set_locked(true);
    EXPECT_EQ(mw_unload_current(), -1);
    EXPECT_EQ(mw_reload(), -1);
    EXPECT_EQ(pages(), 1);
    EXPECT_NE(log_pane_text(win).find("Unloading Fakeplug refused"), std::string::npos);

    ph_set_locked(false);
    th::host().errors.clear();
    EXPECT_EQ(mw_unload_current(), 0);
    EXPECT_EQ(pages(), 0);
    EXPECT_EQ(th::host().errors, std::vector<std::string>{"release"});
    EXPECT_EQ(tmp.read("session.ini"), "[Fakeplug]\nalpha=1\nbeta=two words\n");

    EXPECT_EQ(mw_reload(), 0);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(ph_plugins().size(), 1u);
}

TEST_F(MainWindow, APageReturnedUnshownIsShownWhole) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    std::string lumica = std::string(dir ? dir : "") + "/liblumica.so";
    if (!g_file_test(lumica.c_str(), G_FILE_TEST_EXISTS)) GTEST_SKIP() << "liblumica.so not built";
    tmp.write("liblumica.so", file_bytes(lumica));
    ASSERT_EQ(mw_reload(), 0);
    ASSERT_EQ(pages(), 2);
    GtkWidget* page = ph_plugins()[0].page;  // Lumica loads first and returns its page unshown
    EXPECT_STREQ(ph_plugins()[0].name, "Lumica");
    EXPECT_TRUE(gtk_widget_get_visible(page));
    GtkWidget* button = th::find_by_type(page, GTK_TYPE_BUTTON, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(button));
}

// A plug-in whose page asks for a given size.
template <int W, int H>
LoadedPlugin sized_plugin(const char* name) {
    LoadedPlugin p = Fake<0>::make(name);
    p.init = [] {
        GtkWidget* page = gtk_label_new("sized");
        gtk_widget_set_size_request(page, W, H);
        return page;
    };
    return p;
}

TEST_F(MainWindow, OpensBigEnoughForTheWidestPageButNotBeyondTheScreen) {
    ASSERT_EQ(ph_add(sized_plugin<1000, 300>("Wide")), 0);
    ASSERT_EQ(ph_add(sized_plugin<200, 560>("Tall")), 0);
    gtk_widget_hide(win);
    mw_fit_window(win);
    gint w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
    EXPECT_GE(w, 1000);
    EXPECT_GE(h, 560);
    gtk_widget_show(win);
    // Once shown, the pages' holders are wide and tall enough: nothing needs scrolling.
    GtkWidget* holder = gtk_notebook_get_nth_page(GTK_NOTEBOOK(mw_notebook()), 1);
    ASSERT_TRUE(pump_until([&] { return holder->allocation.width > 1; }));
    GtkAdjustment* ha = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(holder));
    GtkAdjustment* va = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(holder));
    EXPECT_LE(gtk_adjustment_get_upper(ha), gtk_adjustment_get_page_size(ha));
    EXPECT_LE(gtk_adjustment_get_upper(va), gtk_adjustment_get_page_size(va));

    // A page wider than the screen: the window stops at the screen's width and the page scrolls.
    ASSERT_EQ(ph_add(sized_plugin<5000, 300>("Huge")), 0);
    mw_fit_window(win);
    gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
    EXPECT_EQ(w, gdk_screen_get_width(gdk_screen_get_default()));
}

TEST_F(MainWindow, TheRealPagesShowWholeWhenTheScreenIsLargeEnough) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    if (!dir || pl_list_files(dir).size() < 6) GTEST_SKIP() << "the six plug-ins are not built";
    ph_stop();
    ph_start(dir, tmp.path("session.ini"));
    ASSERT_EQ(ph_load_all(), 6);
    gtk_widget_hide(win);
    mw_fit_window(win);
    gtk_widget_show(win);
    GtkWidget* notebook = mw_notebook();
    ASSERT_TRUE(pump_until([&] { return gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 0)->allocation.width > 1; }));
    GdkScreen* screen = gdk_screen_get_default();
    for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)); ++i) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), i);
        GtkWidget* holder = gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), i);
        ASSERT_TRUE(pump_until([&] { return holder->allocation.width > 1; }));
        GtkRequisition page;
        gtk_widget_size_request(ph_plugins()[static_cast<size_t>(i)].page, &page);
        SCOPED_TRACE(ph_plugins()[static_cast<size_t>(i)].name);
        // A page too wide for the screen with the window's borders scrolls.
        if (page.width + 32 > gdk_screen_get_width(screen)) continue;
        GtkAdjustment* ha = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(holder));
        EXPECT_LE(gtk_adjustment_get_upper(ha), gtk_adjustment_get_page_size(ha));
    }
}

TEST_F(MainWindow, HelpAboutShowsTheVersionTheLoadedPluginsAndTheBus) {
    GtkWidget* about = menu_item(win, "Help", "About");
    ASSERT_NE(about, nullptr);
    th::dialogs_reset();
    // Shown at once; the test's dialog answerer closes it (as a user would) only once the
    // main loop runs, so it is looked at before that.
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    std::vector<GtkWidget*> open = about_dialogs();
    ASSERT_EQ(open.size(), 1u);
    GtkWidget* box = open[0];
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(win));
    EXPECT_TRUE(gtk_window_get_destroy_with_parent(GTK_WINDOW(box)));  // it goes with the window
    EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(box)), "quorvel");
    EXPECT_STREQ(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(box)), QV_VERSION);
    EXPECT_TRUE(g_str_has_suffix(gtk_about_dialog_get_comments(GTK_ABOUT_DIALOG(box)), "\nBus: none"))
        << gtk_about_dialog_get_comments(GTK_ABOUT_DIALOG(box));
    GtkWidget* list = th::find_by_type(box, GTK_TYPE_TREE_VIEW, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(th::column_titles(list), (std::vector<std::string>{"Plug-in", "Version", "Description"}));
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(th::tree_rows(list), (Rows{{"Fakeplug", "0x300", "Fakeplug v. 0"}}));

    // Asked for again after an unload: the same box, listing what is loaded now.
    ASSERT_EQ(mw_unload_current(), 0);
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    EXPECT_EQ(about_dialogs(), std::vector<GtkWidget*>{box});
    EXPECT_EQ(th::tree_rows(list), Rows{});

    // Closed, it is gone, and the next About opens a new one.
    ASSERT_TRUE(pump_until([] { return about_box_current() == nullptr; }));
    EXPECT_TRUE(about_dialogs().empty());
    ASSERT_EQ(th::dialogs_seen().size(), 1u);
    EXPECT_EQ(th::dialogs_seen()[0].buttons.at(0), "Close");
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    ASSERT_EQ(about_dialogs().size(), 1u);
    gtk_dialog_response(GTK_DIALOG(about_dialogs()[0]), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(about_dialogs().empty());
    EXPECT_EQ(about_box_current(), nullptr);
}

TEST_F(MainWindow, LogPaneShowsLinesWithBrokenBytesRepairedAndRunawayLinesCut) {
    log_line("DCF line 3: bad name \xff\xfe here");
    EXPECT_NE(log_pane_text(win).find("DCF line 3: bad name \xef\xbf\xbd\xef\xbf\xbd here"), std::string::npos);

    // Two-byte characters across the cut: the line keeps whole characters only.
    std::string huge;
    for (int i = 0; i < 50000; ++i) huge += "\xd0\x96";
    log_line(huge.c_str());
    const std::string& shown = log_history().back();
    EXPECT_EQ(shown, std::string(huge, 0, 4000) + " ... (96000 more bytes not shown)");
    EXPECT_LT(log_pane_text(win).size(), 5000u);
}

}  // namespace
