// Kalvet's page: the widget tree inside the common frame, the object table and the status
// list, and the status step of the tick.
#include "kv_page.h"
#include <algorithm>
#include "co_core.h"
#include "kv_ops.h"
#include "kv_state.h"
#include "plugin_frame.h"
#include "st_status.h"

KvWidgets kv_w{};

namespace {

constexpr double TIMEOUT_MIN = 500, TIMEOUT_MAX = 10000;

GtkWidget* new_row(GtkWidget* vbox) {
    GtkWidget* box = gtk_hbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 5);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, TRUE, 0);
    return box;
}

GtkWidget* add_button(GtkWidget* box, const char* text, GCallback cb, gpointer data) {
    GtkWidget* b = gtk_button_new_with_label(text);
    g_signal_connect(b, "clicked", cb, data);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    return b;
}

void add_label(GtkWidget* box, const char* text) {
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text), FALSE, FALSE, 0);
}

GtkWidget* add_spin(GtkWidget* box, double lo, double hi, double step, double value) {
    GtkWidget* s = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    gtk_box_pack_start(GTK_BOX(box), s, FALSE, FALSE, 0);
    return s;
}

void on_timeout_changed(GtkSpinButton* spin, gpointer) {
    co_sdo_timeout_ms = static_cast<uint32_t>(gtk_spin_button_get_value_as_int(spin));
}

void on_node_changed(GtkSpinButton* spin, gpointer) {
    kv_node_sel = static_cast<uint8_t>(gtk_spin_button_get_value_as_int(spin));
}

void on_manuf_changed(GtkSpinButton* spin, gpointer) {
    kv_manuf_subindex = static_cast<uint8_t>(gtk_spin_button_get_value_as_int(spin));
}

// A click on the pane divider redraws both panes.
gboolean on_paned_button(GtkWidget*, GdkEventButton*, gpointer) {
    for (GtkWidget* w : {kv_w.upper_scroll, kv_w.lower_scroll}) {
        if (!w) continue;
        gtk_widget_set_sensitive(w, FALSE);
        gtk_widget_set_sensitive(w, TRUE);
    }
    return FALSE;
}

// Only the current page's widgets are forgotten: an older page may go later than its successor
// was built.
void on_page_destroyed(GtkWidget* frame, gpointer) {
    if (frame != kv_w.frame) return;
    GtkListStore* table = kv_w.table;
    GtkListStore* status = kv_w.status;
    kv_w = KvWidgets{};
    kv_w.table = table;      // the page keeps its own references until release
    kv_w.status = status;
}

void build_first_row(GtkWidget* vbox) {
    GtkWidget* box = new_row(vbox);
    kv_w.read = add_button(box, "Read", G_CALLBACK(kv_read_all), nullptr);
    kv_w.check = add_button(box, "Check Stored Data", G_CALLBACK(kv_check_stored), nullptr);
    add_label(box, "     SDO transaction timeout");
    kv_w.timeout_spin = add_spin(box, TIMEOUT_MIN, TIMEOUT_MAX, 100, 600);
    kv_w.timeout_handler =
        g_signal_connect(kv_w.timeout_spin, "value-changed", G_CALLBACK(on_timeout_changed), nullptr);
    add_label(box, "ms");

    // From the right edge inwards: node spin, "Device node", "Load DCF".
    kv_w.node_spin = gtk_spin_button_new_with_range(1, 127, 1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(kv_w.node_spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(kv_w.node_spin), kv_node_sel);
    g_signal_connect(kv_w.node_spin, "value-changed", G_CALLBACK(on_node_changed), nullptr);
    gtk_box_pack_end(GTK_BOX(box), kv_w.node_spin, FALSE, FALSE, 0);
    kv_w.device_node = gtk_button_new_with_label("Device node");
    g_signal_connect(kv_w.device_node, "clicked", G_CALLBACK(kv_connect_node), nullptr);
    gtk_box_pack_end(GTK_BOX(box), kv_w.device_node, FALSE, FALSE, 0);
    kv_w.load = gtk_button_new_with_label("Load DCF");
    g_signal_connect(kv_w.load, "clicked", G_CALLBACK(kv_load_dcf), nullptr);
    gtk_box_pack_end(GTK_BOX(box), kv_w.load, FALSE, FALSE, 0);
}

void build_second_row(GtkWidget* vbox) {
    GtkWidget* box = new_row(vbox);
    kv_w.write = add_button(box, "Write DCF values", G_CALLBACK(kv_write_all), nullptr);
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
        add_label(box, p.label);
        if (p.subindex == 0) {
            kv_w.manuf_spin = add_spin(box, 4, 127, 1, kv_manuf_subindex);
            g_signal_connect(kv_w.manuf_spin, "value-changed", G_CALLBACK(on_manuf_changed), nullptr);
        }
        kv_w.store[n++] = add_button(box, "Store", G_CALLBACK(kv_store_clicked),
                                     GUINT_TO_POINTER(kv_store_code(0x1010, p.subindex)));
        kv_w.store[n++] = add_button(box, "RE-store", G_CALLBACK(kv_store_clicked),
                                     GUINT_TO_POINTER(kv_store_code(0x1011, p.subindex)));
    }
}

