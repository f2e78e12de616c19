// The bus monitor's widgets and timers: the trace (tool bar, filter bar, list), the node
// overview and the status line, over the data of the trace buffer, the meter and the node
// table.
#include "monitor.h"
#include <algorithm>
#include <initializer_list>
#include <memory>
#include "bus.h"
#include "bus_meter.h"
#include "host_api.h"
#include "host_bus.h"
#include "log_pane.h"
#include "node_table.h"
#include "plugin_host.h"
#include "trace_model.h"

namespace {

constexpr guint FLUSH_MS = 100;            // the list follows the buffer at most ten times a second
constexpr guint STATUS_MS = 1000;          // status line and node overview
constexpr guint FILTER_DELAY_MS = 150;     // typing in a filter field applies after a short pause
// flush() passes this to trace_model_sync; when that returns false, the list is rebuilt from the
// live buffer instead of being moved row by row.
constexpr size_t MAX_ROW_SIGNALS = 10000;  // a list further behind than this is rebuilt instead
// at_bottom() counts the list as at its end within this many pixels: value 998 plus page 100 is
// 1098, which is at least upper 1100 minus 2, so it is at the end.
constexpr double BOTTOM_SLACK_PX = 2;
// The monitor asks for a dozen rows of trace; the node overview starts wide enough for its
// four columns.
constexpr int PANE_HEIGHT = 260;
// Passed to gtk_widget_set_size_request together with PANE_HEIGHT when the pane is built.
constexpr int PANE_MIN_WIDTH = 400;
// on_pane_allocated places the divider at max(width - 420, width / 2): 1000 px wide gives 580, but
// 600 px wide gives 300, so the trace keeps at least half.
constexpr int NODES_WIDTH = 420;

// One entry of the Service combo; services 0 puts no limit on the service.
struct ServiceChoice {
    const char* label;
    uint32_t services;
};
// ORs the bit of each listed service; an empty list gives 0, which would match every service.
constexpr uint32_t bits(std::initializer_list<CoService> list) {
    uint32_t out = 0;
    for (CoService s : list) out |= trace_service_bit(s);
    return out;
}
constexpr uint32_t TPDO_SERVICES = bits({CO_SVC_TPDO1, CO_SVC_TPDO2, CO_SVC_TPDO3, CO_SVC_TPDO4});
constexpr uint32_t RPDO_SERVICES = bits({CO_SVC_RPDO1, CO_SVC_RPDO2, CO_SVC_RPDO3, CO_SVC_RPDO4});
// read_filter indexes this array by the combo's active index, and filter_bar appends the labels in
// this order, so the order here is the order of the combo.
constexpr ServiceChoice SERVICE_CHOICES[] = {
    {"All services", 0},
    {"NMT", bits({CO_SVC_NMT})},
    {"SYNC", bits({CO_SVC_SYNC})},
    {"EMCY", bits({CO_SVC_EMCY})},
    {"TIME", bits({CO_SVC_TIME})},
    {"PDO", TPDO_SERVICES | RPDO_SERVICES},
    {"TPDO", TPDO_SERVICES},
    {"RPDO", RPDO_SERVICES},
    {"SDO", bits({CO_SVC_SDO_REQUEST, CO_SVC_SDO_RESPONSE})},
    {"Heartbeat / boot-up", bits({CO_SVC_HEARTBEAT, CO_SVC_BOOTUP, CO_SVC_NODE_GUARDING})},
    {"LSS", bits({CO_SVC_LSS_REQUEST, CO_SVC_LSS_RESPONSE})},
    {"Other identifiers", bits({CO_SVC_NONE})},
};

// column is the trace model's column; width is the fixed width in pixels; xalign 1.0 right-aligns
// the numeric columns; mono switches the cell to a Monospace font.
struct ColumnSpec {
    const char* title;
    int column;
    int width;
    float xalign;
    bool mono;
};
constexpr ColumnSpec TRACE_COLUMN_SPECS[] = {
    {"Time (ms)", TRACE_COL_TIME, 90, 1.0f, false}, {"Dir", TRACE_COL_DIR, 34, 0.0f, false},
    {"CAN-ID", TRACE_COL_ID, 100, 0.0f, true},      {"Len", TRACE_COL_LEN, 34, 1.0f, false},
    {"Data", TRACE_COL_DATA, 190, 0.0f, true},      {"Service", TRACE_COL_SERVICE, 112, 0.0f, false},
    {"Node", TRACE_COL_NODE, 44, 1.0f, false},      {"Meaning", TRACE_COL_MEANING, 460, 0.0f, false},
};

// NODE_COLUMNS is the column count, used for the list store, the titles and the column loop.
enum { NODE_COL_NODE, NODE_COL_STATE, NODE_COL_EMCY, NODE_COL_HEARD, NODE_COLUMNS };
constexpr const char* NODE_TITLES[NODE_COLUMNS] = {"Node", "NMT state", "Last emergency", "Last heard"};

// The one monitor state: the buffers, clock, meter and node table outlive the widgets, and the
// widget pointers are set back to null by the destroy handlers, so every function checks them
// before use. A source id of 0 means no timer is pending.
struct Monitor {
    uint32_t bitrate = DEFAULT_BITRATE;
    TraceBuffer live;
    // Filtered together with live in apply_filter, so both buffers always select the same frames.
    std::unique_ptr<TraceBuffer> frozen;  // the copy shown while paused
    TraceClock clock;
    BusMeter meter;
    NodeTable nodes;
    // While false, the list has no model and flush, update_count and refresh_nodes do nothing;
    // mon_set_shown rebuilds on showing.
    bool shown = false;
    bool paused = false;
    // When true, each flush or rebuild scrolls to the newest row; set by the check box or by
    // follow_due from the scroll position.
    bool following = true;
    bool dragging = false;  // the list's scroll bar is held
    // Kept so mon_status_text has the line even when no status label exists.
    std::string status_text;

