// Tessaro's object table: filling it from the loaded EDS, node selection, and the row and
// bulk operations (read, edit, write, radix flip, selection) with the busy guard.
#include <cstring>
#include "co_core.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "kit_busy.h"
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
    {DD_ERR_NODE, "invalid node"},
    {DD_ERR_ROW, "invalid section"},
    {DD_ERR_NOT_WRITABLE, "read only object"},
    {DD_ERR_NOT_READABLE, "write only object"},
    {VAL_ERR_EMPTY, "empty data"},
    {VAL_ERR_RANGE, "invalid value"},
    {DD_ERR_OPEN, "file open error"},
};

void show_op_error(int row, int16_t code) {
    if (code == 0 || code == TS_OP_CANCELLED) return;
    const char* text = "other error";
    for (const OpErrorText& e : OP_ERROR_TEXTS)
        if (e.code == code) text = e.text;
    char line[31];
    g_snprintf(line, sizeof line, "Err: %s", text);
    ts_page_set_transaction(row, line);
}

// Read, write, default, transaction and radix texts of object k.
void refresh_row(int row, int k) {
    DdRowText t;
    if (dd_row_text(&t, k) != 0) {
        show_op_error(row, DD_ERR_ROW);
        return;
    }
    ts_page_set_values(row, t);
}

// One main-loop round, then ROW_PAUSE_TICKS ticks: the row's new look is drawn first.
void row_pause() {
    gtk_main_iteration_do(FALSE);
    co_tick_wait(ROW_PAUSE_TICKS);
}

// A bulk operation over every row: its own button insensitive and the guard held for the
// whole walk. `step` gets each row and its object number.
template <class Step>
void walk_rows(TsControl button, Step&& step) {
    if (ts_page_object_count() == 0) return;
    TableOp op;
    ts_page_sensitive(button, false);
    for (int row = 0; row < ts_page_object_count(); ++row) step(row, ts_page_object_number(row));
    ts_page_sensitive(button, true);
}

}  // namespace

bool ts_table_op_running() { return table_ops > 0 || dd_transfer_in_progress(); }

void ts_select_node(uint8_t node_id) {
    dd_apply_node(node_id);
    char node[24];
    val_to_dec_text(node, 8, node_id);
    for (int row = 0; row < ts_page_object_count(); ++row) {
        ts_page_set_node(row, node);
        DdRowText t;
        if (dd_row_text(&t, ts_page_object_number(row)) == 0)
            ts_page_set_defaults(row, t);
        else
            show_op_error(row, DD_ERR_ROW);
    }
}

void ts_fill_object_table() {
    for (int k = 1; k <= dd_object_count(); ++k) {
        DdRowText t;
        if (dd_row_text(&t, k) == 0) ts_page_append_object(k, t);
    }
}

void ts_read_row(const char* path) {
    int row = ts_page_object_row(path);
    if (row < 0) return;
    TableOp op;
    ts_page_set_running(row, CELL_READ, true);
    ts_page_set_transaction(row, "Reading...");
    row_pause();
    // Looked up again after each wait: the wait served other events.
    if ((row = ts_page_object_row(path)) < 0) return;
    const int k = ts_page_object_number(row);
    int16_t code = dd_read_object(k).code;
    if (ts_page_object_type(row) == VAL_OCTET_STRING && code == 0 && octet_up_len != 0)
        code = ts_octet_upload_to_file();
    if ((row = ts_page_object_row(path)) < 0) return;
    refresh_row(row, k);
    show_op_error(row, code);
    ts_page_set_running(row, CELL_READ, false);
}

void ts_write_row(const char* path) {
    int row = ts_page_object_row(path);
    if (row < 0) return;
    TableOp op;
    const int k = ts_page_object_number(row);
    int16_t code = 0;
    if (ts_page_object_type(row) == VAL_OCTET_STRING) code = ts_octet_download_from_file();
    if (code == 0) {
        if ((row = ts_page_object_row(path)) < 0) return;
        ts_page_set_running(row, CELL_WRITE, true);
        ts_page_set_transaction(row, "Writing...");
        row_pause();
        code = dd_write_object(k).code;
    }
    if ((row = ts_page_object_row(path)) < 0) return;
    refresh_row(row, k);
    show_op_error(row, code);
    ts_page_set_running(row, CELL_WRITE, false);
}

void ts_edit_write_value(const char* path, const char* text) {
    const int row = ts_page_object_row(path);
    if (row < 0) return;
    KitBusy busy(ts_row_guard);
    const int k = ts_page_object_number(row);
    // A visible string keeps its first 83 characters. Any other text goes whole to the
    // parser: a long number cut short would be another number.
    char field[DD_FIELD_SIZE] = {};
    const char* typed = text ? text : "";
    if (ts_page_object_type(row) == VAL_VISIBLE_STRING) {
        std::strncpy(field, typed, sizeof field - 1);
        typed = field;
    }
    // A text that is no value of the row's type changes nothing but is reported here; "W"
    // refuses to send until a value that fits is typed.
    const int16_t code = dd_set_write_value(typed, k, false);
    refresh_row(row, k);
    show_op_error(row, code);
}

void ts_flip_row_radix(const char* path) {
    int row = ts_page_object_row(path);
    if (row < 0) return;
    TableOp op;
    ts_page_set_running(row, CELL_HD, true);
    row_pause();
    if ((row = ts_page_object_row(path)) < 0) return;
    const int k = ts_page_object_number(row);
    dd_set_write_value(nullptr, k, true);
    refresh_row(row, k);
    ts_page_set_running(row, CELL_HD, false);
}

void ts_toggle_row_selection(const char* path) {
    const int row = ts_page_object_row(path);
    if (row < 0) return;
    KitBusy busy(ts_row_guard);
    ts_page_set_selected(row, !ts_page_object_selected(row));
}

void ts_read_selected() {
    walk_rows(TS_READ_SEL, [](int row, int k) {
        if (ts_page_object_type(row) == VAL_OCTET_STRING) return;
        if (!ts_page_object_selected(row) || !ts_page_object_readable(row)) return;
        ts_page_set_transaction(row, "Reading...");
        const int16_t code = dd_read_object(k).code;
        if (code == 0)
            refresh_row(row, k);
        else
            show_op_error(row, code);
        gtk_main_iteration_do(FALSE);
    });
}

void ts_flip_selected_radix() {
    walk_rows(TS_HD, [](int row, int k) {
        if (!ts_page_object_selected(row) || !ts_page_object_has_radix(row)) return;
        dd_set_write_value(nullptr, k, true);
        refresh_row(row, k);
        gtk_main_iteration_do(FALSE);
    });
}

void ts_select_all() {
    walk_rows(TS_SEL_ALL, [](int row, int) { ts_page_set_selected(row, true); });
}

void ts_deselect_all() {
    walk_rows(TS_DESEL_ALL, [](int row, int) { ts_page_set_selected(row, false); });
}
