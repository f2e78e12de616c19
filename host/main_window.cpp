// Main window: menu, plug-in notebook, bus monitor, log pane and status line; its keys and
// its place in the session.
#include "main_window.h"
#include <algorithm>
#include <string>
#include <vector>
#include <gdk/gdkkeysyms.h>
#include "about_box.h"
#include "host_api.h"
#include "log_pane.h"
#include "monitor.h"
#include "plugin_host.h"
#include "stop_request.h"

namespace {

GtkWidget* g_notebook = nullptr;
GtkWidget* g_window = nullptr;
std::string g_bus_name;             // the --bus value, for the About box
GtkWidget* g_trace_item = nullptr;  // View > Bus trace
// The window is never opened smaller than this, even with small or no pages.
constexpr int MIN_WINDOW_WIDTH = 640;
constexpr int MIN_WINDOW_HEIGHT = 480;
// Alt+1 .. Alt+6 choose the first six pages.
constexpr int PAGE_KEYS = 6;

// The window's size, place and panes as last seen, for the session: kept up to date as they
// change, so a save needs no word with the X server (it also runs when that is gone).
struct Layout {
    int width = 0, height = 0;  // 0: not known
    int x = 0, y = 0;
    bool placed = false;
    bool maximized = false;
    GtkWidget* pages_paned = nullptr;  // notebook above, monitor and log below
    GtkWidget* log_paned = nullptr;    // monitor above, log below
    int pages_pos = -1, log_pos = -1, nodes_pos = -1;
};
Layout g_layout;

// Session keys of the host's own group.
constexpr const char* KEY_WIDTH = "window_width";
constexpr const char* KEY_HEIGHT = "window_height";
constexpr const char* KEY_X = "window_x";
constexpr const char* KEY_Y = "window_y";
constexpr const char* KEY_MAXIMIZED = "window_maximized";
constexpr const char* KEY_PAGES_PANE = "pane_pages";
constexpr const char* KEY_LOG_PANE = "pane_log";
constexpr const char* KEY_NODES_PANE = "pane_nodes";
constexpr const char* KEY_TRACE = "trace_shown";
constexpr const char* KEY_FOLDER = "last_folder";

void add_page(LoadedPlugin& p) {
    if (!g_notebook) return;
    GtkWidget* tab = gtk_label_new(p.name);
    std::string tip = std::string(p.description ? p.description : "");
    if (p.author && *p.author) tip += std::string(tip.empty() || tip.back() == '\n' ? "" : "\n") + p.author;
    gchar* valid = g_utf8_make_valid(tip.c_str(), -1);
    gtk_widget_set_tooltip_text(tab, valid);
    g_free(valid);
    // A plug-in that returns its page unshown relies on the host to show all of it; one
    // that showed its page may have hidden parts of it on purpose.
    if (!gtk_widget_get_visible(p.page)) gtk_widget_show_all(p.page);
    // Scrolled, so a page wider or taller than the screen does not force the window size.
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), p.page);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroll))), GTK_SHADOW_NONE);
    gtk_widget_show_all(scroll);
    gtk_notebook_append_page(GTK_NOTEBOOK(g_notebook), scroll, tab);
}

// The notebook page (scrolled window) that holds a plug-in's page, or null.
GtkWidget* holder_of(GtkWidget* page) {
    for (GtkWidget* w = page; w; w = gtk_widget_get_parent(w))
        if (gtk_widget_get_parent(w) == g_notebook) return w;
    return nullptr;
}

void remove_page(LoadedPlugin& p) {
    if (!g_notebook) return;
    GtkWidget* holder = holder_of(p.page);
    if (!holder) return;
    // Take the page out first: it must live on (the host holds a reference) until the
    // plug-in has been released.
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(p.page)), p.page);
    gtk_notebook_remove_page(GTK_NOTEBOOK(g_notebook), gtk_notebook_page_num(GTK_NOTEBOOK(g_notebook), holder));
}

void on_save(GtkMenuItem*, gpointer) {
    if (ph_save() == 0) log_line("Session saved");
}

// The panes' positions are those of the shown trace: hidden, the pages take its room and
// give it back when it is shown again.
void on_trace_toggled(GtkCheckMenuItem* item, gpointer) {
    const bool shown = gtk_check_menu_item_get_active(item);
    mon_set_shown(shown);
    GtkWidget* pages = g_layout.pages_paned;
    if (!pages) return;
    if (shown && g_layout.pages_pos >= 0)
        gtk_paned_set_position(GTK_PANED(pages), g_layout.pages_pos);
    else
        g_object_set(pages, "position-set", FALSE, nullptr);  // from what each side asks for
}