    GtkWidget* pane = nullptr;
    GtkWidget* view = nullptr;
    GtkWidget* scroll = nullptr;
    // Created once in trace_list and kept when the pane is destroyed, so a rebuilt pane reuses it.
    GtkTreeModel* model = nullptr;
    GtkWidget* pause = nullptr;
    GtkWidget* follow = nullptr;
    GtkWidget* count = nullptr;
    GtkWidget* service = nullptr;
    GtkWidget* node = nullptr;
    GtkWidget* ids = nullptr;
    GtkWidget* search = nullptr;
    GtkWidget* filter_error = nullptr;
    GtkListStore* node_store = nullptr;
    GtkWidget* status = nullptr;
    guint flush_source = 0;
    guint filter_source = 0;
    guint follow_source = 0;
    guint status_source = 0;
};

Monitor g;
// Set by mon_set_clock; null means the wall clock.
int64_t (*g_clock)() = nullptr;

// Microseconds, as g_get_real_time returns them.
int64_t now_us() { return g_clock ? g_clock() : g_get_real_time(); }

// Removes a pending source and zeroes the id; the *_due callbacks zero their own id before
// returning G_SOURCE_REMOVE, so a finished source is never removed here.
void drop_source(guint* id) {
    if (*id) g_source_remove(*id);
    *id = 0;
}

// The frozen copy is shown only while paused and one exists; otherwise the live buffer.
const TraceBuffer& shown_buffer() { return g.paused && g.frozen ? *g.frozen : g.live; }

GtkAdjustment* list_adjustment() { return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(g.scroll)); }

bool at_bottom() {
    GtkAdjustment* a = list_adjustment();
    return gtk_adjustment_get_value(a) + gtk_adjustment_get_page_size(a) >=
           gtk_adjustment_get_upper(a) - BOTTOM_SLACK_PX;
}

void scroll_to_end() {
    const int rows = trace_model_rows(g.model);
    // With no rows there is no last path to build.
    if (rows == 0) return;
    GtkTreePath* last = gtk_tree_path_new_from_indices(rows - 1, -1);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(g.view), last, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(last);
}

void show_following() {
    if (!g.follow) return;
    // Only on_follow_toggled is connected with &g as data, so setting the button here does not
    // call it and does not scroll to the end.
    g_signal_handlers_block_matched(g.follow, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &g);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.follow), g.following);
    g_signal_handlers_unblock_matched(g.follow, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &g);
}

void update_count() {
    if (!g.count || !g.shown) return;
    // The buffer count is that of the live buffer even while paused; the shown count is the
    // model's rows.
    gchar* t = g_strdup_printf("%zu frames in the buffer, %d shown%s", g.live.count, trace_model_rows(g.model),
                               g.paused ? " (paused)" : "");
    gtk_label_set_text(GTK_LABEL(g.count), t);
    g_free(t);
}

