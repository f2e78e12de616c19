// Main window: menu, plug-in notebook and log pane.
#include "main_window.h"
#include <algorithm>
#include <string>
#include <vector>
#include "about_box.h"
#include "host_api.h"
#include "log_pane.h"
#include "plugin_host.h"
#include "stop_request.h"

namespace {

GtkWidget* g_notebook = nullptr;
GtkWidget* g_window = nullptr;
std::string g_bus_name;  // the --bus value, for the About box
// The window is never opened smaller than this, even with small or no pages.
constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 480;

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

void add_item(GtkWidget* menu, const char* label, GCallback cb) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    g_signal_connect(item, "activate", cb, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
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
    const int width = std::min(std::max(whole.width, kMinWindowWidth), mon.width);
    const int height = std::min(std::max(whole.height, kMinWindowHeight), mon.height);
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
    gtk_window_set_default_size(GTK_WINDOW(win), kMinWindowWidth, kMinWindowHeight);
    g_window = win;
    g_signal_connect(win, "destroy", G_CALLBACK(on_window_destroyed), nullptr);
    gdk_event_handler_set(on_gdk_event, nullptr, nullptr);

    GtkWidget* menu = gtk_menu_new();
    add_item(menu, "_Save session", G_CALLBACK(on_save));
    add_item(menu, "_Reload plug-ins", G_CALLBACK(on_reload));
    add_item(menu, "_Unload this page", G_CALLBACK(on_unload));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    add_item(menu, "_Quit", G_CALLBACK(on_quit));
    GtkWidget* top = gtk_menu_item_new_with_mnemonic("_File");
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    GtkWidget* help = gtk_menu_new();
    add_item(help, "_About", G_CALLBACK(on_about));
    top = gtk_menu_item_new_with_mnemonic("_Help");
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), help);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);

    g_notebook = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(g_notebook), TRUE);
    g_signal_connect(g_notebook, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { g_notebook = nullptr; }), nullptr);

    GtkWidget* paned = gtk_vpaned_new();
    gtk_paned_pack1(GTK_PANED(paned), g_notebook, TRUE, FALSE);
    gtk_paned_pack2(GTK_PANED(paned), log_pane_new(), FALSE, TRUE);

    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), paned, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(win), box);
    gtk_widget_show_all(box);  // the pages are shown as they are added; the window by the caller

    qv_mainwin = win;
    ph_set_view(PluginHostView{add_page, remove_page});
    return win;
}
