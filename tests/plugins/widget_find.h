// Small lookups in a plug-in's widget tree for the plug-in tests.
//
//   GtkWidget* b = wf::button(page, "CAN IDs");
//   gtk_button_clicked(GTK_BUTTON(b));
//   auto rows = wf::rows(wf::first<GtkTreeView>(page));
#pragma once
#include <string>
#include <vector>
#include <gtk/gtk.h>

namespace wf {

inline std::vector<GtkWidget*> children(GtkWidget* w) {
    std::vector<GtkWidget*> out;
    if (!GTK_IS_CONTAINER(w)) return out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

// Every widget below `root` (depth first, root included) of type `type`.
inline void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& out) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(root);
    for (GtkWidget* c : children(root)) collect(c, type, out);
}

inline std::vector<GtkWidget*> all(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> out;
    collect(root, type, out);
    return out;
}

inline GtkWidget* button(GtkWidget* root, const std::string& label) {
    for (GtkWidget* b : all(root, GTK_TYPE_BUTTON)) {
        const char* l = gtk_button_get_label(GTK_BUTTON(b));
        if (l && label == l) return b;
    }
    return nullptr;
}

// Text columns of every row of a tree view's model; NULL strings become "<null>".
inline std::vector<std::vector<std::string>> rows(GtkTreeView* view, int columns) {
    std::vector<std::vector<std::string>> out;
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) {
            gchar* s = nullptr;
            gtk_tree_model_get(model, &it, c, &s, -1);
            row.emplace_back(s ? s : "<null>");
            g_free(s);
        }
        out.push_back(row);
    }
    return out;
}

// Hands a page to a test "host" and destroys it as the host would at the end.
inline void destroy_page(GtkWidget* page) {
    if (!page) return;
    g_object_ref_sink(page);
    gtk_widget_destroy(page);
    g_object_unref(page);
}

}  // namespace wf