// The list shows `buffer` anew (a filter change, a clear, a pause, or more changes than
// row signals are worth): the view lets go of the model meanwhile, so no signal is needed.
void rebuild_list(const TraceBuffer& buffer) {
    // No view means the pane was never built or has been destroyed.
    if (!g.view) return;
    if (!g.shown) {  // the hidden list holds no model: nothing to tell it
        trace_model_set_buffer(g.model, &buffer);
        return;
    }
    // Taken before the model is detached, so a list that is not following returns to the same
    // place.
    const double y = gtk_adjustment_get_value(list_adjustment());
    gtk_tree_view_set_model(GTK_TREE_VIEW(g.view), nullptr);
    trace_model_set_buffer(g.model, &buffer);
    gtk_tree_view_set_model(GTK_TREE_VIEW(g.view), g.model);
    if (g.following)
        scroll_to_end();
    else
        gtk_tree_view_scroll_to_point(GTK_TREE_VIEW(g.view), -1, static_cast<gint>(y));
    update_count();
}

void flush() {
    // A paused list keeps showing the frozen copy, so new live frames are not synced.
    if (!g.view || !g.shown || g.paused) return;
    if (!trace_model_sync(g.model, MAX_ROW_SIGNALS))
        rebuild_list(g.live);
    else if (g.following)
        scroll_to_end();
    update_count();
}

gboolean flush_due(gpointer) {
    // Cleared first so mon_frames can schedule the next flush.
    g.flush_source = 0;
    flush();
    return G_SOURCE_REMOVE;
}

// --- the status line and the node overview ---

void update_status() {
    // Fields that have no bus to read keep BusStatus's defaults.
    BusStatus s;
    s.figures = meter_take(g.meter, now_us(), g.bitrate);
    s.bitrate = g.bitrate;
    if (const Bus* bus = host_bus()) {
        // Error frames are counted only when the bus reaches a network.
        s.counts_error_frames = bus_reach(bus) == BusReach::network;
        s.error_frames = bus_stats(bus).error_frames;
        s.link = bus_link_state(bus);
    }
    s.busy = ph_locked();
    if (s.busy) {
        s.busy_plugin = ph_lock_holder();
        s.busy_us = ph_locked_for_us();
    }
    // Updated even without a label, for mon_status_text.
    g.status_text = status_line_text(s);
    if (g.status) gtk_label_set_text(GTK_LABEL(g.status), g.status_text.c_str());
}

// The same nodes as listed: their rows are updated in place (a selection stays); other
// nodes: the list is made anew.
void refresh_nodes() {
    if (!g.node_store || !g.shown) return;
    const std::vector<NodeRow> rows = nodes_rows(g.nodes, now_us());
    GtkTreeModel* m = GTK_TREE_MODEL(g.node_store);
    // Same only when the count matches and each row's node number matches in order: listed 1, 5
    // against rows 1, 5 updates in place; rows 1, 2, 5 clear and append anew. An empty store with
    // no rows stays the same and does nothing.
    bool same = gtk_tree_model_iter_n_children(m, nullptr) == static_cast<int>(rows.size());
    GtkTreeIter it;
    for (size_t i = 0; same && i < rows.size(); ++i) {
        gchar* node = nullptr;
        gtk_tree_model_iter_nth_child(m, &it, nullptr, static_cast<int>(i));
        gtk_tree_model_get(m, &it, NODE_COL_NODE, &node, -1);
        same = std::to_string(rows[i].node) == node;
        g_free(node);
    }
    if (!same) gtk_list_store_clear(g.node_store);
    // Rewinds the iterator so the loop below overwrites row i with rows[i].
    if (same) gtk_tree_model_get_iter_first(m, &it);
    for (const NodeRow& r : rows) {
        if (!same) gtk_list_store_append(g.node_store, &it);
        gtk_list_store_set(g.node_store, &it, NODE_COL_NODE, std::to_string(r.node).c_str(), NODE_COL_STATE,
                           r.state.c_str(), NODE_COL_EMCY, r.emcy.c_str(), NODE_COL_HEARD, r.heard.c_str(), -1);
        if (same) gtk_tree_model_iter_next(m, &it);
    }
}

