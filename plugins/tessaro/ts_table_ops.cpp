// Tessaro's object table: filling it from the loaded EDS, node selection, and the row and
// bulk operations (read, edit, write, radix flip, selection) with the busy guard.
#include <cstring>
#include "co_core.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "kit_busy.h"
#include "kit_widgets.h"
#include "ts_ops.h"
#include "ts_page.h"

namespace {

// Ticks of the pause before a row is read, written or flipped, so the row repaints first.
constexpr int32_t ROW_PAUSE_TICKS = 6;

int table_ops = 0;

// Counts the object-table operations that run.
struct TableOpCount {
    TableOpCount() { ++table_ops; }
    ~TableOpCount() { --table_ops; }
};

// An object-table operation: counted, so that nothing removes the rows it walks or waits
// on, and inside the busy guard.
struct TableOp {
    TableOpCount count;
    KitBusy busy{ts_row_guard};
};

// Short texts that an operation code shows after "Err: " in the "Transaction" column.
struct OpErrorText {
    int16_t code;
    const char* text;
};
constexpr OpErrorText OP_ERROR_TEXTS[] = {
    {DD_ERR_NODE, "invalid node"},         {DD_ERR_ROW, "invalid section"},
    {DD_ERR_NOT_WRITABLE, "read only object"}, {DD_ERR_NOT_READABLE, "write only object"},
    {VAL_ERR_EMPTY, "empty data"},         {VAL_ERR_RANGE, "invalid value"},
    {DD_ERR_OPEN, "file open error"},
};
constexpr int16_t OP_CANCELLED = -920;

GtkTreeModel* model() { return GTK_TREE_MODEL(ts_w.objects); }

bool row_at(const gchar* path, GtkTreeIter* it) {
    return ts_w.objects && path && gtk_tree_model_get_iter_from_string(model(), it, path);
}

bool first_row(GtkTreeIter* it) { return ts_w.objects && gtk_tree_model_get_iter_first(model(), it); }

bool next_row(GtkTreeIter* it) { return gtk_tree_model_iter_next(model(), it); }

int int_cell(GtkTreeIter* it, int column) {
    gint v = 0;
    gtk_tree_model_get(model(), it, column, &v, -1);
    return v;
}

bool bool_cell(GtkTreeIter* it, int column) {
    gboolean v = FALSE;
    gtk_tree_model_get(model(), it, column, &v, -1);
    return v != FALSE;
}

void set_bool(GtkTreeIter* it, int column, bool on) {
    gtk_list_store_set(ts_w.objects, it, column, on ? TRUE : FALSE, -1);
}

void set_text(GtkTreeIter* it, int column, const char* text) {
    gtk_list_store_set(ts_w.objects, it, column, text, -1);
}

// A value read from a device may hold any byte: shown with blanks for what GTK can not take.
struct ShownText {
    char text[DD_FIELD_SIZE];
    explicit ShownText(const char* raw) { kit_printable(raw, text, sizeof text); }
};

void show_op_error(GtkTreeIter* it, int16_t code) {
    if (code == 0 || code == OP_CANCELLED) return;
    const char* text = "other error";
    for (const OpErrorText& e : OP_ERROR_TEXTS)
        if (e.code == code) text = e.text;
    char line[31];
    g_snprintf(line, sizeof line, "Err: %s", text);
    set_text(it, TC_TRANSACTION, line);
}

// Read, write, default, transaction and radix texts of object k.
void refresh_row(GtkTreeIter* it, int k) {
    DdRowText t;
    if (dd_row_text(&t, k) != 0) {
        show_op_error(it, DD_ERR_ROW);
        return;
    }
    gtk_list_store_set(ts_w.objects, it, TC_READ, ShownText(t.read_value).text, TC_WRITE,
                       t.file_value, TC_DEFAULT, t.default_value, TC_TRANSACTION, t.transaction,
                       TC_RADIX, t.radix, -1);
}

// One main-loop round, then ROW_PAUSE_TICKS ticks: the row's new look is drawn first.
void row_pause() {
    gtk_main_iteration_do(FALSE);
    co_tick_wait(ROW_PAUSE_TICKS);
}


// A bulk operation over every row: its own button insensitive and the guard held for the
// whole walk. `step` gets each row and its object number.
template <class Step>
void walk_rows(GtkWidget* button, Step&& step) {
    GtkTreeIter it;
    if (!first_row(&it)) return;
    TableOp op;
    kit_set_sensitive(button, false);
    for (bool more = true; more; more = next_row(&it)) step(&it, int_cell(&it, TC_NUM));
    kit_set_sensitive(button, true);
}

}  // namespace

