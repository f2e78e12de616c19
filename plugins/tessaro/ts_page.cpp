// Tessaro's page: the button bar, the object table and the node list in a vertical paned.
#include "ts_page.h"
#include <initializer_list>
#include "kit_widgets.h"
#include "ts_ops.h"
#include "ts_state.h"

TsWidgets ts_w{};

namespace {

constexpr const char* NMT_ITEMS[] = {"NMT", "Start node", "Stop node", "Pre-Operational",
                                     "Reset node", "Reset communication"};

void on_delay_changed(GtkSpinButton* s, gpointer) {
    ts_scan_delay_ms = static_cast<uint16_t>(gtk_spin_button_get_value_as_int(s));
}
void on_max_changed(GtkSpinButton* s, gpointer) {
    ts_node_id_max = static_cast<uint8_t>(gtk_spin_button_get_value_as_int(s));
}
void on_min_changed(GtkSpinButton* s, gpointer) {
    ts_node_id_min = static_cast<uint8_t>(gtk_spin_button_get_value_as_int(s));
}

// A GTK+ 2 cell editor drops what was typed when the keyboard focus leaves it (a click
// elsewhere in the table applies it). Leaving it keeps the typed value too, as Enter does;
// Escape still drops it.
gboolean on_editor_focus_out(GtkWidget* entry, GdkEventFocus*, gpointer) {
    g_signal_handlers_disconnect_by_func(entry, reinterpret_cast<gpointer>(on_editor_focus_out), nullptr);
    gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(entry));
    gtk_cell_editable_remove_widget(GTK_CELL_EDITABLE(entry));
    return FALSE;  // the entry needs the event as well
}

// An edit that ended otherwise must not be applied again when its entry loses the focus
// on the way out.
void on_editor_done(GtkCellEditable* editable, gpointer) {
    g_signal_handlers_disconnect_by_func(editable, reinterpret_cast<gpointer>(on_editor_focus_out), nullptr);
}

void on_write_value_editing_started(GtkCellRenderer*, GtkCellEditable* editable, gchar*, gpointer) {
    if (!GTK_IS_ENTRY(editable)) return;
    g_signal_connect(editable, "focus-out-event", G_CALLBACK(on_editor_focus_out), nullptr);
    g_signal_connect(editable, "editing-done", G_CALLBACK(on_editor_done), nullptr);
}

// Only the current page's widgets are forgotten: an older page may go after its
// successor was built.
void on_page_destroyed(GtkWidget* frame, gpointer) {
    if (frame != ts_w.frame) return;
    GtkListStore* objects = ts_w.objects;
    GtkListStore* nodes = ts_w.nodes;
    ts_w = TsWidgets{};
    ts_w.objects = objects;  // the page keeps its references until release
    ts_w.nodes = nodes;
}

// A spin button packed from the right edge inwards, with its change handler.
GtkWidget* end_spin(GtkWidget* box, double lo, double hi, double step, double value, GCallback cb,
                    KitSignal* changed) {
    GtkWidget* s = kit_spin(box, lo, hi, step, value, KitPack::End);
    *changed = kit_connect(s, "value_changed", cb, nullptr);
    return s;
}

void build_bar(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    ts_w.load = kit_button(box, "Load EDS", G_CALLBACK(ts_load_eds), nullptr);
    ts_w.read_sel = kit_button(box, "Read sel", G_CALLBACK(ts_read_selected), nullptr);
    ts_w.hd = kit_button(box, "H/D", G_CALLBACK(ts_flip_selected_radix), nullptr);
    ts_w.sel_all = kit_button(box, "Sel all", G_CALLBACK(ts_select_all), nullptr);
    ts_w.desel_all = kit_button(box, "Desel all", G_CALLBACK(ts_deselect_all), nullptr);

    // From the right edge inwards.
    ts_w.reset_toggle = gtk_toggle_button_new_with_label("  NO reset  ");
    ts_w.reset_clicked = kit_connect(ts_w.reset_toggle, "clicked", G_CALLBACK(ts_reset_toggled), nullptr);
    gtk_box_pack_end(GTK_BOX(box), ts_w.reset_toggle, FALSE, TRUE, 0);
    ts_w.cancel = kit_button(box, "Cancel", G_CALLBACK(ts_cancel_scan), nullptr, KitPack::End);
    kit_stop_control(ts_w.cancel);  // the host's stop requests end a scan with it
    kit_label(box, "ms", KitPack::End);
    ts_w.delay_spin = end_spin(box, 100, 10000, 10, ts_scan_delay_ms, G_CALLBACK(on_delay_changed),
                               &ts_w.delay_changed);
    kit_label(box, "Delay", KitPack::End);
    ts_w.max_spin = end_spin(box, 1, 127, 1, ts_node_id_max, G_CALLBACK(on_max_changed), &ts_w.max_changed);
    kit_label(box, "max", KitPack::End);
    ts_w.min_spin = end_spin(box, 1, 127, 1, ts_node_id_min, G_CALLBACK(on_min_changed), &ts_w.min_changed);
    kit_label(box, "min", KitPack::End);
    kit_label(box, "Node-ID", KitPack::End);
    ts_w.scan = kit_button(box, "Scan Network", G_CALLBACK(ts_scan_network), nullptr, KitPack::End);
    ts_w.nmt = gtk_combo_box_new_text();
    for (const char* item : NMT_ITEMS) gtk_combo_box_append_text(GTK_COMBO_BOX(ts_w.nmt), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(ts_w.nmt), 0);
    g_signal_connect(ts_w.nmt, "changed", G_CALLBACK(ts_nmt_changed), nullptr);
    gtk_box_pack_end(GTK_BOX(box), ts_w.nmt, FALSE, TRUE, 0);

    for (GtkWidget* w : {ts_w.read_sel, ts_w.hd, ts_w.sel_all, ts_w.desel_all, ts_w.nmt})
        gtk_widget_set_sensitive(w, FALSE);
}