// Repeats every STATUS_MS until on_status_destroyed removes it.
gboolean status_due(gpointer) {
    update_status();
    update_count();
    refresh_nodes();
    return G_SOURCE_CONTINUE;
}

// --- the filter ---

bool read_filter(TraceFilter* f, std::string* why) {
    // -1 (nothing active) and 0 ("All services") both give 0.
    const int choice = gtk_combo_box_get_active(GTK_COMBO_BOX(g.service));
    f->services = choice > 0 ? SERVICE_CHOICES[choice].services : 0;
    // Fields are read in order and the first parse error stops the read, leaving its reason in
    // why; apply_filter then discards the partly filled filter.
    if (!trace_filter_parse_node(gtk_entry_get_text(GTK_ENTRY(g.node)), &f->node, why)) return false;
    if (!trace_filter_parse_ids(gtk_entry_get_text(GTK_ENTRY(g.ids)), &f->ids, &f->join, why)) return false;
    trace_filter_set_text(*f, gtk_entry_get_text(GTK_ENTRY(g.search)));
    return true;
}

// A filter that can not be read changes nothing: the error says why.
void apply_filter() {
    // Drops a pending delay so a direct call from mon_refresh does not run the same filter again
    // later.
    drop_source(&g.filter_source);
    // The filter widgets are gone once the pane is destroyed.
    if (!g.service) return;
    TraceFilter f;
    std::string why;
    if (!read_filter(&f, &why)) {
        gtk_label_set_text(GTK_LABEL(g.filter_error), why.c_str());
        return;
    }
    gtk_label_set_text(GTK_LABEL(g.filter_error), "");
    tb_set_filter(g.live, f);
    if (g.frozen) tb_set_filter(*g.frozen, f);
    // Rebuilt, not synced, because a new filter can change any row.
    rebuild_list(shown_buffer());
}

gboolean filter_due(gpointer) {
    g.filter_source = 0;
    apply_filter();
    return G_SOURCE_REMOVE;
}

void on_filter_changed(GtkWidget*, gpointer) {
    drop_source(&g.filter_source);
    // Each change restarts the delay: typing 5, 8, 0 quickly applies the filter once, 150 ms after
    // the last key.
    g.filter_source = g_timeout_add(FILTER_DELAY_MS, filter_due, nullptr);
}

// --- following the newest frame ---

// After the user scrolled (wheel, keys, the scroll bar): the list follows new frames again
// only when it was scrolled to the end.
gboolean follow_due(gpointer) {
    // Runs from idle, after the scroll has been applied, so at_bottom sees the new position.
    g.follow_source = 0;
    if (!g.scroll) return G_SOURCE_REMOVE;
    g.following = at_bottom();
    show_following();
    return G_SOURCE_REMOVE;
}

void user_scrolled() {
    // At most one check is pending at a time.
    if (!g.follow_source) g.follow_source = g_idle_add(follow_due, nullptr);
}

gboolean on_user_scroll_event(GtkWidget*, GdkEvent*, gpointer) {
    user_scrolled();
    // FALSE lets the view go on to scroll or move its cursor.
    return FALSE;
}

gboolean on_bar_press(GtkWidget*, GdkEventButton*, gpointer) {
    // While the bar is held, every value change counts as the user's.
    g.dragging = true;
    return FALSE;
}

gboolean on_bar_release(GtkWidget*, GdkEventButton*, gpointer) {
    g.dragging = false;
    // The release also checks the final position.
    user_scrolled();
    return FALSE;
}

void on_list_moved(GtkAdjustment*, gpointer) {
    // Value changes from scroll_to_end or rebuild_list while not dragging are ignored, so they do
    // not turn following off.
    if (g.dragging) user_scrolled();
}

void on_follow_toggled(GtkToggleButton* b, gpointer) {
    g.following = gtk_toggle_button_get_active(b);
    if (g.following) scroll_to_end();
}

// mon_set_paused sets the button back only when it differs, so this does not loop.
void on_pause_toggled(GtkToggleButton* b, gpointer) { mon_set_paused(gtk_toggle_button_get_active(b)); }

void on_clear(GtkButton*, gpointer) { mon_clear(); }

// --- saving ---

