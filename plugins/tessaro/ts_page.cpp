// Tessaro's page: the button bar, the object table and the node list in a vertical paned,
// the trampolines of the cells, the node list and the NMT combo, and the functions the
// operations use to read and show rows.
#include "ts_page.h"
#include "kit_page.h"
#include "kit_widgets.h"
#include "ts_ops.h"
#include "ts_state.h"

namespace {

// All widget pointers and signal handles the page touches after building. forget_widgets assigns a
// fresh value-initialised Widgets over the same static object. Every pointer then reads null, and
// every member keeps its address, so ts_row_guard's pointers into it stay valid for the next page.
struct Widgets {
    // Indexed by TsControl. build_bar fills all seven entries.
    GtkWidget* controls[TS_CONTROLS];
    GtkWidget* reset_toggle;
    GtkWidget* delay_spin;
    GtkWidget* max_spin;
    GtkWidget* min_spin;
    // The six handlers the busy guard blocks: the five cells' and the node list's.
    KitSignal cell_signals[CELL_COUNT];
    // The node list's handler. It is listed in ts_row_guard, so a double-click on a node does
    // nothing while a table operation holds the guard.
    KitSignal row_activated;
    // Filled by kit_spin_setting through its pointer argument. ts_page_show_settings passes these
    // handles back to kit_spin_set_quiet.
    KitSignal delay_changed;
    KitSignal max_changed;
    KitSignal min_changed;
    KitSignal reset_clicked;
};

// Static and value-initialised, so every pointer is null before ts_build_page runs.
Widgets w{};
// Kept by the kit until the release.
GtkListStore* objects = nullptr;  // TC_COUNT columns
// Lives as long as the kit keeps it, like `objects`. The host destroying the page does not empty
// either store.
GtkListStore* nodes = nullptr;    // NC_COUNT columns
// Meaningful only while cursor_set is true. List store iterators stay valid as long as their row
// exists, so it may be held across scan steps.
GtkTreeIter cursor;               // the scan's cursor row in `nodes`
bool cursor_set = false;

// The host destroyed the page: its widgets are gone, the stores stay.
void forget_widgets() { w = Widgets{}; }

GtkTreeModel* object_model() { return GTK_TREE_MODEL(objects); }
GtkTreeModel* node_model() { return GTK_TREE_MODEL(nodes); }

// Row is a 0-based position. Every caller below does nothing, or keeps its default value, when
// this returns false.
bool object_at(int row, GtkTreeIter* it) { return kit_store_iter(objects, row, it); }
bool node_at(int row, GtkTreeIter* it) { return kit_store_iter(nodes, row, it); }

// Returns 0 for a row that is not there; ts_page_object_number relies on this for "no row". The
// column must be one of the store's G_TYPE_INT columns.
int object_int(int row, int column) {
    GtkTreeIter it;
    gint v = 0;
    if (object_at(row, &it)) gtk_tree_model_get(object_model(), &it, column, &v, -1);
    return v;
}

// FALSE for a missing row. The gboolean is turned into a C++ bool so callers can compare it
// directly.
bool object_bool(int row, int column) {
    GtkTreeIter it;
    gboolean v = FALSE;
    if (object_at(row, &it)) gtk_tree_model_get(object_model(), &it, column, &v, -1);
    return v != FALSE;
}

// ---- trampolines ----
void on_read_cell(GtkCellRendererToggle*, gchar* path, gpointer) { ts_read_row(path); }
// Each cell passes the row's tree path text, not a row number. The operation looks the row up
// again from that text after every wait.
void on_write_cell(GtkCellRendererToggle*, gchar* path, gpointer) { ts_write_row(path); }
void on_hd_cell(GtkCellRendererToggle*, gchar* path, gpointer) { ts_flip_row_radix(path); }
void on_sel_cell(GtkCellRendererToggle*, gchar* path, gpointer) { ts_toggle_row_selection(path); }
void on_write_value_edited(GtkCellRendererText*, gchar* path, gchar* text, gpointer) {
    ts_edit_write_value(path, text);
}
// ts_page_show_reset blocks this handler while it changes the toggle, so only real clicks reach
// ts_toggle_reset.
void on_reset_clicked(GtkWidget*, gpointer) { ts_toggle_reset(); }
void on_node_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    // A path with no indices would have nothing to read at [0]; the depth check skips it.
    if (path != nullptr && gtk_tree_path_get_depth(path) > 0) ts_node_row_activated(gtk_tree_path_get_indices(path)[0]);
}

