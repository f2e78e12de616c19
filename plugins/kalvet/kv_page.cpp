// Kalvet's page: the widget tree inside the common frame, the object table and the status
// list, and the functions the workflows use to show their results.
#include "kv_page.h"
#include <algorithm>
#include "co_core.h"
#include "kit_widgets.h"
#include "kv_ops.h"
#include "kv_state.h"

namespace {

constexpr double TIMEOUT_MIN = 500, TIMEOUT_MAX = 10000;

// Object table store columns.
enum Column : int {
    COL_NUM = 0,         // int: row number, 1-based position in the object list
    COL_HD_ACTIVATABLE,  // bool: the "H/D" toggle can be clicked
    COL_HD_ACTIVE,       // bool: shown checked
    COL_HD_RADIO,        // bool: drawn as a radio indicator
    COL_INDEX,
    COL_SUB,
    COL_NAME,
    COL_DENOTATION,
    COL_TYPE,
    COL_READ,
    COL_PARAMETER,
    COL_TRANSACTION,
    COL_RADIX,
    COL_EMPTY,           // always empty
    COL_COUNT
};

constexpr int STORE_BUTTONS = 8;

struct Widgets {
    GtkWidget* frame;
    GtkWidget* read;
    GtkWidget* check;
    GtkWidget* write;
    GtkWidget* store[STORE_BUTTONS];
    GtkWidget* load;
    GtkWidget* device_node;
    GtkWidget* node_spin;
    GtkWidget* timeout_spin;
    GtkWidget* upper_scroll;
    GtkWidget* lower_scroll;
    GtkListStore* table;
};

Widgets w{};
KitSignal timeout_changed;
KitSignal hd_toggled;

void on_timeout_changed(GtkSpinButton* spin, gpointer) {
    co_sdo_timeout_ms = static_cast<uint32_t>(gtk_spin_button_get_value_as_int(spin));
}

void on_node_changed(GtkSpinButton* spin, gpointer) {
    kv_node_sel = static_cast<uint8_t>(gtk_spin_button_get_value_as_int(spin));
}

void on_manuf_changed(GtkSpinButton* spin, gpointer) {
    kv_manuf_subindex = static_cast<uint8_t>(gtk_spin_button_get_value_as_int(spin));
}

// The workflows run only while the page is the plug-in's (not after its release).
bool page_live() { return w.table != nullptr; }

void on_load(GtkWidget*, gpointer) {
    if (page_live()) kv_load_dcf();
}
void on_device_node(GtkWidget*, gpointer) {
    if (page_live()) kv_connect_node();
}
void on_read(GtkWidget*, gpointer) {
    if (page_live()) kv_read_all();
}
void on_write(GtkWidget*, gpointer) {
    if (page_live()) kv_write_all();
}
void on_check(GtkWidget*, gpointer) {
    if (page_live()) kv_check_stored();
}
void on_hd_toggled(GtkCellRendererToggle*, gchar* path, gpointer) {
    if (page_live() && path != nullptr) kv_flip_radix(path);
}

// Button data of a Store / RE-store button: index << 8 | sub-index, where sub-index 0
// stands for the manufacturer sub-index spin's value at the time of the click.
constexpr guint store_code(uint16_t index, uint8_t subindex) {
    return (static_cast<guint>(index) << 8) | subindex;
}

void on_store(GtkWidget*, gpointer code) {
    if (!page_live()) return;
    const guint c = GPOINTER_TO_UINT(code);
    const uint8_t sub = static_cast<uint8_t>(c & 0xFF);
    kv_store_restore(static_cast<uint16_t>(c >> 8), sub != 0 ? sub : kv_manuf_subindex);
}

// Only the current page's widgets are forgotten: an older page may go later than its
// successor was built. The table store stays until the release.
void on_page_destroyed(GtkWidget* frame, gpointer) {
    if (frame != w.frame) return;
    GtkListStore* table = w.table;
    w = Widgets{};
    w.table = table;
    timeout_changed = KitSignal{};
    hd_toggled = KitSignal{};
}

void file_buttons_sensitive(bool on) {
    kit_set_sensitive(w.load, on);
    kit_set_sensitive(w.device_node, on);
}

void operation_off() {
    kv_page_ops_sensitive(false);
    file_buttons_sensitive(false);
}

void operation_on() {
    kv_page_ops_sensitive(kv_dcf_matches);
    if (kit_busy_depth() == 0) file_buttons_sensitive(true);
}

void file_off() { file_buttons_sensitive(false); }

void file_on() {
    if (kit_busy_depth() == 0) file_buttons_sensitive(true);
}

void build_first_row(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    w.read = kit_button(box, "Read", G_CALLBACK(on_read), nullptr);
    w.check = kit_button(box, "Check Stored Data", G_CALLBACK(on_check), nullptr);
    kit_label(box, "     SDO transaction timeout");
    w.timeout_spin = kit_spin(box, TIMEOUT_MIN, TIMEOUT_MAX, 100, 600);
    timeout_changed = kit_connect(w.timeout_spin, "value-changed", G_CALLBACK(on_timeout_changed), nullptr);
    kit_label(box, "ms");

    // From the right edge inwards: node spin, "Device node", "Load DCF".
    w.node_spin = kit_spin(box, 1, 127, 1, kv_node_sel, KitPack::End);
    g_signal_connect(w.node_spin, "value-changed", G_CALLBACK(on_node_changed), nullptr);
    w.device_node = kit_button(box, "Device node", G_CALLBACK(on_device_node), nullptr, KitPack::End);
    w.load = kit_button(box, "Load DCF", G_CALLBACK(on_load), nullptr, KitPack::End);
}

void build_second_row(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    w.write = kit_button(box, "Write DCF values", G_CALLBACK(on_write), nullptr);
    struct Part {
        const char* label;
        uint8_t subindex;  // 0: the manufacturer spin's value
    };
    constexpr Part parts[] = {{"          All", 1},
                              {"        Communication", 2},
                              {"        Application", 3},
                              {"        Manufacturer, subind", 0}};
    int n = 0;
    for (const Part& p : parts) {
        kit_label(box, p.label);
        if (p.subindex == 0) {
            GtkWidget* manuf = kit_spin(box, 4, 127, 1, kv_manuf_subindex);
            g_signal_connect(manuf, "value-changed", G_CALLBACK(on_manuf_changed), nullptr);
        }
        w.store[n++] = kit_button(box, "Store", G_CALLBACK(on_store),
                                  GUINT_TO_POINTER(store_code(0x1010, p.subindex)));
        w.store[n++] = kit_button(box, "RE-store", G_CALLBACK(on_store),
                                  GUINT_TO_POINTER(store_code(0x1011, p.subindex)));
    }
}

GtkWidget* build_table_view() {
    w.table = gtk_list_store_new(COL_COUNT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                                 G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                 G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                 G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(w.table));
    struct TextColumn {
        const char* title;
        int column;
    };
    constexpr TextColumn columns[] = {
        {"Num", COL_NUM},           {"Index", COL_INDEX},
        {"Sub", COL_SUB},           {"Parameter name", COL_NAME},
        {"Denotation", COL_DENOTATION}, {"Data type", COL_TYPE},
        {"Read value", COL_READ},   {"Parameter value", COL_PARAMETER},
        {"Transaction", COL_TRANSACTION}, {"Radix", COL_RADIX}};
    for (const TextColumn& c : columns) {
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, c.title,
                                                    gtk_cell_renderer_text_new(), "text", c.column,
                                                    nullptr);
    }
    GtkCellRenderer* hd = gtk_cell_renderer_toggle_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "H/D", hd, "activatable",
                                                COL_HD_ACTIVATABLE, "active", COL_HD_ACTIVE,
                                                "radio", COL_HD_RADIO, nullptr);
    hd_toggled = kit_connect(hd, "toggled", G_CALLBACK(on_hd_toggled), nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "",
                                                gtk_cell_renderer_text_new(), "text", COL_EMPTY,
                                                nullptr);
    return view;
}