void on_save(GtkButton*, gpointer) {
    // When the pane is not in a window, the toplevel is not a GtkWindow; the dialog then has no
    // parent and no last folder is kept.
    GtkWidget* top = gtk_widget_get_toplevel(g.pane);
    GtkWidget* d = gtk_file_chooser_dialog_new(
        "Save trace as candump log", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
        GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    // Index 0 saves the frames shown, index 1 the whole live buffer; 0 is the default.
    GtkWidget* which = gtk_combo_box_new_text();
    gchar* shown = g_strdup_printf("The frames shown (%d)", trace_model_rows(g.model));
    gchar* all = g_strdup_printf("The whole buffer (%zu)", g.live.count);
    gtk_combo_box_append_text(GTK_COMBO_BOX(which), shown);
    gtk_combo_box_append_text(GTK_COMBO_BOX(which), all);
    g_free(shown);
    g_free(all);
    gtk_combo_box_set_active(GTK_COMBO_BOX(which), 0);
    GtkWidget* extra = gtk_hbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(extra), gtk_label_new("Save:"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(extra), which, FALSE, FALSE, 0);
    gtk_widget_show_all(extra);
    gtk_file_chooser_set_extra_widget(fc, extra);
    // The main window keeps the folder of the last file chosen.
    GObject* keeper = GTK_IS_WINDOW(top) ? G_OBJECT(top) : nullptr;
    const char* folder = keeper ? static_cast<const char*>(g_object_get_data(keeper, QV_LAST_FOLDER_KEY)) : nullptr;
    if (folder) gtk_file_chooser_set_current_folder(fc, folder);
    gtk_file_chooser_set_current_name(fc, "trace.log");
    gchar* path = nullptr;
    bool shown_only = true;
    // gtk_dialog_run blocks in a nested loop until a response; on cancel, path stays null and
    // nothing is saved.
    if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
        path = gtk_file_chooser_get_filename(fc);
        shown_only = gtk_combo_box_get_active(GTK_COMBO_BOX(which)) == 0;
    }
    gtk_widget_destroy(d);
    if (!path) return;
    // The stored folder is freed with g_free when it is replaced or the window goes.
    if (keeper) g_object_set_data_full(keeper, QV_LAST_FOLDER_KEY, g_path_get_dirname(path), g_free);
    std::string why;
    size_t n = 0;
    // The display name is for the log only; mon_save gets the file-system path.
    gchar* name = g_filename_display_name(path);
    // n is set whether or not the save succeeds.
    if (mon_save(path, shown_only, &why, &n))
        log_printf("Trace saved to %s: %zu frame(s)", name, n);
    else
        log_printf("Trace could not be saved to %s: %s", name, why.c_str());
    g_free(name);
    g_free(path);
}

// --- building ---

GtkWidget* named(GtkWidget* w, const char* name) {
    // Sets the widget's name and returns the widget, so creation and naming fit in one expression.
    gtk_widget_set_name(w, name);
    return w;
}

GtkWidget* scrolled(GtkWidget* child) {
    GtkWidget* s = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(s), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(s), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(s), child);
    return s;
}

// Packs a label and then the widget; expand lets the widget take the bar's spare width, used here
// only for Search.
GtkWidget* labelled(GtkWidget* box, const char* label, GtkWidget* w, bool expand = false) {
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(label), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w, expand, expand, 0);
    return w;
}

GtkWidget* tool_bar() {
    GtkWidget* bar = gtk_hbox_new(FALSE, 6);
    g.pause = named(gtk_toggle_button_new_with_mnemonic("_Pause"), "trace-pause");
    g_signal_connect(g.pause, "toggled", G_CALLBACK(on_pause_toggled), nullptr);
    GtkWidget* clear = named(gtk_button_new_with_mnemonic("C_lear"), "trace-clear");
    g_signal_connect(clear, "clicked", G_CALLBACK(on_clear), nullptr);
    GtkWidget* save = named(gtk_button_new_with_mnemonic("Sa_ve..."), "trace-save");
    g_signal_connect(save, "clicked", G_CALLBACK(on_save), nullptr);
    g.follow = named(gtk_check_button_new_with_mnemonic("_Auto-scroll"), "trace-follow");
    // Set before the handler is connected, so the first state does not scroll.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.follow), g.following);
    // &g as data is what show_following blocks by.
    g_signal_connect(g.follow, "toggled", G_CALLBACK(on_follow_toggled), &g);
    g.count = named(gtk_label_new(""), "trace-count");
    for (GtkWidget* w : {g.pause, clear, save, g.follow}) gtk_box_pack_start(GTK_BOX(bar), w, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(bar), g.count, FALSE, FALSE, 0);
    return bar;
}

