// Lumica's page and the switching between its four reference tables.
#include "lu_page.h"
#include "host_api.h"
#include "kit_widgets.h"
#include "lu_state.h"
#include "lu_tables.h"

namespace {

struct PageLayout {
    const char* button;
    const char* code_title;
    const char* text_title;
    void (*fill)(GtkListStore*);
};

// Indexed by page - 1.
constexpr PageLayout pages[] = {
    {"SDO Abort Codes", " Abort Code (Hex)", " Description", lu_fill_abort_codes},
    {"Emergency Codes", " Emergency Code (Hex)", " Description", lu_fill_emcy_codes},
    {"CAN IDs", "   CAN-IDs Dec (Hex)", " Configured - green.  Restricted - orange.",
     lu_fill_can_ids},
    {"CiA Bit Rate", " Index", " Bit Rate", lu_fill_bit_rates},
};
constexpr int PAGE_COUNT = sizeof pages / sizeof pages[0];

// Widgets of the page; cleared when the host destroys it.
GtkWidget* page_frame = nullptr;
GtkWidget* buttons[PAGE_COUNT] = {};
GtkListStore* store = nullptr;
GtkTreeViewColumn* code_column = nullptr;
GtkTreeViewColumn* text_column = nullptr;

void set_buttons_sensitive(gboolean on) {
    for (GtkWidget* b : buttons) gtk_widget_set_sensitive(b, on);
}

void on_button_clicked(GtkButton*, gpointer page) { lu_show_page(GPOINTER_TO_INT(page)); }

// Both columns draw with one renderer; the code column must not inherit the background
// the description column left on it for the previous cell.
void code_cell_plain(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel*, GtkTreeIter*,
                     gpointer) {
    g_object_set(cell, "cell-background-set", FALSE, NULL);
}

// Each page drops its own store; only the current page's widgets are forgotten, because
// an older page may go after its successor was built.
void on_page_destroyed(GtkWidget* frame, gpointer page_store) {
    g_object_unref(page_store);
    if (frame != page_frame) return;
    page_frame = nullptr;
    for (GtkWidget*& b : buttons) b = nullptr;
    code_column = text_column = nullptr;
    store = nullptr;
}

}  // namespace

GtkWidget* lu_build_page(void) {
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = kit_page_frame(&vbox);

    GtkWidget* bar = kit_row(vbox);
    for (int i = 0; i < PAGE_COUNT; ++i)
        buttons[i] = kit_button(bar, pages[i].button, G_CALLBACK(on_button_clicked), GINT_TO_POINTER(i + 1));

    store = gtk_list_store_new(LU_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_box_pack_end(GTK_BOX(vbox), kit_scrolled(view), TRUE, TRUE, 0);

    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    code_column = gtk_tree_view_column_new_with_attributes("", cell, "text", LU_COL_CODE, NULL);
    gtk_tree_view_column_set_cell_data_func(code_column, cell, code_cell_plain, nullptr, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), code_column);
    text_column = gtk_tree_view_column_new_with_attributes("", cell, "text", LU_COL_TEXT,
                                                           "cell-background", LU_COL_COLOUR,
                                                           NULL);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), text_column);

    set_buttons_sensitive(TRUE);
    page_frame = frame;
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), store);
    return frame;
}

void lu_show_page(int page) {
    if (page < 1 || page > PAGE_COUNT || page_frame == nullptr) return;
    const PageLayout& layout = pages[page - 1];
    set_buttons_sensitive(FALSE);
    gtk_list_store_clear(store);
    gtk_tree_view_column_set_title(code_column, layout.code_title);
    gtk_tree_view_column_set_title(text_column, layout.text_title);
    layout.fill(store);
    gtk_tree_view_columns_autosize(GTK_TREE_VIEW(gtk_tree_view_column_get_tree_view(code_column)));
    lu_current_page = static_cast<uint16_t>(page);
    qvpg_autosave();
    set_buttons_sensitive(TRUE);
}

void lu_page_show_settings(void) { lu_show_page(lu_current_page); }