// A GTK+ 2 cell editor drops what was typed when the keyboard focus leaves it (a click
// elsewhere in the table applies it). Leaving it keeps the typed value too, as Enter does;
// Escape still drops it.
gboolean on_editor_focus_out(GtkWidget* entry, GdkEventFocus*, gpointer) {
    // Disconnected before the edit is ended, so this runs once per editor. Ending the edit also
    // emits "editing-done", which reaches on_editor_done.
    g_signal_handlers_disconnect_by_func(entry, reinterpret_cast<gpointer>(on_editor_focus_out), nullptr);
    // The text renderer listens for this on its entry and emits "edited" with the entry's text,
    // which reaches ts_edit_write_value. After Escape the entry is marked cancelled and no
    // "edited" follows.
    gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(entry));
    // Takes the entry out of the view; without this the editor would stay open after losing focus.
    gtk_cell_editable_remove_widget(GTK_CELL_EDITABLE(entry));
    return FALSE;  // the entry needs the event as well
}

// An edit that ended otherwise must not be applied again when its entry loses the focus
// on the way out.
void on_editor_done(GtkCellEditable* editable, gpointer) {
    g_signal_handlers_disconnect_by_func(editable, reinterpret_cast<gpointer>(on_editor_focus_out), nullptr);
}

// Each edit gets a new editable, so the two handlers are attached again every time. They are
// connected directly rather than through kit_connect, so the busy guard does not block them.
void on_write_value_editing_started(GtkCellRenderer*, GtkCellEditable* editable, gchar*, gpointer) {
    if (!GTK_IS_ENTRY(editable)) return;
    g_signal_connect(editable, "focus-out-event", G_CALLBACK(on_editor_focus_out), nullptr);
    g_signal_connect(editable, "editing-done", G_CALLBACK(on_editor_done), nullptr);
}

