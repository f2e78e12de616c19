// The main window: one notebook page per plug-in with its description as the tab's
// tooltip, menu actions refused under the load/release lock, the About box, the log pane,
// its keys, and what the session keeps of it.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include "bus_test_util.h"
#include "dialog_answer.h"
#include "fake_plugins.h"
#include "about_box.h"
#include "host_api.h"
#include "log_pane.h"
#include "main_window.h"
#include "monitor.h"
#include "plugin_loader.h"
#include "plugin_host.h"
#include "session_store.h"
#include "session_text.h"
#include "stop_request.h"
#include "temp_dir.h"
#include "test_host.h"
#include "widget_find.h"

namespace {

// Reads the whole buffer of the first text view found under the window, which these tests take to
// be the log pane. Hidden characters are left out (FALSE), and the GTK copy is freed once it is
// held in the std::string.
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
    // Goes by the text a user sees: it finds the label reading top, requires that label's parent
    // to be a menu item, then looks for item inside that menu item's submenu. It returns nullptr
    // if either label is missing or is not inside a menu item, so a test can ASSERT on the result
    // instead of failing on a wrong cast.
    GtkWidget* label = th::find_label(win, top);
    if (!label || !GTK_IS_MENU_ITEM(gtk_widget_get_parent(label))) return nullptr;
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(gtk_widget_get_parent(label)));
    label = th::find_label(menu, item);
    return label && GTK_IS_MENU_ITEM(gtk_widget_get_parent(label)) ? gtk_widget_get_parent(label) : nullptr;
}

// The About dialogs among the open windows.
std::vector<GtkWidget*> about_dialogs() {
    // Collects only the visible About dialogs among all toplevels, so a box that exists but is
    // hidden does not count. Only the list from gtk_window_list_toplevels is freed; its windows
    // are left alone.
    std::vector<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            out.push_back(GTK_WIDGET(l->data));
    g_list_free(all);
    return out;
}

// Each test starts with a window built for the bus "none" and a plug-in host that has loaded
// exactly one plug-in. That plug-in is copied from FAKE_GOOD_SO into a fresh temporary folder,
// which also holds the session.ini the host reads and writes.
class MainWindow : public ::testing::Test {
  protected:
    // The order matters for what the tests read. save_key is pointed at ss_save_key so plug-in
    // saves reach the session file, and the log history is emptied before anything logs. The
    // window exists and is shown before ph_load_all, so the loaded page goes into its notebook. A
    // fatal failure here skips the test body.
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
    // The host is stopped before its window is destroyed, and the host's view is set back to an
    // empty PluginHostView. Pending events are then pumped, so nothing from this window carries
    // into the next test.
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

// qv_mainwin must be the very window mw_create returned. Tab text and tooltip are read from the
// notebook's tab widget, not from the page holder. The tooltip is the description shown in the
// About list ("Fakeplug v. 0"), a newline, then a second line.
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

// While locked, both actions return -1, leave the one page in place and report the refusal in the
// log pane. Once unlocked, errors is cleared first so the check sees only what the unload records,
// a single "release". The unload writes the plug-in's pairs into session.ini under its group, and
// a reload brings back one plug-in and one page.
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
    EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\nbeta=two words\n");

    EXPECT_EQ(mw_reload(), 0);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(ph_plugins().size(), 1u);
}

// Skipped unless the real liblumica.so exists under QV_PLUGIN_DIR. After the copy, mw_reload loads
// both files. The test requires the page and a button nested inside it to be visible, not only the
// page's top widget.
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
    // W and H are template arguments, not captures, so the lambda captures nothing and can take
    // the place of the plain init function Fake<0>::make set. Each size pair is its own
    // instantiation. Every other field, including Fake<0>'s shared call records, stays as make
    // left it.
    LoadedPlugin p = Fake<0>::make(name);
    p.init = [] {
        GtkWidget* page = gtk_label_new("sized");
        gtk_widget_set_size_request(page, W, H);
        return page;
    };
    return p;
}