void step_page(int by) {
    if (!g_notebook) return;
    const int n = gtk_notebook_get_n_pages(GTK_NOTEBOOK(g_notebook));
    if (n == 0) return;
    const int at = gtk_notebook_get_current_page(GTK_NOTEBOOK(g_notebook));
    gtk_notebook_set_current_page(GTK_NOTEBOOK(g_notebook), ((at + by) % n + n) % n);
}

void on_next_page(GtkMenuItem*, gpointer) { step_page(1); }

void on_previous_page(GtkMenuItem*, gpointer) { step_page(-1); }

gboolean on_page_key(GtkAccelGroup*, GObject*, guint keyval, GdkModifierType, gpointer) {
    const int page = static_cast<int>(keyval) - GDK_1;
    if (g_notebook && page < gtk_notebook_get_n_pages(GTK_NOTEBOOK(g_notebook)))
        gtk_notebook_set_current_page(GTK_NOTEBOOK(g_notebook), page);
    return TRUE;
}

gboolean on_configure(GtkWidget* w, GdkEventConfigure*, gpointer) {
    if (!g_layout.maximized) {
        gtk_window_get_size(GTK_WINDOW(w), &g_layout.width, &g_layout.height);
        gtk_window_get_position(GTK_WINDOW(w), &g_layout.x, &g_layout.y);
        g_layout.placed = true;
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer) {
    g_layout.maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    return FALSE;
}

void on_pane_moved(GObject* paned, GParamSpec*, gpointer where) {
    if (mon_shown()) *static_cast<int*>(where) = gtk_paned_get_position(GTK_PANED(paned));
}

void watch_pane(GtkWidget* paned, int* where) {
    g_signal_connect(paned, "notify::position", G_CALLBACK(on_pane_moved), where);
}

// The host's group of the session, from the values as last seen.
void save_layout(GKeyFile* kf) {
    if (g_layout.width > 0) {
        g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_WIDTH, g_layout.width);
        g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_HEIGHT, g_layout.height);
    }
    if (g_layout.placed) {
        g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_X, g_layout.x);
        g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_Y, g_layout.y);
    }
    g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_MAXIMIZED, g_layout.maximized ? 1 : 0);
    if (g_layout.pages_pos >= 0) g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_PAGES_PANE, g_layout.pages_pos);
    if (g_layout.log_pos >= 0) g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_LOG_PANE, g_layout.log_pos);
    if (g_layout.nodes_pos >= 0) g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_NODES_PANE, g_layout.nodes_pos);
    g_key_file_set_integer(kf, HOST_SESSION_GROUP, KEY_TRACE, mon_shown() ? 1 : 0);
    const char* folder =
        qv_mainwin ? static_cast<const char*>(g_object_get_data(G_OBJECT(qv_mainwin), QV_LAST_FOLDER_KEY)) : nullptr;
    if (folder) {
        gchar* utf8 = g_filename_display_name(folder);
        g_key_file_set_string(kf, HOST_SESSION_GROUP, KEY_FOLDER, utf8);
        g_free(utf8);
    }
}

// A stored integer in [low, high], or -1 when there is none or it lies outside.
int stored_int(GKeyFile* kf, const char* key, int low, int high) {
    GError* err = nullptr;
    const int v = g_key_file_get_integer(kf, HOST_SESSION_GROUP, key, &err);
    if (err) {
        g_error_free(err);
        return -1;
    }
    return v >= low && v <= high ? v : -1;
}

void on_reload(GtkMenuItem*, gpointer) { mw_reload(); }

void on_unload(GtkMenuItem*, gpointer) { mw_unload_current(); }

void on_quit(GtkMenuItem*, gpointer) { stop_request("Quit menu"); }

void on_about(GtkMenuItem*, gpointer) { about_box_show(GTK_WINDOW(qv_mainwin), g_bus_name.c_str()); }

// The window manager's close of the main window. GTK+ 2 drops a delete event on a window
// that a grab leaves out, and a modal dialog (a question, a file chooser) holds the grab:
// the close would be lost while the user is asked something. So the close is taken here,
// before GTK's grab rules, and is a stop request like any other; the window itself stays
// until main() takes it down after the main loop has ended.
void on_gdk_event(GdkEvent* event, gpointer) {
    if (event->type == GDK_DELETE && g_window && event->any.window == gtk_widget_get_window(g_window)) {
        stop_request("window closed");
        return;
    }
    gtk_main_do_event(event);
}

void on_window_destroyed(GtkWidget* win, gpointer) {
    if (win == g_window) g_window = nullptr;
}

GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback cb, GtkAccelGroup* keys = nullptr, guint key = 0,
                    GdkModifierType mods = GdkModifierType(0)) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    g_signal_connect(item, "activate", cb, nullptr);
    if (keys) gtk_widget_add_accelerator(item, "activate", keys, key, mods, GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

GtkWidget* menu_of(GtkWidget* bar, const char* label) {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

}  // namespace

int mw_reload() {
    if (g_main_depth() > 1) {
        log_line("Reload refused: a plug-in is waiting for the bus or a dialog is open");
        return -1;
    }
    if (ph_reload() != 0) return -1;
    log_printf("Plug-ins reloaded (%zu loaded)", ph_plugins().size());
    return 0;
}

int mw_unload_current() {
    if (!g_notebook) return -1;
    int n = gtk_notebook_get_current_page(GTK_NOTEBOOK(g_notebook));
    if (n < 0) return -1;
    GtkWidget* holder = gtk_notebook_get_nth_page(GTK_NOTEBOOK(g_notebook), n);
    if (g_main_depth() > 1) {
        log_line("Unloading refused: a plug-in is waiting for the bus or a dialog is open");
        return -1;
    }
    std::vector<LoadedPlugin>& all = ph_plugins();
    for (size_t i = 0; i < all.size(); ++i)
        if (holder_of(all[i].page) == holder) return ph_unload(i);
    return -1;
}

GtkWidget* mw_notebook() { return g_notebook; }

void mw_fit_window(GtkWidget* win) {
    // The size the window asks for when no page scrolls: every page shown whole.
    std::vector<GtkWidget*> holders;
    const int n = g_notebook ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(g_notebook)) : 0;
    for (int i = 0; i < n; ++i) {
        GtkWidget* h = gtk_notebook_get_nth_page(GTK_NOTEBOOK(g_notebook), i);
        if (!GTK_IS_SCROLLED_WINDOW(h)) continue;
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(h), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
        holders.push_back(h);
    }
    GtkRequisition whole;
    gtk_widget_size_request(win, &whole);
    for (GtkWidget* h : holders)
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(h), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);

    // No larger than the monitor: beyond that the pages scroll.
    GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(win));
    GdkRectangle mon;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_primary_monitor(screen), &mon);
    const int width = std::min(std::max(whole.width, MIN_WINDOW_WIDTH), mon.width);
    const int height = std::min(std::max(whole.height, MIN_WINDOW_HEIGHT), mon.height);
    gtk_window_set_default_size(GTK_WINDOW(win), width, height);
    if (gtk_widget_get_realized(win)) gtk_window_resize(GTK_WINDOW(win), width, height);
}