GtkWidget* filter_bar() {
    GtkWidget* bar = gtk_hbox_new(FALSE, 6);
    g.service = named(gtk_combo_box_new_text(), "trace-service");
    for (const ServiceChoice& c : SERVICE_CHOICES) gtk_combo_box_append_text(GTK_COMBO_BOX(g.service), c.label);
    // Set before "changed" is connected, so building the bar schedules no filter.
    gtk_combo_box_set_active(GTK_COMBO_BOX(g.service), 0);
    labelled(bar, "Service", g.service);
    g.node = named(gtk_entry_new(), "trace-node");
    gtk_entry_set_width_chars(GTK_ENTRY(g.node), 5);
    gtk_widget_set_tooltip_text(g.node, "Node-ID 1..127; empty: every node");
    labelled(bar, "Node", g.node);
    g.ids = named(gtk_entry_new(), "trace-ids");
    gtk_entry_set_width_chars(GTK_ENTRY(g.ids), 18);
    gtk_widget_set_tooltip_text(g.ids,
                                "Hexadecimal, separated by commas: 181 (one), 580-5FF (a range), "
                                "123:7FF (id:mask), 100~700 (id~mask: all but), j (all must match)");
    labelled(bar, "CAN-ID", g.ids);
    g.search = named(gtk_entry_new(), "trace-search");
    gtk_widget_set_tooltip_text(g.search, "Text in the CAN-ID, data, service or meaning, any letter case");
    labelled(bar, "Search", g.search, true);
    g.filter_error = named(gtk_label_new(""), "trace-filter-error");
    GdkColor red;
    gdk_color_parse("red3", &red);
    gtk_widget_modify_fg(g.filter_error, GTK_STATE_NORMAL, &red);
    gtk_box_pack_start(GTK_BOX(bar), g.filter_error, FALSE, FALSE, 0);
    // All four fields share the one delay timer.
    g_signal_connect(g.service, "changed", G_CALLBACK(on_filter_changed), nullptr);
    for (GtkWidget* e : {g.node, g.ids, g.search})
        g_signal_connect(e, "changed", G_CALLBACK(on_filter_changed), nullptr);
    return bar;
}

GtkWidget* trace_list() {
    // Made once; a rebuilt pane points the same model at the buffer now shown.
    if (!g.model) g.model = trace_model_new(&g.live);
    // Points at the frozen copy when the pane is built while paused.
    trace_model_set_buffer(g.model, &shown_buffer());
    g.view = named(gtk_tree_view_new_with_model(g.model), "trace-view");
    gtk_tree_view_set_rules_hint(GTK_TREE_VIEW(g.view), TRUE);
    for (const ColumnSpec& c : TRACE_COLUMN_SPECS) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        g_object_set(cell, "xalign", c.xalign, "ypad", 0, nullptr);
        if (c.mono) g_object_set(cell, "family", "Monospace", nullptr);
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
            c.title, cell, "text", c.column, "cell-background", TRACE_COL_BACKGROUND, nullptr);
        // Fixed sizes: the list never measures rows it does not draw.
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(col, c.width);
        gtk_tree_view_column_set_resizable(col, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(g.view), col);
    }
    // GTK's fixed-height mode needs every column to be of fixed sizing, as set in the loop above.
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(g.view), TRUE);
    g.scroll = scrolled(g.view);
    // Wheel scrolls and key presses count as the user's scrolling; the bar is handled through
    // press, release and value changes.
    g_signal_connect(g.scroll, "scroll-event", G_CALLBACK(on_user_scroll_event), nullptr);
    g_signal_connect(g.view, "key-press-event", G_CALLBACK(on_user_scroll_event), nullptr);
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(g.scroll));
    g_signal_connect(bar, "button-press-event", G_CALLBACK(on_bar_press), nullptr);
    g_signal_connect(bar, "button-release-event", G_CALLBACK(on_bar_release), nullptr);
    g_signal_connect(list_adjustment(), "value-changed", G_CALLBACK(on_list_moved), nullptr);
    return g.scroll;
}