// ---- building ----
void build_bar(GtkWidget* vbox) {
    // The five buttons on the left are packed in reading order. Everything after them is packed
    // from the right edge inwards, so each later widget appears to the left of the one before.
    GtkWidget* box = kit_row(vbox);
    GtkWidget** c = w.controls;
    c[TS_LOAD] = kit_name(kit_op_button(box, "Load EDS", ts_load_eds), "ts-load");
    c[TS_READ_SEL] = kit_name(kit_op_button(box, "Read sel", ts_read_selected), "ts-read-sel");
    c[TS_HD] = kit_name(kit_op_button(box, "H/D", ts_flip_selected_radix), "ts-hd");
    c[TS_SEL_ALL] = kit_name(kit_op_button(box, "Sel all", ts_select_all), "ts-sel-all");
    c[TS_DESEL_ALL] = kit_name(kit_op_button(box, "Desel all", ts_deselect_all), "ts-desel-all");

    // From the right edge inwards.
    const KitPack end = KitPack::End;
    // Starts with the same text that ts_page_show_reset uses for the released state.
    w.reset_toggle = kit_name(gtk_toggle_button_new_with_label("  NO reset  "), "ts-reset");
    // The handle is kept so ts_page_show_reset can block this handler by its id.
    w.reset_clicked = kit_connect(w.reset_toggle, "clicked", G_CALLBACK(on_reset_clicked), nullptr);
    kit_pack(box, w.reset_toggle, end);
    GtkWidget* cancel = kit_name(kit_op_button(box, "Cancel", ts_cancel_scan, end), "ts-cancel");
    kit_stop_control(cancel);  // the host's stop requests end a scan with it
    kit_label(box, "ms", end);
    // The range 100..10000 equals the clamp on "tess_delay_scan" in ts_session. A restored delay
    // therefore always fits the spin.
    w.delay_spin =
        kit_name(kit_spin_setting(box, 100, 10000, 10, &ts_scan_delay_ms, &w.delay_changed, end), "ts-delay");
    kit_label(box, "Delay", end);
    // The range 1..127 matches the clamp on both node-ID session keys.
    w.max_spin = kit_name(kit_spin_setting(box, 1, 127, 1, &ts_node_id_max, &w.max_changed, end), "ts-max");
    kit_label(box, "max", end);
    w.min_spin = kit_name(kit_spin_setting(box, 1, 127, 1, &ts_node_id_min, &w.min_changed, end), "ts-min");
    kit_label(box, "min", end);
    kit_label(box, "Node-ID", end);
    // Packed at the end after the "Node-ID" label, so it sits left of the range spins and the NMT
    // combo sits left of it.
    c[TS_SCAN] = kit_name(kit_op_button(box, "Scan Network", ts_scan_network, end), "ts-scan");
    c[TS_NMT] = kit_name(kit_nmt_combo(box, ts_nmt_combo_changed, end), "ts-nmt");

    // Of the seven controls, only "Load EDS" and "Scan Network" start sensitive.
    for (TsControl off : {TS_READ_SEL, TS_HD, TS_SEL_ALL, TS_DESEL_ALL, TS_NMT}) ts_page_sensitive(off, false);
}

// The optional second attribute binds one more renderer property to a model column, such as
// "editable" or "cell-background". A caller may pass its own renderer so it can connect that
// renderer's signals itself.
void text_column(GtkWidget* view, const char* title, int column, const char* extra_attr = nullptr, int extra_column = 0,
                 GtkCellRenderer* r = nullptr) {
    if (!r) r = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(title, r, "text", column, nullptr);
    if (extra_attr) gtk_tree_view_column_add_attribute(c, r, extra_attr, extra_column);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
}

// "activatable" and "active" come from model columns. A negative `radio` binds no radio column;
// only "Sel" uses that. The "toggled" handle goes into cell_signals[cell], where ts_row_guard
// expects it.
void toggle_column(GtkWidget* view, const char* title, TsCell cell, int activatable, int active, int radio,
                   GCallback cb) {
    GtkCellRenderer* r = gtk_cell_renderer_toggle_new();
    GtkTreeViewColumn* c =
        gtk_tree_view_column_new_with_attributes(title, r, "activatable", activatable, "active", active, nullptr);
    if (radio >= 0) gtk_tree_view_column_add_attribute(c, r, "radio", radio);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
    w.cell_signals[cell] = kit_connect(r, "toggled", cb, nullptr);
}

