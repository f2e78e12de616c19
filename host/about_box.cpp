// The About box: program, version and bus in the dialog's own fields, the loaded plug-ins
// as a list below them.
#include "about_box.h"
#include <string>
#include "plugin_host.h"

namespace {

GtkWidget* g_box = nullptr;
GtkListStore* g_plugins = nullptr;  // the box's list, refilled when the box is asked for again

enum PluginColumn { COL_NAME, COL_VERSION, COL_DESCRIPTION, COL_COUNT };
constexpr const char* COLUMN_TITLES[COL_COUNT] = {"Plug-in", "Version", "Description"};

// Plug-in texts come from foreign libraries: whatever bytes they hold, GTK gets UTF-8.
std::string valid_text(const char* text) {
    gchar* valid = g_utf8_make_valid(text ? text : "", -1);
    std::string out = valid;
    g_free(valid);
    return out;
}

// The description's first line names the deliverable and its version.
std::string first_line(const char* text) {
    std::string all = valid_text(text);
    return all.substr(0, all.find('\n'));
}

void fill_list(GtkListStore* store) {
    gtk_list_store_clear(store);
    for (const LoadedPlugin& p : ph_plugins()) {
        gchar* version = g_strdup_printf("0x%X", p.version);
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, COL_NAME, valid_text(p.name).c_str(), COL_VERSION, version, COL_DESCRIPTION,
                           first_line(p.description).c_str(), -1);
        g_free(version);
    }
}

GtkWidget* plugin_list() {
    GtkListStore* store = gtk_list_store_new(COL_COUNT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    fill_list(store);
    g_plugins = store;
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    for (int c = 0; c < COL_COUNT; ++c)
        gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                    gtk_tree_view_column_new_with_attributes(
                                        COLUMN_TITLES[c], gtk_cell_renderer_text_new(), "text", c, nullptr));
    gtk_widget_set_name(view, "about_plugins");
    GtkWidget* frame = gtk_frame_new("Plug-ins loaded");
    gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
    gtk_container_add(GTK_CONTAINER(frame), view);
    return frame;
}

void on_response(GtkDialog* box, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(box)); }

}  // namespace

GtkWidget* about_box_show(GtkWindow* parent, const char* bus_name) {
    if (g_box) {
        fill_list(g_plugins);  // plug-ins may have been reloaded or unloaded meanwhile
        gtk_window_present(GTK_WINDOW(g_box));
        return g_box;
    }
    g_box = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(g_box);
    gtk_about_dialog_set_program_name(about, "quorvel");
    gtk_about_dialog_set_version(about, QV_VERSION);
    std::string comments = std::string("CAN bus monitor with CANopen plug-ins\n\nBus: ") + (bus_name ? bus_name : "");
    gtk_about_dialog_set_comments(about, comments.c_str());
    // The icon is there once quorvel is installed; a build tree's quorvel shows no logo
    // rather than the "missing image" picture.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "quorvel"))
        gtk_about_dialog_set_logo_icon_name(about, "quorvel");
    else
        gtk_about_dialog_set_logo(about, nullptr);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(g_box))), plugin_list(), TRUE, TRUE, 0);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(g_box), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(g_box), TRUE);
    }
    g_signal_connect(g_box, "response", G_CALLBACK(on_response), nullptr);
    g_signal_connect(g_box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         g_box = nullptr;
                         g_plugins = nullptr;
                     }),
                     nullptr);
    gtk_widget_show_all(g_box);
    return g_box;
}

GtkWidget* about_box_current() { return g_box; }