void text_column(GtkWidget* view, const char* title, int column, const char* extra_attr = nullptr,
                 int extra_column = 0, GtkCellRenderer* r = nullptr) {
    if (!r) r = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(title, r, "text", column, nullptr);
    if (extra_attr) gtk_tree_view_column_add_attribute(c, r, extra_attr, extra_column);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
}

void toggle_column(GtkWidget* view, const char* title, TsCell cell, int activatable, int active,
                   int radio, GCallback cb) {
    GtkCellRenderer* r = gtk_cell_renderer_toggle_new();
    GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(
        title, r, "activatable", activatable, "active", active, nullptr);
    if (radio >= 0) gtk_tree_view_column_add_attribute(c, r, "radio", radio);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
    ts_w.cells[cell] = r;
    ts_w.cell_signals[cell] = kit_connect(r, "toggled", cb, nullptr);
}

GtkWidget* build_object_view() {
    ts_w.objects = gtk_list_store_new(
        TC_COUNT, G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
        G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
        G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
        G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
        G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
        G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(ts_w.objects));
    text_column(view, "Node", TC_NODE);
    text_column(view, "Index", TC_INDEX);
    text_column(view, "Sub", TC_SUB);
    text_column(view, "Parameter name", TC_NAME);
    text_column(view, "Data type", TC_TYPE_NAME);
    text_column(view, "RW", TC_ACCESS);
    text_column(view, "Read value", TC_READ);
    toggle_column(view, "R", CELL_READ, TC_R_ACTIVATABLE, TC_R_ACTIVE, TC_R_RADIO,
                  G_CALLBACK(ts_read_row));

    GtkCellRenderer* edit = gtk_cell_renderer_text_new();
    text_column(view, "Write value", TC_WRITE, "editable", TC_W_EDITABLE, edit);
    ts_w.cells[CELL_WRITE_VALUE] = edit;
    ts_w.cell_signals[CELL_WRITE_VALUE] = kit_connect(edit, "edited", G_CALLBACK(ts_edit_write_value), nullptr);
    g_signal_connect(edit, "editing-started", G_CALLBACK(on_write_value_editing_started), nullptr);

    toggle_column(view, "W", CELL_WRITE, TC_W_ACTIVATABLE, TC_W_ACTIVE, TC_W_RADIO,
                  G_CALLBACK(ts_write_row));
    text_column(view, "Transaction", TC_TRANSACTION);
    text_column(view, "Default value", TC_DEFAULT);
    text_column(view, "PDO", TC_PDO);
    text_column(view, "Radix", TC_RADIX);
    toggle_column(view, "H/D", CELL_HD, TC_HD_ACTIVATABLE, TC_HD_ACTIVE, TC_HD_RADIO,
                  G_CALLBACK(ts_flip_row_radix));
    toggle_column(view, "Sel", CELL_SEL, TC_SEL_ACTIVATABLE, TC_SEL, -1,
                  G_CALLBACK(ts_toggle_row_selection));
    text_column(view, "", TC_EMPTY);
    ts_w.object_view = view;
    return view;
}

GtkWidget* build_node_view() {
    ts_w.nodes = gtk_list_store_new(NC_COUNT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING,
                                      G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(ts_w.nodes));
    text_column(view, "Node", NC_NODE_TEXT, "cell-background", NC_COLOUR);
    // Spaced to stand over the four numbers of the identity text.
    text_column(view, "  Device type     Vendor ID       Prod. code       Revision", NC_IDENTITY,
                "cell-background", NC_COLOUR);
    ts_w.row_activated = kit_connect(view, "row-activated", G_CALLBACK(ts_node_row_activated), nullptr);
    ts_w.node_view = view;
    return view;
}

}  // namespace

GtkWidget* ts_build_page(void) {
    ts_page_release();
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = kit_page_frame(&vbox);
    ts_w.frame = frame;
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    build_bar(vbox);

    ts_w.upper_scroll = kit_scrolled(build_object_view());
    ts_w.lower_scroll = kit_scrolled(build_node_view());
    kit_vpaned(vbox, ts_w.upper_scroll, ts_w.lower_scroll);
    return frame;
}

void ts_page_show_settings(void) {
    if (ts_w.min_spin) kit_spin_set_quiet(ts_w.min_spin, ts_w.min_changed, ts_node_id_min);
    if (ts_w.max_spin) kit_spin_set_quiet(ts_w.max_spin, ts_w.max_changed, ts_node_id_max);
    if (ts_w.delay_spin) kit_spin_set_quiet(ts_w.delay_spin, ts_w.delay_changed, ts_scan_delay_ms);
}

void ts_page_release(void) {
    // Nothing of this library runs when the host destroys the page after the release.
    if (ts_w.frame)
        g_signal_handlers_disconnect_by_func(ts_w.frame, reinterpret_cast<gpointer>(on_page_destroyed),
                                             nullptr);
    if (ts_w.objects) g_object_unref(ts_w.objects);
    if (ts_w.nodes) g_object_unref(ts_w.nodes);
    ts_w = TsWidgets{};
}