bool table_row(int row, GtkTreeIter* it) {
    return w.table && row >= 0 &&
           gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(w.table), it, nullptr, row);
}

}  // namespace

const KitBusyPlan kv_operation_busy = {operation_off, operation_on, {&hd_toggled}};
const KitBusyPlan kv_file_busy = {file_off, file_on, {&hd_toggled}};

GtkWidget* kv_build_page(void) {
    kv_page_release();
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = kit_page_frame(&vbox);
    w.frame = frame;
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    build_first_row(vbox);
    build_second_row(vbox);

    w.upper_scroll = kit_scrolled(build_table_view());
    w.lower_scroll = kit_scrolled(st_view_new(KV_STATUS_ROWS, "CANopen Device", kv_status_look));
    kit_vpaned(vbox, w.upper_scroll, w.lower_scroll);

    kv_page_ops_sensitive(false);
    return frame;
}

void kv_page_show_settings(void) {
    const double shown = std::clamp(static_cast<double>(co_sdo_timeout_ms), TIMEOUT_MIN, TIMEOUT_MAX);
    kit_spin_set_quiet(w.timeout_spin, timeout_changed, shown);
}

void kv_page_release(void) {
    // Nothing of this library runs when the host destroys the page after the release.
    if (w.frame)
        g_signal_handlers_disconnect_by_func(w.frame, reinterpret_cast<gpointer>(on_page_destroyed),
                                             nullptr);
    if (w.table) g_object_unref(w.table);
    w = Widgets{};
    timeout_changed = KitSignal{};
    hd_toggled = KitSignal{};
}

