// Kalvet's page: the widget tree inside the common frame, the object table and the status
// list, the trampolines of the cells and the Store / RE-store buttons, and the functions the
// workflows use to show their results.
#include "kv_page.h"
#include <algorithm>
#include "co_core.h"
#include "dd_device.h"
#include "kit_page.h"
#include "kv_ops.h"
#include "kv_state.h"

namespace {

// Bounds of the SDO timeout spin in milliseconds. kv_page_show_settings clamps only the shown
// value to them: a stored 200 shows as 500, and co_sdo_timeout_ms itself is not written there.
constexpr double TIMEOUT_MIN = 500, TIMEOUT_MAX = 10000;

// Four store parts times a Store and a RE-store button; build_second_row fills w.store two at a
// time, so this count has to stay twice the length of its parts table.
constexpr int STORE_BUTTONS = 8;

// Widgets the page reaches after building: the busy brackets switch their sensitivity and the
// settings code writes the spins.
struct Widgets {
    GtkWidget* read;
    GtkWidget* check;
    GtkWidget* write;
    GtkWidget* store[STORE_BUTTONS];
    GtkWidget* load;
    GtkWidget* device_node;
    GtkWidget* node_spin;
    GtkWidget* timeout_spin;
};

// Value-initialised, so every pointer is null until kv_build_page runs and again after
// forget_widgets; kv_page_set_node tests node_spin before using it.
Widgets w{};
GtkListStore* table = nullptr;  // kept by the kit until the release
// Signal handles kept so their handlers can be silenced: timeout_changed while
// kv_page_show_settings writes the spin, hd_toggled by both busy plans.
KitSignal timeout_changed;
KitSignal hd_toggled;

// The host destroyed the page: its widgets are gone, the table store stays.
void forget_widgets() {
    // Only the widget pointers and signal handles are dropped; the table store and its rows
    // outlive the page's widgets.
    w = Widgets{};
    timeout_changed = KitSignal{};
    hd_toggled = KitSignal{};
}

// ---- trampolines ----
void on_hd_toggled(GtkCellRendererToggle*, gchar* path, gpointer) {
    // A click on the "H/D" cell is ignored once the page is no longer live or when GTK gives no
    // path.
    if (kit_page_live() && path != nullptr) kv_flip_radix(path);
}

// Button data of a Store / RE-store button: index << 8 | sub-index, where sub-index 0
// stands for the manufacturer sub-index spin's value at the time of the click.
constexpr guint store_code(uint16_t index, uint8_t subindex) { return (static_cast<guint>(index) << 8) | subindex; }

// Decodes the button data: 0x101001 gives index 0x1010 and sub-index 1. Sub-index 0 takes
// kv_manuf_subindex at the moment of the click, so the spin's current value is used, not its value
// when the button was built.
void on_store(GtkWidget*, gpointer code) {
    if (!kit_page_live()) return;
    const guint c = GPOINTER_TO_UINT(code);
    const uint8_t sub = static_cast<uint8_t>(c & 0xFF);
    kv_store_restore(static_cast<uint16_t>(c >> 8), sub != 0 ? sub : kv_manuf_subindex);
}

// ---- the controls the busy brackets turn off and on ----
void file_buttons_sensitive(bool on) {
    kit_set_sensitive(w.load, on);
    kit_set_sensitive(w.device_node, on);
}

void operation_off() {
    kv_page_ops_sensitive(false);
    file_buttons_sensitive(false);
}

// Operation buttons come back only when the loaded DCF matched the device. "Load DCF" and "Device
// node" stay off while any outer bracket is still open, that is while kit_busy_depth is above
// zero.
void operation_on() {
    kv_page_ops_sensitive(kv_dcf_matches);
    if (kit_busy_depth() == 0) file_buttons_sensitive(true);
}

void file_off() { file_buttons_sensitive(false); }

// The file bracket never turned the operation buttons off, so it leaves them as they are.
void file_on() {
    if (kit_busy_depth() == 0) file_buttons_sensitive(true);
}

// ---- building ----
void build_first_row(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    w.read = kit_name(kit_op_button(box, "Read", kv_read_all), "kv-read");
    w.check = kit_name(kit_op_button(box, "Check Stored Data", kv_check_stored), "kv-check");
    kit_label(box, "     SDO transaction timeout");
    w.timeout_spin = kit_name(
        kit_spin_setting(box, TIMEOUT_MIN, TIMEOUT_MAX, 100, &co_sdo_timeout_ms, &timeout_changed), "kv-timeout");
    kit_label(box, "ms");

    // From the right edge inwards: node spin, "Device node", "Load DCF".
    const KitPack end = KitPack::End;
    // Node ids 1..127; the spin writes kv_node_sel, which the workflows apply to the reader.
    w.node_spin = kit_name(kit_spin_setting(box, 1, 127, 1, &kv_node_sel, nullptr, end), "kv-node");
    w.device_node = kit_name(kit_op_button(box, "Device node", kv_connect_node, end), "kv-device-node");
    w.load = kit_name(kit_op_button(box, "Load DCF", kv_load_dcf, end), "kv-load");
}

void build_second_row(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    w.write = kit_name(kit_op_button(box, "Write DCF values", kv_write_all), "kv-write");
    struct Part {
        const char* label;
        uint8_t subindex;  // 0: the manufacturer spin's value
        const char* name;
    };
    // Sub-index 0 marks the manufacturer part, whose sub-index comes from the spin at click time.
    constexpr Part parts[] = {{"          All", 1, "all"},
                              {"        Communication", 2, "comm"},
                              {"        Application", 3, "app"},
                              {"        Manufacturer, subind", 0, "manuf"}};
    int n = 0;
    for (const Part& p : parts) {
        kit_label(box, p.label);
        // The spin's range 4..127 keeps it off 0, the "use the spin" marker in store_code, and off
        // the fixed parts 1..3.
        if (p.subindex == 0) kit_name(kit_spin_setting(box, 4, 127, 1, &kv_manuf_subindex), "kv-manuf");
        char name[32];
        g_snprintf(name, sizeof name, "kv-store-%s", p.name);
        // Each part gets Store then RE-store, named for example "kv-store-comm" and
        // "kv-restore-comm".
        w.store[n++] = kit_name(
            kit_button(box, "Store", G_CALLBACK(on_store), GUINT_TO_POINTER(store_code(DD_STORE, p.subindex))), name);
        g_snprintf(name, sizeof name, "kv-restore-%s", p.name);
        w.store[n++] = kit_name(
            kit_button(box, "RE-store", G_CALLBACK(on_store), GUINT_TO_POINTER(store_code(DD_RESTORE, p.subindex))),
            name);
    }
}

GtkWidget* build_table_view() {
    // The type list follows KvColumn in order: one int, three booleans, ten strings, fourteen in
    // all to match KV_COL_COUNT.
    kit_page_keep(&table,
                  gtk_list_store_new(KV_COL_COUNT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                                     G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                     G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
    GtkWidget* view = kit_name(gtk_tree_view_new_with_model(GTK_TREE_MODEL(table)), "kv-table");
    struct TextColumn {
        const char* title;
        int column;
    };
    // Text columns only; the three boolean columns are bound to the toggle renderer below.
    constexpr TextColumn columns[] = {
        {"Num", KV_COL_NUM},
        {"Index", KV_COL_INDEX},
        {"Sub", KV_COL_SUB},
        {"Parameter name", KV_COL_NAME},
        {"Denotation", KV_COL_DENOTATION},
        {"Data type", KV_COL_TYPE},
        {"Read value", KV_COL_READ},
        {"Parameter value", KV_COL_PARAMETER},
        {"Transaction", KV_COL_TRANSACTION},
        {"Radix", KV_COL_RADIX},
    };
    for (const TextColumn& c : columns) {
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, c.title, gtk_cell_renderer_text_new(),
                                                    "text", c.column, nullptr);
    }
    GtkCellRenderer* hd = gtk_cell_renderer_toggle_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "H/D", hd, "activatable",
                                                KV_COL_HD_ACTIVATABLE, "active", KV_COL_HD_ACTIVE, "radio",
                                                KV_COL_HD_RADIO, nullptr);
    // The handle is kept so that both busy plans can block the toggle while a workflow runs.
    hd_toggled = kit_connect(hd, "toggled", G_CALLBACK(on_hd_toggled), nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", gtk_cell_renderer_text_new(), "text",
                                                KV_COL_EMPTY, nullptr);
    return view;
}

// Callers skip their write when no iterator is found for the row.
bool table_row(int row, GtkTreeIter* it) { return kit_store_iter(table, row, it); }

}  // namespace

