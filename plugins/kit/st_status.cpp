// Status list of a plug-in page: the list store, its rows, and the node and error lines
// made from the CANopen library's result variables by the plug-in's look table.
#include "st_status.h"
#include "co_result.h"

// The second field is the name used for any state that the table does not list.
const StStateNames st_english_states = {
    st_table(co_state_names),
    "Uncertain",
};

// The node-error and network-error formats take the error code. The SDO head takes the index and
// then the subindex. The SDO cause format takes the result code.
const StWording st_english_wording = {
    "CAN node error %-1i",         "Unable to send CAN data into the network",
    "CAN network status %-1i",     "Index 0x%04X   subind 0x%02X   ",
    "SDO transaction error: %-1i",
};

// A nonzero value is a node error waiting for the next st_step, which writes it and resets it to
// 0.
int16_t st_node_error = 0;
// The state last written to the node row. st_step writes a new state line only when the library's
// state differs from this.
uint8_t st_shown_state = 0xFE;
// Counts the lines written to the error row, but only when the look sets counts_errors.
uint16_t st_error_count = 0;

namespace {

// The node state "not known" that a shown node error leaves behind.
constexpr uint8_t STATE_NONE = 0xFE;

// This file holds its own reference to the list, dropped by st_release.
GtkListStore* status_list = nullptr;
const StLook* status_look = nullptr;

// Returns the first entry whose code matches, or nullptr when none does.
const char* code_text(const StTable<StCodeText>& table, int16_t code) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.items[i].code == code) return table.items[i].text;
    return nullptr;
}

// A line cut to its buffer may end inside a character: the rest of it is dropped, so GTK
// never gets undecodable bytes.
const char* whole_characters(char* out, const char* colour) {
    const gchar* end = nullptr;
    // On failure g_utf8_validate points end at the first invalid byte, so the line is cut there.
    // The colour passes through so that each caller can return in one statement.
    if (!g_utf8_validate(out, -1, &end)) *const_cast<gchar*>(end) = '\0';
    return colour;
}

void count_error() {
    if (status_look != nullptr && status_look->counts_errors) ++st_error_count;
}

}  // namespace

// The exact text from the look's table is used if there is one; otherwise the generic format is
// filled with the number.
const char* st_node_error_text(const StLook& look, int16_t code, char* out, size_t size) {
    const char* exact = code_text(look.node_errors, code);
    if (exact != nullptr)
        g_strlcpy(out, exact, size);
    else
        g_snprintf(out, size, look.wording->node_error_other, code);
    return whole_characters(out, ST_FAILED);
}

// Neither loop stops at a match, so with duplicate entries the last one wins. A state absent from
// both tables gives the fallback name and other_colour.
const char* st_node_state_text(const StLook& look, uint8_t state, char* out, size_t size) {
    const StStateLine& line = look.state;
    const char* name = line.names->other;
    for (size_t i = 0; i < line.names->names.count; ++i)
        if (line.names->names.items[i].state == state) name = line.names->names.items[i].name;
    const char* colour = line.other_colour;
    for (size_t i = 0; i < line.colours.count; ++i)
        if (line.colours.items[i].state == state) colour = line.colours.items[i].colour;
    g_snprintf(out, size, "%s%s", line.prefix, name);
    return whole_characters(out, colour);
}

const char* st_net_error_text(const StLook& look, int16_t code, char* out, size_t size) {
    // A send failure has its own fixed wording; any other code is formatted by number.
    if (code == CO_ERR_TX)
        g_strlcpy(out, look.wording->net_error_tx, size);
    else
        g_snprintf(out, size, look.wording->net_error_other, code);
    return whole_characters(out, ST_FAILED);
}

const char* st_sdo_text(const StWording& wording, const StTable<StCodeText>& causes, const StSdoError& e, char* out,
                        size_t size) {
    // The head is written first, and the cause is then appended with g_strlcat, which cuts at
    // size.
    g_snprintf(out, size, wording.sdo_head, e.index, e.subindex);
    char cause[ST_TEXT_SIZE];
    const char* known = code_text(causes, e.result);
    // A known cause text is itself a format, filled with the abort code. An unknown result is
    // formatted by its number.
    if (known != nullptr)
        g_snprintf(cause, sizeof cause, known, e.abort_code);
    else
        g_snprintf(cause, sizeof cause, wording.sdo_cause_other, e.result);
    g_strlcat(out, cause, size);
    return whole_characters(out, ST_FAILED);
}

const char* st_sdo_error_text(const StLook& look, const StSdoError& e, char* out, size_t size) {
    if (look.sdo_own_text != nullptr) {
        const char* colour = look.sdo_own_text(e, out, size);
        // A null colour from the plug-in's own hook means it has no text for this error, so the
        // standard text is written over out.
        if (colour != nullptr) return whole_characters(out, colour);
    }
    return st_sdo_text(*look.wording, look.sdo_causes, e, out, size);
}

