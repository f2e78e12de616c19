// Lumica's page: the buttons of the four tables and the table view.
#include "lu_page.h"
#include "kit_page.h"
#include "kit_widgets.h"
#include "lu_ops.h"
#include "lu_state.h"

namespace {

// The button of each table, by page.
struct Button {
    int page;
    const char* text;
    const char* name;
};
constexpr Button BUTTONS[] = {
    {LU_PAGE_ABORT, "SDO Abort Codes", "lu-abort"},
    {LU_PAGE_EMCY, "Emergency Codes", "lu-emcy"},
    {LU_PAGE_CAN_IDS, "CAN IDs", "lu-can-ids"},
    {LU_PAGE_BIT_RATES, "CiA Bit Rate", "lu-bit-rate"},
};
constexpr int BUTTON_COUNT = sizeof BUTTONS / sizeof BUTTONS[0];

// Widgets of the page; cleared when the host destroys it.
struct Widgets {
    GtkWidget* buttons[BUTTON_COUNT];
    GtkListStore* store;
    GtkTreeViewColumn* code_column;
    GtkTreeViewColumn* text_column;
};

Widgets w{};

void forget_widgets() { w = Widgets{}; }

// Both columns draw with one renderer; the code column must not inherit the background
// the description column left on it for the previous cell.
void code_cell_plain(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel*, GtkTreeIter*, gpointer) {
    g_object_set(cell, "cell-background-set", FALSE, NULL);
}

// Each page drops its own store when the host destroys it.
void drop_store(GtkWidget*, gpointer store) { g_object_unref(store); }

}  // namespace

GtkWidget* lu_build_page(void) {
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = kit_page_new(&vbox, forget_widgets);

    GtkWidget* bar = kit_row(vbox);
    for (int i = 0; i < BUTTON_COUNT; ++i)
        w.buttons[i] = kit_name(kit_op_button(bar, BUTTONS[i].text, lu_show_page, BUTTONS[i].page), BUTTONS[i].name);

    w.store = gtk_list_store_new(LU_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = kit_name(gtk_tree_view_new_with_model(GTK_TREE_MODEL(w.store)), "lu-table");
    gtk_box_pack_end(GTK_BOX(vbox), kit_scrolled(view), TRUE, TRUE, 0);

    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    w.code_column = gtk_tree_view_column_new_with_attributes("", cell, "text", LU_COL_CODE, NULL);
    gtk_tree_view_column_set_cell_data_func(w.code_column, cell, code_cell_plain, nullptr, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), w.code_column);
    w.text_column =
        gtk_tree_view_column_new_with_attributes("", cell, "text", LU_COL_TEXT, "cell-background", LU_COL_COLOUR, NULL);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), w.text_column);

    lu_page_buttons_sensitive(true);
    g_signal_connect(frame, "destroy", G_CALLBACK(drop_store), w.store);
    return frame;
}

bool lu_page_live(void) { return w.store != nullptr; }

void lu_page_buttons_sensitive(bool on) {
    for (GtkWidget* b : w.buttons) kit_set_sensitive(b, on);
}

void lu_page_show_table(const LuTable& table) {
    if (w.store == nullptr) return;
    gtk_list_store_clear(w.store);
    gtk_tree_view_column_set_title(w.code_column, table.code_title);
    gtk_tree_view_column_set_title(w.text_column, table.text_title);
    table.fill(w.store);
    gtk_tree_view_columns_autosize(GTK_TREE_VIEW(gtk_tree_view_column_get_tree_view(w.code_column)));
}