// The window is hidden before mw_fit_window, and the default size is read rather than the current
// size. Wide is page 1 and Tall is page 2, after the plug-in from SetUp. Fitting must therefore
// take the widest width and the tallest height across pages: at least 1000 by 560.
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
    // A holder's allocation is not above 1 before GTK has laid it out, so the loop waits for that
    // before reading the scrolled window's adjustments. An upper no greater than the page size
    // means the content fits without scrolling.
    ASSERT_TRUE(pump_until([&] { return holder->allocation.width > 1; }));
    GtkAdjustment* ha = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(holder));
    GtkAdjustment* va = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(holder));
    EXPECT_LE(gtk_adjustment_get_upper(ha), gtk_adjustment_get_page_size(ha));
    EXPECT_LE(gtk_adjustment_get_upper(va), gtk_adjustment_get_page_size(va));

    // A page wider than the screen: the window stops at the screen's width and the page scrolls.
    ASSERT_EQ(ph_add(sized_plugin<5000, 300>("Huge")), 0);
    // With a 5000-pixel page, the fitted width is capped at exactly the default screen's width.
    mw_fit_window(win);
    gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
    EXPECT_EQ(w, gdk_screen_get_width(gdk_screen_get_default()));
}

// Runs against all six built plug-ins by restarting the host on their folder instead of the
// temporary one. Pages whose width plus 32 pixels of window border exceeds the screen are allowed
// to scroll and are skipped.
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
        // Each page is made current so that its holder gets allocated before its adjustment is
        // read.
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

// The comments must end with the bus name given to mw_create. The list needs one row per loaded
// plug-in, holding its name, version and description.
TEST_F(MainWindow, HelpAboutShowsTheVersionTheLoadedPluginsAndTheBus) {
    GtkWidget* about = menu_item(win, "Help", "About");
    ASSERT_NE(about, nullptr);
    th::dialogs_reset();
    // Shown at once; the test's dialog answerer closes it (as a user would) only once the
    // main loop runs, so it is looked at before that.
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    // Exactly one visible About dialog must be open straight after activation, before any main
    // loop runs.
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
    // The list pointer found earlier is reused here, which works only because activating About
    // again presents the same box instead of a new one.
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    EXPECT_EQ(about_dialogs(), std::vector<GtkWidget*>{box});
    EXPECT_EQ(th::tree_rows(list), Rows{});

    // Closed, it is gone, and the next About opens a new one.
    ASSERT_TRUE(pump_until([] { return about_box_current() == nullptr; }));
    EXPECT_TRUE(about_dialogs().empty());
    // The dialog answerer handled exactly one dialog during the pump, and that dialog's first
    // button was Close.
    ASSERT_EQ(th::dialogs_seen().size(), 1u);
    EXPECT_EQ(th::dialogs_seen()[0].buttons.at(0), "Close");
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    ASSERT_EQ(about_dialogs().size(), 1u);
    // A Cancel response closes the new box at once, with no main loop run, and clears
    // about_box_current as well.
    gtk_dialog_response(GTK_DIALOG(about_dialogs()[0]), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(about_dialogs().empty());
    EXPECT_EQ(about_box_current(), nullptr);
}

// Each of the two invalid bytes comes back in the pane as the same three-byte sequence, with the
// rest of the line kept.
TEST_F(MainWindow, LogPaneShowsLinesWithBrokenBytesRepairedAndRunawayLinesCut) {
    log_line("DCF line 3: bad name \xff\xfe here");
    EXPECT_NE(log_pane_text(win).find("DCF line 3: bad name \xef\xbf\xbd\xef\xbf\xbd here"), std::string::npos);

    // Two-byte characters across the cut: the line keeps whole characters only.
    std::string huge;
    // 50000 two-byte characters make 100000 bytes. The cut at 4000 bytes falls between characters,
    // keeping 2000 of them, and the note counts the other 96000 bytes.
    for (int i = 0; i < 50000; ++i) huge += "\xd0\x96";
    log_line(huge.c_str());
    const std::string& shown = log_history().back();
    EXPECT_EQ(shown, std::string(huge, 0, 4000) + " ... (96000 more bytes not shown)");
    // The pane holds the cut line, not the full 100000 bytes.
    EXPECT_LT(log_pane_text(win).size(), 5000u);
}

// Pages are 0 for the plug-in from SetUp, 1 for Second and 2 for Third. Keys are pressed only once
// the window is mapped.
TEST_F(MainWindow, KeysChoosePagesToggleTheTraceSaveAndQuit) {
    ASSERT_EQ(ph_add(Fake<0>::make("Second")), 0);
    ASSERT_EQ(ph_add(Fake<1>::make("Third")), 0);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(win); }));
    GtkNotebook* nb = GTK_NOTEBOOK(mw_notebook());
    struct Step {
        guint key;
        GdkModifierType mods;
        int page;
    };
    // Alt with a digit selects that page counting from 1. Ctrl+Page_Down from page 2 wraps to 0,
    // and Ctrl+Page_Up from page 0 wraps to 2.
    const Step steps[] = {
        {GDK_3, GDK_MOD1_MASK, 2},
        {GDK_1, GDK_MOD1_MASK, 0},
        {GDK_Page_Down, GDK_CONTROL_MASK, 1},
        {GDK_Page_Down, GDK_CONTROL_MASK, 2},
        {GDK_Page_Down, GDK_CONTROL_MASK, 0},
        {GDK_Page_Up, GDK_CONTROL_MASK, 2},
        {GDK_6, GDK_MOD1_MASK, 2},  // no sixth page: nothing changes
    };
    for (const Step& s : steps) {
        th::press_key(win, s.key, s.mods);
        EXPECT_EQ(gtk_notebook_get_current_page(nb), s.page) << gdk_keyval_name(s.key);
    }

    // Each F9 press flips mon_shown.
    EXPECT_FALSE(mon_shown());
    th::press_key(win, GDK_F9);
    EXPECT_TRUE(mon_shown());
    th::press_key(win, GDK_F9);
    EXPECT_FALSE(mon_shown());

    // Ctrl+S must raise ph_saves_done by exactly one and log the save.
    const int saves = ph_saves_done();
    th::press_key(win, GDK_s, GDK_CONTROL_MASK);
    EXPECT_EQ(ph_saves_done(), saves + 1);
    EXPECT_TRUE(log_contains("Session saved"));

    // Stop state is reset before and after the Ctrl+Q press so that neither an earlier request nor
    // this one reaches other tests.
    stop_reset();
    th::press_key(win, GDK_q, GDK_CONTROL_MASK);
    EXPECT_TRUE(log_contains("Stop requested (Quit menu)"));
    EXPECT_TRUE(stop_granted_early());  // no main loop runs here
    stop_reset();
}