void kv_page_ops_sensitive(bool on) {
    for (GtkWidget* b : {w.read, w.check, w.write}) kit_set_sensitive(b, on);
    for (GtkWidget* b : w.store) kit_set_sensitive(b, on);
}

void kv_page_set_node(uint8_t node) {
    if (w.node_spin) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w.node_spin), node);
}

int kv_page_row_count(void) {
    return w.table ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(w.table), nullptr) : 0;
}

int kv_page_row_number(int row) {
    GtkTreeIter it;
    if (!table_row(row, &it)) return 0;
    gint num = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(w.table), &it, COL_NUM, &num, -1);
    return num;
}

int kv_page_row_of_path(const char* path) {
    GtkTreeIter it;
    if (!w.table || !path || !gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(w.table), &it, path))
        return -1;
    GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(w.table), &it);
    const int row = gtk_tree_path_get_indices(p)[0];
    gtk_tree_path_free(p);
    return row;
}

void kv_page_clear_table(void) {
    if (w.table) gtk_list_store_clear(w.table);
}

void kv_page_append_row(int num, const DdRowText& t) {
    if (!w.table) return;
    char read[DD_FIELD_SIZE];
    kit_printable(t.read_value, read, sizeof read);
    GtkTreeIter it;
    gtk_list_store_append(w.table, &it);
    const gboolean hd = t.radix_value != 0;
    gtk_list_store_set(w.table, &it, COL_NUM, num, COL_HD_ACTIVATABLE, hd, COL_HD_ACTIVE, hd,
                       COL_HD_RADIO, FALSE, COL_INDEX, t.index, COL_SUB, t.subindex, COL_NAME,
                       t.name, COL_DENOTATION, t.denotation, COL_TYPE, t.data_type, COL_READ, read,
                       COL_PARAMETER, t.file_value, COL_TRANSACTION, t.transaction, COL_RADIX,
                       t.radix, COL_EMPTY, "", -1);
}

void kv_page_set_transaction(int row, const char* text) {
    GtkTreeIter it;
    if (table_row(row, &it)) gtk_list_store_set(w.table, &it, COL_TRANSACTION, text, -1);
}

void kv_page_set_parameter(int row, const char* text) {
    GtkTreeIter it;
    if (table_row(row, &it)) gtk_list_store_set(w.table, &it, COL_PARAMETER, text, -1);
}

void kv_page_set_values(int row, const DdRowText& t, const char* transaction) {
    GtkTreeIter it;
    if (!table_row(row, &it)) return;
    char read[DD_FIELD_SIZE];
    kit_printable(t.read_value, read, sizeof read);
    gtk_list_store_set(w.table, &it, COL_READ, read, COL_PARAMETER, t.file_value,
                       COL_TRANSACTION, transaction, COL_RADIX, t.radix, -1);
}

void kv_page_set_radio(int row, bool on) {
    GtkTreeIter it;
    if (table_row(row, &it)) gtk_list_store_set(w.table, &it, COL_HD_RADIO, on ? TRUE : FALSE, -1);
}