// Each plan pairs its off and on functions with the signals it blocks; both block the "H/D"
// toggle.
const KitBusyPlan kv_operation_busy = {operation_off, operation_on, {&hd_toggled}};
const KitBusyPlan kv_file_busy = {file_off, file_on, {&hd_toggled}};

GtkWidget* kv_build_page(void) {
    GtkWidget* vbox = nullptr;
    // forget_widgets runs when the host destroys the page.
    GtkWidget* frame = kit_page_new(&vbox, forget_widgets);
    build_first_row(vbox);
    build_second_row(vbox);
    GtkWidget* view = build_table_view();
    kit_panes(vbox, view, kit_name(st_view_new(KV_STATUS_ROWS, "CANopen Device", kv_status_look), "kv-status"));
    // Operation buttons start off until a DCF is compared with a device.
    kv_page_ops_sensitive(false);
    return frame;
}

void kv_page_show_settings(void) {
    const double shown = std::clamp(static_cast<double>(co_sdo_timeout_ms), TIMEOUT_MIN, TIMEOUT_MAX);
    kit_spin_set_quiet(w.timeout_spin, timeout_changed, shown);
}

void kv_page_ops_sensitive(bool on) {
    for (GtkWidget* b : {w.read, w.check, w.write}) kit_set_sensitive(b, on);
    for (GtkWidget* b : w.store) kit_set_sensitive(b, on);
}