GtkWidget* build_table_view() {
    kv_w.table = gtk_list_store_new(KV_COL_COUNT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                                    G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                    G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                    G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(kv_w.table));
    struct TextColumn {
        const char* title;
        int column;
    };
    constexpr TextColumn columns[] = {
        {"Num", KV_COL_NUM},           {"Index", KV_COL_INDEX},
        {"Sub", KV_COL_SUB},           {"Parameter name", KV_COL_NAME},
        {"Denotation", KV_COL_DENOTATION}, {"Data type", KV_COL_TYPE},
        {"Read value", KV_COL_READ},   {"Parameter value", KV_COL_PARAMETER},
        {"Transaction", KV_COL_TRANSACTION}, {"Radix", KV_COL_RADIX}};
    for (const TextColumn& c : columns) {
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, c.title,
                                                    gtk_cell_renderer_text_new(), "text", c.column,
                                                    nullptr);
    }
    kv_w.hd_toggle = gtk_cell_renderer_toggle_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "H/D", kv_w.hd_toggle,
                                                "activatable", KV_COL_HD_ACTIVATABLE, "active",
                                                KV_COL_HD_ACTIVE, "radio", KV_COL_HD_RADIO, nullptr);
    kv_w.hd_handler = g_signal_connect(kv_w.hd_toggle, "toggled", G_CALLBACK(kv_flip_radix), nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "",
                                                gtk_cell_renderer_text_new(), "text", KV_COL_EMPTY,
                                                nullptr);
    return view;
}

GtkWidget* build_status_view() {
    kv_w.status = st_list_new(KV_STATUS_ROWS);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(kv_w.status));
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "CANopen Device",
                                                gtk_cell_renderer_text_new(), "text", ST_COL_TEXT,
                                                "cell-background", ST_COL_COLOUR, nullptr);
    return view;
}

GtkWidget* scrolled(GtkWidget* child) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

}  // namespace

GtkWidget* kv_build_page(void) {
    kv_page_release();
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = qv_page_frame(&vbox);
    kv_w.frame = frame;
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    build_first_row(vbox);
    build_second_row(vbox);

    GtkWidget* paned = gtk_vpaned_new();
    gtk_container_set_border_width(GTK_CONTAINER(paned), 0);
    g_signal_connect(paned, "button-press-event", G_CALLBACK(on_paned_button), nullptr);
    g_signal_connect(paned, "button-release-event", G_CALLBACK(on_paned_button), nullptr);
    gtk_box_pack_start(GTK_BOX(vbox), paned, TRUE, TRUE, 0);
    kv_w.upper_scroll = scrolled(build_table_view());
    kv_w.lower_scroll = scrolled(build_status_view());
    gtk_paned_pack1(GTK_PANED(paned), kv_w.upper_scroll, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(paned), kv_w.lower_scroll, TRUE, TRUE);

    // The stores outlive the page until release: the tick may still draw into the list.
    st_init(kv_w.status);
    kv_set_ops_sensitive(false);
    return frame;
}

void kv_page_show_settings(void) {
    if (kv_w.timeout_spin == nullptr) return;
    const double shown = std::clamp(static_cast<double>(co_sdo_timeout_ms), TIMEOUT_MIN, TIMEOUT_MAX);
    g_signal_handler_block(kv_w.timeout_spin, kv_w.timeout_handler);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(kv_w.timeout_spin), shown);
    g_signal_handler_unblock(kv_w.timeout_spin, kv_w.timeout_handler);
}

void kv_page_release(void) {
    // Nothing of this library runs when the host destroys the page after the release.
    if (kv_w.frame)
        g_signal_handlers_disconnect_by_func(kv_w.frame, reinterpret_cast<gpointer>(on_page_destroyed),
                                             nullptr);
    if (st_list() == kv_w.status) st_init(nullptr);
    if (kv_w.table) g_object_unref(kv_w.table);
    if (kv_w.status) g_object_unref(kv_w.status);
    kv_w = KvWidgets{};
}

void kv_status_hook(void) { st_tick_hook(); }

void kv_set_ops_sensitive(bool on) {
    GtkWidget* ops[] = {kv_w.read, kv_w.check, kv_w.write};
    for (GtkWidget* w : ops)
        if (w) gtk_widget_set_sensitive(w, on);
    for (GtkWidget* w : kv_w.store)
        if (w) gtk_widget_set_sensitive(w, on);
}