GtkWidget* st_view_new(int rows, const char* title, const StLook& look) {
    // Only one list exists at a time: the previous one is dropped, and the counters and shown
    // state are reset.
    st_release();
    status_list = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    status_look = &look;
    st_node_error = 0;
    st_shown_state = STATE_NONE;
    st_error_count = 0;
    for (int i = 0; i < rows; ++i) {
        GtkTreeIter it;
        gtk_list_store_append(status_list, &it);
        // Every row starts with empty text and the cleared colour, so later writes only update
        // existing rows.
        gtk_list_store_set(status_list, &it, ST_COL_TEXT, "", ST_COL_COLOUR, ST_CLEARED, -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(status_list));
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, title, gtk_cell_renderer_text_new(), "text",
                                                ST_COL_TEXT, "cell-background", ST_COL_COLOUR, nullptr);
    return view;
}

// The view keeps its own reference; the list may outlive the page until the release, since
// the tick can still draw into it after the host destroyed the page.
void st_release() {
    if (status_list != nullptr) g_object_unref(status_list);
    status_list = nullptr;
    status_look = nullptr;
}

GtkListStore* st_list() { return status_list; }

void st_set_row(int row, const char* text, const char* colour) {
    // A missing list or a row outside the list is ignored. A null colour leaves the row's colour
    // unchanged.
    if (status_list == nullptr || row < 0) return;
    GtkTreeIter it;
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(status_list), &it, nullptr, row)) return;
    if (colour != nullptr)
        gtk_list_store_set(status_list, &it, ST_COL_TEXT, text, ST_COL_COLOUR, colour, -1);
    else
        gtk_list_store_set(status_list, &it, ST_COL_TEXT, text, -1);
}

void st_set_colour(int row, const char* colour) {
    if (status_list == nullptr || row < 0 || colour == nullptr) return;
    GtkTreeIter it;
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(status_list), &it, nullptr, row)) return;
    gtk_list_store_set(status_list, &it, ST_COL_COLOUR, colour, -1);
}

void st_clear_rows(uint16_t mask) {
    // Only rows 0 to 15 can be cleared, one per mask bit.
    for (int row = 0; row < 16; ++row)
        if (mask & st_row_bit(row)) st_set_row(row, "", ST_CLEARED);
}

namespace {

// Writes the line `make` builds by the list's look into one of its rows.
template <class MakeText>
void write_line(int StLook::*row, bool is_error, MakeText make) {
    // Before st_view_new, or after st_release, nothing is written.
    if (status_look == nullptr) return;
    char text[ST_TEXT_SIZE];
    const char* colour = make(*status_look, text, sizeof text);
    // The member pointer picks node_row or error_row from the look.
    st_set_row(status_look->*row, text, colour);
    if (is_error) count_error();
}

}  // namespace

void st_write_node_error(int16_t code) {
    // Node errors share the node row with states and are not counted as errors.
    write_line(&StLook::node_row, false,
               [code](const StLook& l, char* t, size_t n) { return st_node_error_text(l, code, t, n); });
}

void st_write_node_state(uint8_t state) {
    write_line(&StLook::node_row, false,
               [state](const StLook& l, char* t, size_t n) { return st_node_state_text(l, state, t, n); });
}

void st_write_net_error(int16_t code) {
    write_line(&StLook::error_row, true,
               [code](const StLook& l, char* t, size_t n) { return st_net_error_text(l, code, t, n); });
}

void st_write_sdo_error(const StSdoError& e) {
    write_line(&StLook::error_row, true,
               [&e](const StLook& l, char* t, size_t n) { return st_sdo_error_text(l, e, t, n); });
}

void st_show_node_error(const StLibrary& lib) {
    st_write_node_error(st_node_error);
    st_node_error = 0;
    // Both states are set to "not known", so the next st_step sees them equal. The error stays
    // shown until the library reports a new state.
    lib.node_state = STATE_NONE;
    st_shown_state = STATE_NONE;
}

void st_show_node_state(const StLibrary& lib) {
    st_write_node_state(lib.node_state);
    st_shown_state = lib.node_state;
}

void st_show_net_error(const StLibrary& lib) {
    st_write_net_error(lib.net_error);
    lib.net_error = 0;
}

void st_show_sdo_error(const StLibrary& lib) {
    st_write_sdo_error({lib.err_index, lib.err_subindex, lib.err_result, lib.err_abort_code});
    lib.err_result = 0;
}

void st_step(const StLibrary& lib) {
    // The node row gets an error in preference to a state change. The error row gets a network
    // error in preference to an SDO error, which waits for a later step. Each row gets at most one
    // line per step.
    if (st_node_error != 0)
        st_show_node_error(lib);
    else if (lib.node_state != st_shown_state)
        st_show_node_state(lib);
    if (lib.net_error != 0)
        st_show_net_error(lib);
    else if (lib.err_result != 0)
        st_show_sdo_error(lib);
}