GtkWidget* node_overview() {
    // Four string columns, matching NODE_TITLES.
    g.node_store = gtk_list_store_new(NODE_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = named(gtk_tree_view_new_with_model(GTK_TREE_MODEL(g.node_store)), "node-view");
    g_object_unref(g.node_store);  // the view holds it
    for (int c = 0; c < NODE_COLUMNS; ++c) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(NODE_TITLES[c], cell, "text", c, nullptr);
        gtk_tree_view_column_set_resizable(col, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    return scrolled(view);
}

// The node overview starts NODES_WIDTH wide, unless the session placed the divider.
void on_pane_allocated(GtkWidget* pane, GtkAllocation* a, gpointer) {
    // Disconnected at once, so only the first allocation may place the divider; later resizes keep
    // the user's position.
    g_signal_handlers_disconnect_by_func(pane, reinterpret_cast<gpointer>(on_pane_allocated), nullptr);
    gboolean set = FALSE;
    // position-set is already true when the session restored a position before the first
    // allocation.
    g_object_get(pane, "position-set", &set, nullptr);
    if (!set) gtk_paned_set_position(GTK_PANED(pane), std::max(a->width - NODES_WIDTH, a->width / 2));
}

void on_pane_destroyed(GtkWidget*, gpointer) {
    // Pending timers that touch the pane's widgets are removed; the status timer belongs to the
    // status label and stays.
    drop_source(&g.flush_source);
    drop_source(&g.filter_source);
    drop_source(&g.follow_source);
    // The model, buffers and shown flag stay, for a pane built again.
    g.pane = g.view = g.scroll = g.pause = g.follow = g.count = nullptr;
    g.service = g.node = g.ids = g.search = g.filter_error = nullptr;
    g.node_store = nullptr;
    g.dragging = false;
}

void on_status_destroyed(GtkWidget*, gpointer) {
    drop_source(&g.status_source);
    g.status = nullptr;
}

}  // namespace

void mon_init(uint32_t bitrate, size_t capacity) {
    g.bitrate = bitrate;
    // The live buffer is reset to the given capacity, so all frames are dropped.
    tb_init(g.live, capacity);
    g.frozen.reset();
    g.paused = false;
    g.following = true;
    g.clock = TraceClock{now_us()};
    meter_start(g.meter, now_us());
    nodes_clear(g.nodes);
    // Rebuilt only once the list exists.
    if (g.model && g.view) rebuild_list(g.live);
    if (g.pause) {
        // If the button was active, its handler calls mon_set_paused(false), which only brings the
        // button in line because paused is already false.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.pause), FALSE);
        show_following();
    }
}

uint32_t mon_bitrate() { return g.bitrate; }

void mon_frames(const CanMsg* frames, int count, const int64_t* capture_us, TraceDir dir) {
    // Null or empty batches are ignored.
    if (!frames || count <= 0) return;
    // A buffer without storage is set up with the current bitrate on the first frames.
    if (g.live.frames.empty()) mon_init(g.bitrate);
    const int64_t now = now_us();
    // The batch's latest capture time first: frames read together arrived together, and
    // the one captured last had the least delay, so the others keep their distance to it.
    int64_t latest = 0;
    // Capture times of 0 or less count as missing; with none given, latest stays 0 and the clock
    // is not fed first.
    for (int i = 0; capture_us && i < count; ++i) latest = std::max(latest, capture_us[i]);
    if (latest > 0) trace_clock_rel(g.clock, now, latest);
    for (int i = 0; i < count; ++i) {
        const int64_t captured = capture_us ? capture_us[i] : 0;
        // The frame's absolute time is its capture time if one is given, else the time of arrival.
        const TraceFrame f{captured > 0 ? captured : now, trace_clock_rel(g.clock, now, captured), frames[i], dir};
        tb_add(g.live, f);
        meter_count(g.meter, frames[i], dir);
        nodes_add(g.nodes, frames[i], dir, now);
    }
    // One flush per FLUSH_MS at most: frames arriving while one is pending only join the buffer.
    if (g.view && g.shown && !g.paused && !g.flush_source) g.flush_source = g_timeout_add(FLUSH_MS, flush_due, nullptr);
}

GtkWidget* mon_pane_new() {
    if (g.live.frames.empty()) mon_init(g.bitrate);
    GtkWidget* trace = gtk_vbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(trace), tool_bar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(trace), filter_bar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(trace), trace_list(), TRUE, TRUE, 0);
    g.pane = named(gtk_hpaned_new(), "monitor-pane");
    gtk_paned_pack1(GTK_PANED(g.pane), trace, TRUE, TRUE);
    // resize FALSE: when the pane grows, the extra width goes to the trace side.
    gtk_paned_pack2(GTK_PANED(g.pane), node_overview(), FALSE, TRUE);
    // The bars ask for more width than the window needs to have: what does not fit is cut.
    gtk_widget_set_size_request(g.pane, PANE_MIN_WIDTH, PANE_HEIGHT);
    // Connected once, for the node overview's first width.
    g_signal_connect(g.pane, "size-allocate", G_CALLBACK(on_pane_allocated), nullptr);
    g_signal_connect(g.pane, "destroy", G_CALLBACK(on_pane_destroyed), nullptr);
    update_count();
    return g.pane;
}