GtkWidget* build_object_view() {
    // One type per TC_ column in the enum's order: two ints, thirteen booleans, thirteen strings.
    // A new column needs its type at the same position as its constant.
    kit_page_keep(&objects,
                  gtk_list_store_new(TC_COUNT, G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                                     G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                                     G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                                     G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                     G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                     G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
    GtkWidget* view = kit_name(gtk_tree_view_new_with_model(object_model()), "ts-objects");
    text_column(view, "Node", TC_NODE);
    text_column(view, "Index", TC_INDEX);
    text_column(view, "Sub", TC_SUB);
    text_column(view, "Parameter name", TC_NAME);
    text_column(view, "Data type", TC_TYPE_NAME);
    text_column(view, "RW", TC_ACCESS);
    text_column(view, "Read value", TC_READ);
    toggle_column(view, "R", CELL_READ, TC_R_ACTIVATABLE, TC_R_ACTIVE, TC_R_RADIO, G_CALLBACK(on_read_cell));

    GtkCellRenderer* edit = gtk_cell_renderer_text_new();
    // Editable per row through TC_W_EDITABLE. ts_page_append_object leaves that false for octet
    // strings, whose values come from files.
    text_column(view, "Write value", TC_WRITE, "editable", TC_W_EDITABLE, edit);
    w.cell_signals[CELL_WRITE_VALUE] = kit_connect(edit, "edited", G_CALLBACK(on_write_value_edited), nullptr);
    g_signal_connect(edit, "editing-started", G_CALLBACK(on_write_value_editing_started), nullptr);

    toggle_column(view, "W", CELL_WRITE, TC_W_ACTIVATABLE, TC_W_ACTIVE, TC_W_RADIO, G_CALLBACK(on_write_cell));
    text_column(view, "Transaction", TC_TRANSACTION);
    text_column(view, "Default value", TC_DEFAULT);
    text_column(view, "PDO", TC_PDO);
    text_column(view, "Radix", TC_RADIX);
    toggle_column(view, "H/D", CELL_HD, TC_HD_ACTIVATABLE, TC_HD_ACTIVE, TC_HD_RADIO, G_CALLBACK(on_hd_cell));
    // Sel is bound to no radio column, so it never shows the running look.
    toggle_column(view, "Sel", CELL_SEL, TC_SEL_ACTIVATABLE, TC_SEL, -1, G_CALLBACK(on_sel_cell));
    text_column(view, "", TC_EMPTY);
    return view;
}

GtkWidget* build_node_view() {
    kit_page_keep(&nodes,
                  gtk_list_store_new(NC_COUNT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING));
    // A new store replaces the old one, and any cursor into the old store is void.
    cursor_set = false;
    GtkWidget* view = kit_name(gtk_tree_view_new_with_model(node_model()), "ts-nodes");
    // The background comes from NC_COLOUR, which ts_page_set_node_colour sets per row.
    text_column(view, "Node", NC_NODE_TEXT, "cell-background", NC_COLOUR);
    // Spaced to stand over the four numbers of the identity text.
    text_column(view, "  Device type     Vendor ID       Prod. code       Revision", NC_IDENTITY, "cell-background",
                NC_COLOUR);
    w.row_activated = kit_connect(view, "row-activated", G_CALLBACK(on_node_activated), nullptr);
    return view;
}

}  // namespace

// No controls are changed, and six handlers are blocked. The pointers point into the static `w`,
// so they stay valid while pages are built and destroyed.
const KitBusyPlan ts_row_guard = {nullptr,
                                  nullptr,
                                  {&w.row_activated, &w.cell_signals[CELL_READ], &w.cell_signals[CELL_WRITE_VALUE],
                                   &w.cell_signals[CELL_WRITE], &w.cell_signals[CELL_HD], &w.cell_signals[CELL_SEL]}};

GtkWidget* ts_build_page(void) {
    GtkWidget* vbox = nullptr;
    // forget_widgets runs when the host destroys the page.
    GtkWidget* frame = kit_page_new(&vbox, forget_widgets);
    build_bar(vbox);
    // Built into a variable first so the object view and its store exist before the node view. C++
    // leaves the evaluation order of call arguments unspecified.
    GtkWidget* object_view = build_object_view();
    kit_panes(vbox, object_view, build_node_view());
    return frame;
}

void ts_page_show_settings(void) {
    // The handler stays blocked while the value is set, so restoring a setting does not run the
    // code that handles user changes.
    kit_spin_set_quiet(w.min_spin, w.min_changed, ts_node_id_min);
    kit_spin_set_quiet(w.max_spin, w.max_changed, ts_node_id_max);
    kit_spin_set_quiet(w.delay_spin, w.delay_changed, ts_scan_delay_ms);
}

void ts_page_sensitive(TsControl control, bool on) { kit_set_sensitive(w.controls[control], on); }

void ts_page_show_reset(bool on) {
    // Null before the page is built or after the host destroyed it; then the call does nothing.
    if (w.reset_toggle == nullptr) return;
    gtk_button_set_label(GTK_BUTTON(w.reset_toggle), on ? "Reset Node" : "  NO reset  ");
    // Blocked: setting the state must not count as another click.
    g_signal_handler_block(w.reset_toggle, w.reset_clicked.id);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.reset_toggle), on);
    g_signal_handler_unblock(w.reset_toggle, w.reset_clicked.id);
}