const KitBusyPlan ts_row_guard = {nullptr,
                                   nullptr,
                                   {&ts_w.row_activated, &ts_w.cell_signals[CELL_READ],
                                    &ts_w.cell_signals[CELL_WRITE_VALUE], &ts_w.cell_signals[CELL_WRITE],
                                    &ts_w.cell_signals[CELL_HD], &ts_w.cell_signals[CELL_SEL]}};

bool ts_table_op_running() { return table_ops > 0 || dd_transfer_in_progress(); }

void ts_select_node(uint8_t node_id) {
    dd_apply_node(node_id);
    char node[24];
    val_to_dec_text(node, 8, node_id);
    GtkTreeIter it;
    for (bool more = first_row(&it); more; more = next_row(&it)) {
        set_text(&it, TC_NODE, node);
        DdRowText t;
        if (dd_row_text(&t, int_cell(&it, TC_NUM)) == 0)
            gtk_list_store_set(ts_w.objects, &it, TC_WRITE, t.file_value, TC_DEFAULT, t.default_value, -1);
        else
            show_op_error(&it, DD_ERR_ROW);
    }
}

void ts_fill_object_table() {
    if (!ts_w.objects) return;
    for (int k = 1; k <= dd_object_count(); ++k) {
        DdRowText t;
        if (dd_row_text(&t, k) != 0) continue;
        const bool readable = (t.flags & DD_READ) != 0, writable = (t.flags & DD_WRITE) != 0;
        const bool radix = t.radix_value != 0;
        GtkTreeIter it;
        gtk_list_store_append(ts_w.objects, &it);
        gtk_list_store_set(ts_w.objects, &it, TC_NUM, k, TC_TYPE, int(t.type), TC_R_ACTIVATABLE,
                           readable, TC_R_ACTIVE, readable, TC_R_RADIO, FALSE, TC_W_EDITABLE,
                           writable && t.type != VAL_OCTET_STRING, TC_W_ACTIVATABLE, writable,
                           TC_W_ACTIVE, writable, TC_W_RADIO, FALSE, TC_HD_ACTIVATABLE, radix,
                           TC_HD_ACTIVE, radix, TC_HD_RADIO, FALSE, TC_SEL_ACTIVATABLE, TRUE,
                           TC_SEL, TRUE, TC_UNUSED_BOOL, FALSE, TC_NODE, "0", TC_INDEX, t.index,
                           TC_SUB, t.subindex, TC_NAME, t.name, TC_TYPE_NAME, t.data_type,
                           TC_ACCESS, t.access, TC_READ, ShownText(t.read_value).text, TC_WRITE,
                           t.file_value, TC_TRANSACTION, t.transaction, TC_DEFAULT,
                           t.default_value, TC_PDO, t.pdo, TC_RADIX, t.radix, -1);
    }
}

void ts_read_row(GtkCellRendererToggle*, gchar* path, gpointer) {
    GtkTreeIter it;
    if (!row_at(path, &it)) return;
    TableOp op;
    gtk_list_store_set(ts_w.objects, &it, TC_R_RADIO, TRUE, TC_TRANSACTION, "Reading...", -1);
    row_pause();
    if (!row_at(path, &it)) return;
    const int k = int_cell(&it, TC_NUM);
    int16_t code = dd_read_object(k).code;
    if (int_cell(&it, TC_TYPE) == VAL_OCTET_STRING && code == 0 && octet_up_len != 0)
        code = ts_octet_upload_to_file();
    if (!row_at(path, &it)) return;
    refresh_row(&it, k);
    show_op_error(&it, code);
    set_bool(&it, TC_R_RADIO, false);
}