TEST_F(MainWindow, TheSessionKeepsSizePlacePanesTraceAndTheLastFolder) {
    // The window is resized and moved only once it is mapped. The test then pumps until the new
    // size is seen, because it is not in place right after the calls.
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(win); }));
    gtk_window_resize(GTK_WINDOW(win), 900, 700);
    gtk_window_move(GTK_WINDOW(win), 30, 40);
    ASSERT_TRUE(pump_until([&] {
        gint w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(win), &w, &h);
        return w == 900 && h == 700;
    }));
    th::press_key(win, GDK_F9);  // trace shown
    GtkWidget* nodes = mon_nodes_paned();
    gtk_paned_set_position(GTK_PANED(nodes), 333);
    TempDir folder;
    // The last folder is kept as string data on the window and freed with g_free. A real folder is
    // used because a folder that does not exist is dropped on restore, as a later test shows.
    g_object_set_data_full(G_OBJECT(win), QV_LAST_FOLDER_KEY, g_strdup(folder.dir.c_str()), g_free);
    // Pending events are pumped before saving so the pane position and the trace state are
    // settled.
    th::pump();
    ASSERT_EQ(ph_save(), 0);
    const std::string saved = tmp.read("session.ini");
    for (const std::string& pair :
         std::vector<std::string>{"window_width=900\n", "window_height=700\n", "pane_nodes=333\n", "trace_shown=1\n",
                                  "last_folder=" + folder.dir + "\n"})
        EXPECT_NE(saved.find(pair), std::string::npos) << pair << " not in\n" << saved;

    // A new window from the same session.
    ph_stop();
    // The host is stopped before the old window is destroyed, as in TearDown. A new window is then
    // built on the same session file.
    gtk_widget_destroy(win);
    win = mw_create("none");
    ph_start(tmp.dir, tmp.path("session.ini"));
    mw_fit_window(win);
    // The restore comes after mw_fit_window, so the saved 900 by 700 replaces the fitted size.
    mw_restore_session(win);
    gint w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);
    EXPECT_EQ(gtk_paned_get_position(GTK_PANED(mon_nodes_paned())), 333);
    EXPECT_TRUE(mon_shown());
    EXPECT_STREQ(static_cast<const char*>(g_object_get_data(G_OBJECT(win), QV_LAST_FOLDER_KEY)), folder.dir.c_str());
}