void ts_page_nmt_idle(void) {
    // Item 0 is the combo's title item.
    if (w.controls[TS_NMT] != nullptr) gtk_combo_box_set_active(GTK_COMBO_BOX(w.controls[TS_NMT]), 0);
}

int ts_page_object_count(void) { return kit_store_rows(objects); }
int ts_page_object_row(const char* path) { return kit_store_row(objects, path); }
int ts_page_object_number(int row) { return object_int(row, TC_NUM); }
int ts_page_object_type(int row) { return object_int(row, TC_TYPE); }
bool ts_page_object_selected(int row) { return object_bool(row, TC_SEL); }
// Mirrors the R toggle, which ts_page_append_object sets from the DD_READ flag.
bool ts_page_object_readable(int row) { return object_bool(row, TC_R_ACTIVE); }
// Mirrors the H/D toggle, which is set when the object's radix_value is not 0.
bool ts_page_object_has_radix(int row) { return object_bool(row, TC_HD_ACTIVE); }

void ts_page_clear_objects(void) { kit_store_clear(objects); }

void ts_page_append_object(int num, const DdRowText& t) {
    // Before the page is built, nothing is appended and the object is silently dropped.
    if (!objects) return;
    char read[DD_FIELD_SIZE];
    kit_printable(t.read_value, read, sizeof read);
    const bool readable = (t.flags & DD_READ) != 0, writable = (t.flags & DD_WRITE) != 0;
    const bool radix = t.radix_value != 0;
    GtkTreeIter it;
    gtk_list_store_append(objects, &it);
    // A new row starts selected, with node "0" and all three running radios off. For example, a
    // read-only object gets R activatable and active, W off and not editable, and H/D only if it
    // has a radix value.
    gtk_list_store_set(objects, &it, TC_NUM, num, TC_TYPE, int(t.type), TC_R_ACTIVATABLE, readable, TC_R_ACTIVE,
                       readable, TC_R_RADIO, FALSE, TC_W_EDITABLE, writable && t.type != VAL_OCTET_STRING,
                       TC_W_ACTIVATABLE, writable, TC_W_ACTIVE, writable, TC_W_RADIO, FALSE, TC_HD_ACTIVATABLE, radix,
                       TC_HD_ACTIVE, radix, TC_HD_RADIO, FALSE, TC_SEL_ACTIVATABLE, TRUE, TC_SEL, TRUE, TC_UNUSED_BOOL,
                       FALSE, TC_NODE, "0", TC_INDEX, t.index, TC_SUB, t.subindex, TC_NAME, t.name, TC_TYPE_NAME,
                       t.data_type, TC_ACCESS, t.access, TC_READ, read, TC_WRITE, t.file_value, TC_TRANSACTION,
                       t.transaction, TC_DEFAULT, t.default_value, TC_PDO, t.pdo, TC_RADIX, t.radix, -1);
}

// Only the five value columns change. Node, name, selection and toggles keep what append set.
void ts_page_set_values(int row, const DdRowText& t) {
    GtkTreeIter it;
    if (!object_at(row, &it)) return;
    char read[DD_FIELD_SIZE];
    kit_printable(t.read_value, read, sizeof read);
    gtk_list_store_set(objects, &it, TC_READ, read, TC_WRITE, t.file_value, TC_DEFAULT, t.default_value, TC_TRANSACTION,
                       t.transaction, TC_RADIX, t.radix, -1);
}