void kv_page_set_node(uint8_t node) {
    if (w.node_spin) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w.node_spin), node);
}

int kv_page_row_count(void) { return kit_store_rows(table); }

int kv_page_row_number(int row) {
    GtkTreeIter it;
    // Object numbers start at 1, so 0 is left free to mean "no such row".
    if (!table_row(row, &it)) return 0;
    gint num = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(table), &it, KV_COL_NUM, &num, -1);
    return num;
}

int kv_page_row_of_path(const char* path) { return kit_store_row(table, path); }

void kv_page_clear_table(void) { kit_store_clear(table); }

void kv_page_append_row(int num, const DdRowText& t) {
    // Before the page is built there is no store, and the row is dropped.
    if (!table) return;
    char read[DD_FIELD_SIZE];
    kit_printable(t.read_value, read, sizeof read);
    GtkTreeIter it;
    gtk_list_store_append(table, &it);
    // Rows with a non-zero radix value get a checked, clickable toggle; the others get a toggle
    // that is neither.
    const gboolean hd = t.radix_value != 0;
    gtk_list_store_set(table, &it, KV_COL_NUM, num, KV_COL_HD_ACTIVATABLE, hd, KV_COL_HD_ACTIVE, hd, KV_COL_HD_RADIO,
                       FALSE, KV_COL_INDEX, t.index, KV_COL_SUB, t.subindex, KV_COL_NAME, t.name, KV_COL_DENOTATION,
                       t.denotation, KV_COL_TYPE, t.data_type, KV_COL_READ, read, KV_COL_PARAMETER, t.file_value,
                       KV_COL_TRANSACTION, t.transaction, KV_COL_RADIX, t.radix, KV_COL_EMPTY, "", -1);
}

void kv_page_set_transaction(int row, const char* text) {
    GtkTreeIter it;
    if (table_row(row, &it)) gtk_list_store_set(table, &it, KV_COL_TRANSACTION, text, -1);
}

void kv_page_set_parameter(int row, const char* text) {
    GtkTreeIter it;
    if (table_row(row, &it)) gtk_list_store_set(table, &it, KV_COL_PARAMETER, text, -1);
}

// Name, index, type and the "H/D" columns are left as they are; only the cells a read, write or
// check changes are rewritten.
void kv_page_set_values(int row, const DdRowText& t, const char* transaction) {
    GtkTreeIter it;
    if (!table_row(row, &it)) return;
    char read[DD_FIELD_SIZE];
    kit_printable(t.read_value, read, sizeof read);
    gtk_list_store_set(table, &it, KV_COL_READ, read, KV_COL_PARAMETER, t.file_value, KV_COL_TRANSACTION, transaction,
                       KV_COL_RADIX, t.radix, -1);
}

// Only the radio look changes; the checked state is left alone.
void kv_page_set_radio(int row, bool on) {
    GtkTreeIter it;
    if (table_row(row, &it)) gtk_list_store_set(table, &it, KV_COL_HD_RADIO, on ? TRUE : FALSE, -1);
}