void ts_write_row(GtkCellRendererToggle*, gchar* path, gpointer) {
    GtkTreeIter it;
    if (!row_at(path, &it)) return;
    TableOp op;
    const int k = int_cell(&it, TC_NUM);
    int16_t code = 0;
    if (int_cell(&it, TC_TYPE) == VAL_OCTET_STRING) code = ts_octet_download_from_file();
    if (code == 0) {
        if (!row_at(path, &it)) return;
        gtk_list_store_set(ts_w.objects, &it, TC_W_RADIO, TRUE, TC_TRANSACTION, "Writing...", -1);
        row_pause();
        code = dd_write_object(k).code;
    }
    if (!row_at(path, &it)) return;
    refresh_row(&it, k);
    show_op_error(&it, code);
    set_bool(&it, TC_W_RADIO, false);
}

void ts_edit_write_value(GtkCellRendererText*, gchar* path, gchar* text, gpointer) {
    GtkTreeIter it;
    if (!row_at(path, &it)) return;
    KitBusy busy(ts_row_guard);
    const int k = int_cell(&it, TC_NUM);
    // A visible string keeps its first 83 characters. Any other text goes whole to the
    // parser: a long number cut short would be another number.
    char field[DD_FIELD_SIZE] = {};
    const char* typed = text ? text : "";
    if (int_cell(&it, TC_TYPE) == VAL_VISIBLE_STRING) {
        std::strncpy(field, typed, sizeof field - 1);
        typed = field;
    }
    // A text that is no value of the row's type changes nothing but is reported here; "W"
    // refuses to send until a value that fits is typed.
    const int16_t code = dd_set_write_value(typed, k, false);
    refresh_row(&it, k);
    show_op_error(&it, code);
}

void ts_flip_row_radix(GtkCellRendererToggle*, gchar* path, gpointer) {
    GtkTreeIter it;
    if (!row_at(path, &it)) return;
    TableOp op;
    set_bool(&it, TC_HD_RADIO, true);
    row_pause();
    if (!row_at(path, &it)) return;
    const int k = int_cell(&it, TC_NUM);
    dd_set_write_value(nullptr, k, true);
    refresh_row(&it, k);
    set_bool(&it, TC_HD_RADIO, false);
}

void ts_toggle_row_selection(GtkCellRendererToggle*, gchar* path, gpointer) {
    GtkTreeIter it;
    if (!row_at(path, &it)) return;
    KitBusy busy(ts_row_guard);
    set_bool(&it, TC_SEL, !bool_cell(&it, TC_SEL));
}

void ts_read_selected(GtkButton*, gpointer) {
    walk_rows(ts_w.read_sel, [](GtkTreeIter* it, int k) {
        if (int_cell(it, TC_TYPE) == VAL_OCTET_STRING) return;
        if (!bool_cell(it, TC_SEL) || !bool_cell(it, TC_R_ACTIVE)) return;
        set_text(it, TC_TRANSACTION, "Reading...");
        const int16_t code = dd_read_object(k).code;
        if (code == 0)
            refresh_row(it, k);
        else
            show_op_error(it, code);
        gtk_main_iteration_do(FALSE);
    });
}

void ts_flip_selected_radix(GtkButton*, gpointer) {
    walk_rows(ts_w.hd, [](GtkTreeIter* it, int k) {
        if (!bool_cell(it, TC_SEL) || !bool_cell(it, TC_HD_ACTIVE)) return;
        dd_set_write_value(nullptr, k, true);
        refresh_row(it, k);
        gtk_main_iteration_do(FALSE);
    });
}

void ts_select_all(GtkButton*, gpointer) {
    walk_rows(ts_w.sel_all, [](GtkTreeIter* it, int) { set_bool(it, TC_SEL, true); });
}

void ts_deselect_all(GtkButton*, gpointer) {
    walk_rows(ts_w.desel_all, [](GtkTreeIter* it, int) { set_bool(it, TC_SEL, false); });
}