void ts_page_set_node(int row, const char* node) {
    GtkTreeIter it;
    if (object_at(row, &it)) gtk_list_store_set(objects, &it, TC_NODE, node, -1);
}

// A node change touches only the write and default texts; read value and transaction stay as they
// were.
void ts_page_set_defaults(int row, const DdRowText& t) {
    GtkTreeIter it;
    if (object_at(row, &it)) gtk_list_store_set(objects, &it, TC_WRITE, t.file_value, TC_DEFAULT, t.default_value, -1);
}

void ts_page_set_transaction(int row, const char* text) {
    GtkTreeIter it;
    if (object_at(row, &it)) gtk_list_store_set(objects, &it, TC_TRANSACTION, text, -1);
}

void ts_page_set_selected(int row, bool on) {
    GtkTreeIter it;
    if (object_at(row, &it)) gtk_list_store_set(objects, &it, TC_SEL, on ? TRUE : FALSE, -1);
}

void ts_page_set_running(int row, TsCell cell, bool on) {
    // CELL_READ and CELL_WRITE have their own radio columns; any other cell maps to the H/D radio
    // column.
    const int column = cell == CELL_READ ? TC_R_RADIO : cell == CELL_WRITE ? TC_W_RADIO : TC_HD_RADIO;
    GtkTreeIter it;
    if (object_at(row, &it)) gtk_list_store_set(objects, &it, column, on ? TRUE : FALSE, -1);
}

int ts_page_node_count(void) { return kit_store_rows(nodes); }

TsNodeRow ts_page_node(int row) {
    // Returned as is when the row does not exist: node 0, device type 0, not listed.
    TsNodeRow n{0, 0, false};
    GtkTreeIter it;
    if (!node_at(row, &it)) return n;
    gint node = 0, type = 0;
    gchar* identity = nullptr;
    gtk_tree_model_get(node_model(), &it, NC_NODE, &node, NC_DEVICE_TYPE, &type, NC_IDENTITY, &identity, -1);
    // The identity string is a copy from the model and is freed here. Only whether it was set is
    // kept; the cursor row has no identity until ts_page_cursor_found writes one.
    n = TsNodeRow{node, static_cast<uint32_t>(type), identity != nullptr};
    g_free(identity);
    return n;
}

void ts_page_set_node_colour(int row, const char* colour) {
    GtkTreeIter it;
    if (node_at(row, &it)) gtk_list_store_set(nodes, &it, NC_COLOUR, colour, -1);
}

void ts_page_cursor_start(void) {
    // Cleared first so that a store that is not there leaves no cursor behind.
    cursor_set = false;
    if (!nodes) return;
    gtk_list_store_clear(nodes);
    gtk_list_store_append(nodes, &cursor);
    cursor_set = true;
}

void ts_page_cursor_node(uint8_t node, const char* text) {
    if (nodes && cursor_set) gtk_list_store_set(nodes, &cursor, NC_NODE, int(node), NC_NODE_TEXT, text, -1);
}

// The cursor's row keeps the node that answered, and a new empty row appended below becomes the
// cursor. Example, scanning 1..3 where only node 2 answers: row 0 shows node 1, then node 2, and
// gets its identity. Row 1 shows node 3 and is removed at the end, so one row remains.
void ts_page_cursor_found(uint32_t device_type, const char* identity) {
    if (!nodes || !cursor_set) return;
    gtk_list_store_set(nodes, &cursor, NC_DEVICE_TYPE, static_cast<gint>(device_type), NC_IDENTITY, identity, -1);
    gtk_list_store_append(nodes, &cursor);
}

void ts_page_cursor_end(void) {
    // Removes the last, still unanswered row. The flag is cleared even when there was no store.
    if (nodes && cursor_set) gtk_list_store_remove(nodes, &cursor);
    cursor_set = false;
}