TEST_F(MainWindow, AHiddenTraceLendsItsRoomToThePagesAndGetsItBackWhenShown) {
    gtk_window_resize(GTK_WINDOW(win), 900, 800);
    ASSERT_TRUE(pump_until([&] { return win->allocation.height == 800 && mw_notebook()->allocation.height > 1; }));
    // The pages sit in a paned that is the notebook's parent, and its position is the notebook's
    // height.
    GtkPaned* pages = GTK_PANED(gtk_widget_get_parent(mw_notebook()));
    th::press_key(win, GDK_F9);  // trace shown
    gtk_paned_set_position(pages, 300);
    ASSERT_TRUE(pump_until([&] { return mw_notebook()->allocation.height == 300; }));
    // Hiding the trace gives its room to the pages, so the position grows past 300.
    th::press_key(win, GDK_F9);
    ASSERT_TRUE(pump_until([&] { return gtk_paned_get_position(pages) > 300; }));
    // Saved while the trace is hidden, pane_pages still records 300, the position from when the
    // trace was shown. Showing the trace again restores 300 at once, without pumping.
    ASSERT_EQ(ph_save(), 0);
    EXPECT_NE(tmp.read("session.ini").find("pane_pages=300\n"), std::string::npos) << tmp.read("session.ini");
    th::press_key(win, GDK_F9);
    EXPECT_EQ(gtk_paned_get_position(pages), 300);
}

TEST_F(MainWindow, SessionValuesThatDoNotFitAreLeftOut) {
    // The host is stopped before session.ini is overwritten, so the new host reads these
    // hand-written values. Each one is negative, too large, not a number, 7 for a shown flag, or a
    // folder that does not exist.
    ph_stop();
    tmp.write("session.ini",
              "[quorvel]\nwindow_width=-5\nwindow_height=99999\nwindow_x=abc\npane_nodes=-1\n"
              "trace_shown=7\nlast_folder=/no/such/folder\n");
    gtk_widget_destroy(win);
    win = mw_create("none");
    ph_start(tmp.dir, tmp.path("session.ini"));
    mw_fit_window(win);
    gint fit_w = 0, fit_h = 0;
    gtk_window_get_default_size(GTK_WINDOW(win), &fit_w, &fit_h);
    // Every value is dropped: the default size stays what fitting gave, the trace stays hidden,
    // and no last folder is set on the window.
    mw_restore_session(win);
    gint w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
    EXPECT_EQ(w, fit_w);
    EXPECT_EQ(h, fit_h);
    EXPECT_FALSE(mon_shown());
    EXPECT_EQ(g_object_get_data(G_OBJECT(win), QV_LAST_FOLDER_KEY), nullptr);
}

// Runs without the fixture. pl_open fails with -1 on a library whose plug-in is named quorvel,
// because that name is the group the host keeps its own settings under in session.ini, like
// [quorvel] above.
TEST(PluginLoader, APluginNamedLikeTheHostsOwnGroupIsRefused) {
    LoadedPlugin p;
    std::string why;
    EXPECT_EQ(pl_open(FAKE_HOSTNAMED_SO, &p, &why), -1);
    EXPECT_EQ(why, "the name \"quorvel\" is the host's own session group");
}

}  // namespace