GtkWidget* mw_create(const char* bus_name) {
    g_bus_name = bus_name;
    // The installed icon, for the window manager's title bar and task list.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "quorvel")) gtk_window_set_default_icon_name("quorvel");
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string title = std::string("quorvel - bus: ") + bus_name;
    gtk_window_set_title(GTK_WINDOW(win), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(win), MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    g_window = win;
    g_layout = Layout{};
    g_signal_connect(win, "destroy", G_CALLBACK(on_window_destroyed), nullptr);
    g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), nullptr);
    g_signal_connect(win, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    gdk_event_handler_set(on_gdk_event, nullptr, nullptr);

    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(win), keys);
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* file = menu_of(bar, "_File");
    gtk_menu_set_accel_group(GTK_MENU(file), keys);
    add_item(file, "_Save session", G_CALLBACK(on_save), keys, GDK_s, GDK_CONTROL_MASK);
    add_item(file, "_Reload plug-ins", G_CALLBACK(on_reload));
    add_item(file, "_Unload this page", G_CALLBACK(on_unload));
    gtk_menu_shell_append(GTK_MENU_SHELL(file), gtk_separator_menu_item_new());
    add_item(file, "_Quit", G_CALLBACK(on_quit), keys, GDK_q, GDK_CONTROL_MASK);

    GtkWidget* view = menu_of(bar, "_View");
    gtk_menu_set_accel_group(GTK_MENU(view), keys);
    g_trace_item = gtk_check_menu_item_new_with_mnemonic("Bus _trace");
    gtk_widget_add_accelerator(g_trace_item, "activate", keys, GDK_F9, GdkModifierType(0), GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(GTK_MENU_SHELL(view), g_trace_item);
    g_signal_connect(g_trace_item, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { g_trace_item = nullptr; }),
                     nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(view), gtk_separator_menu_item_new());
    add_item(view, "_Next page", G_CALLBACK(on_next_page), keys, GDK_Page_Down, GDK_CONTROL_MASK);
    add_item(view, "_Previous page", G_CALLBACK(on_previous_page), keys, GDK_Page_Up, GDK_CONTROL_MASK);
    for (int i = 0; i < PAGE_KEYS; ++i)
        gtk_accel_group_connect(keys, GDK_1 + i, GDK_MOD1_MASK, GtkAccelFlags(0),
                                g_cclosure_new(G_CALLBACK(on_page_key), nullptr, nullptr));
    g_object_unref(keys);

    GtkWidget* help = menu_of(bar, "_Help");
    add_item(help, "_About", G_CALLBACK(on_about));

    g_notebook = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(g_notebook), TRUE);
    g_signal_connect(g_notebook, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { g_notebook = nullptr; }), nullptr);

    // The pages above; below them the bus monitor (trace and node overview) and the log.
    GtkWidget* lower = gtk_vpaned_new();
    GtkWidget* monitor = mon_pane_new();
    gtk_paned_pack1(GTK_PANED(lower), monitor, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(lower), log_pane_new(), FALSE, TRUE);
    GtkWidget* paned = gtk_vpaned_new();
    gtk_paned_pack1(GTK_PANED(paned), g_notebook, TRUE, FALSE);
    gtk_paned_pack2(GTK_PANED(paned), lower, FALSE, TRUE);
    g_layout.pages_paned = paned;
    g_layout.log_paned = lower;
    watch_pane(paned, &g_layout.pages_pos);
    watch_pane(lower, &g_layout.log_pos);
    watch_pane(mon_nodes_paned(), &g_layout.nodes_pos);

    GtkWidget* status = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(status), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(status), mon_status_new());

    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), paned, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(win), box);
    gtk_widget_show_all(box);  // the pages are shown as they are added; the window by the caller
    // Hidden until the user or the session shows it: the pages get the whole window they
    // were sized for.
    g_signal_connect(g_trace_item, "toggled", G_CALLBACK(on_trace_toggled), nullptr);
    mon_set_shown(false);
    gtk_widget_set_no_show_all(monitor, TRUE);  // a show_all of the window leaves it as it is

    qv_mainwin = win;
    ph_set_view(PluginHostView{add_page, remove_page, save_layout});
    return win;
}

void mw_restore_session(GtkWidget* win) {
    GKeyFile* kf = ph_session();
    if (!kf || !g_key_file_has_group(kf, HOST_SESSION_GROUP)) return;
    GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(win));
    const int sw = gdk_screen_get_width(screen), sh = gdk_screen_get_height(screen);
    const int w = stored_int(kf, KEY_WIDTH, 1, sw), h = stored_int(kf, KEY_HEIGHT, 1, sh);
    if (w > 0 && h > 0) {
        gtk_window_set_default_size(GTK_WINDOW(win), w, h);
        if (gtk_widget_get_realized(win)) gtk_window_resize(GTK_WINDOW(win), w, h);
    }
    // A place off the screen (another monitor since) is left to the window manager.
    const int x = stored_int(kf, KEY_X, 0, sw - 1), y = stored_int(kf, KEY_Y, 0, sh - 1);
    if (x >= 0 && y >= 0) gtk_window_move(GTK_WINDOW(win), x, y);
    if (stored_int(kf, KEY_MAXIMIZED, 0, 1) == 1) gtk_window_maximize(GTK_WINDOW(win));
    const int pages = stored_int(kf, KEY_PAGES_PANE, 0, sh), log = stored_int(kf, KEY_LOG_PANE, 0, sh);
    const int nodes = stored_int(kf, KEY_NODES_PANE, 0, sw);
    if (log >= 0) gtk_paned_set_position(GTK_PANED(g_layout.log_paned), log);
    if (nodes >= 0) gtk_paned_set_position(GTK_PANED(mon_nodes_paned()), nodes);
    g_layout.pages_pos = pages;
    const int trace = stored_int(kf, KEY_TRACE, 0, 1);
    if (trace >= 0 && g_trace_item) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_trace_item), trace == 1);
    if (mon_shown() && pages >= 0) gtk_paned_set_position(GTK_PANED(g_layout.pages_paned), pages);
    if (gchar* folder = g_key_file_get_string(kf, HOST_SESSION_GROUP, KEY_FOLDER, nullptr)) {
        gchar* local = g_filename_from_utf8(folder, -1, nullptr, nullptr, nullptr);
        if (local && g_file_test(local, G_FILE_TEST_IS_DIR))
            g_object_set_data_full(G_OBJECT(win), QV_LAST_FOLDER_KEY, local, g_free);
        else
            g_free(local);
        g_free(folder);
    }
}