// Null before the pane is built and after it is destroyed.
GtkWidget* mon_nodes_paned() { return g.pane; }

GtkWidget* mon_status_new() {
    g.status = named(gtk_label_new(""), "status-line");
    gtk_misc_set_alignment(GTK_MISC(g.status), 0.0f, 0.5f);
    gtk_misc_set_padding(GTK_MISC(g.status), 6, 2);
    g_signal_connect(g.status, "destroy", G_CALLBACK(on_status_destroyed), nullptr);
    update_status();
    // A second status line replaces the first one's timer instead of adding one.
    drop_source(&g.status_source);
    g.status_source = g_timeout_add(STATUS_MS, status_due, nullptr);
    return g.status;
}

void mon_set_shown(bool shown) {
    // Visibility changes alone are not enough: the list's model is dropped or rebuilt below.
    g.shown = shown;
    if (g.pane) gtk_widget_set_visible(g.pane, shown);
    if (shown) {
        // Nothing was synced while hidden, so the list is rebuilt from the buffer now shown.
        rebuild_list(shown_buffer());
        refresh_nodes();
    } else {
        // Frames arriving while hidden schedule no flush, because mon_frames checks shown.
        drop_source(&g.flush_source);
        // Without its model the hidden list keeps no row of its own.
        if (g.view) gtk_tree_view_set_model(GTK_TREE_VIEW(g.view), nullptr);
    }
}

bool mon_shown() { return g.shown; }

void mon_set_paused(bool paused) {
    if (paused != g.paused) {
        g.paused = paused;
        if (paused)
            g.frozen = std::make_unique<TraceBuffer>(g.live);
        else
            g.frozen.reset();
        // A pending flush would act on the other buffer; the rebuild below covers it.
        drop_source(&g.flush_source);
        rebuild_list(shown_buffer());
    }
    // The toggle's handler calls back here with the same value, so the second call only checks the
    // button.
    if (g.pause && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g.pause)) != paused)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.pause), paused);
}

bool mon_paused() { return g.paused; }

void mon_clear() {
    tb_clear(g.live);
    // Both buffers are cleared, so a paused list empties too.
    if (g.frozen) tb_clear(*g.frozen);
    rebuild_list(shown_buffer());
}

bool mon_save(const std::string& path, bool shown_only, std::string* why, size_t* saved) {
    // The shown case reads the buffer on screen (the frozen copy while paused) with tb_frames's
    // flag set; the whole-buffer case always reads the live buffer with it cleared.
    const std::vector<TraceFrame> frames = shown_only ? tb_frames(shown_buffer(), true) : tb_frames(g.live, false);
    // The count is set before saving, even if tb_save fails.
    if (saved) *saved = frames.size();
    return tb_save(frames, path, bus_iface(host_bus()), why);
}

void mon_refresh() {
    // A filter still waiting for its delay is applied now, and apply_filter removes its timer.
    if (g.filter_source) apply_filter();
    // Brings the list, status line, count and node overview up to date at once instead of on their
    // timers.
    flush();
    update_status();
    update_count();
    refresh_nodes();
}

// Null returns to the wall clock.
void mon_set_clock(int64_t (*now)()) { g_clock = now; }

// Always the live buffer, even while paused.
const TraceBuffer& mon_buffer() { return g.live; }

GtkTreeModel* mon_trace_model() { return g.model; }

GtkWidget* mon_trace_view() { return g.view; }

// Reflects the latest scroll check or check-box toggle.
bool mon_following() { return g.following; }

// The text from the latest update_status.
const std::string& mon_status_text() { return g.status_text; }
