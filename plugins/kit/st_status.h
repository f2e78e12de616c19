// Status list of a plug-in page: one list store of rows (text, background colour name),
// owned here, and the texts of its lines. What a line says and on which colour comes from
// the plug-in's look table (UTF-8 texts, so English and Russian tables alike).
//
//   extern const StLook kv_status_look;              // the plug-in's rows, texts, colours
//   GtkWidget* view = st_view_new(4, "CANopen Device", kv_status_look);
//   co_init(st_tick_hook);                           // st_status_tick.h: status step per tick
//   st_set_row(2, "DCF:    ...", "gray100");
//   st_clear_rows(0x6);                               // rows 1 and 2: empty on "gray100"
//   ...
//   st_release();                                    // qvpg_release (the kit does it)
//
// The status step shows each library result once and resets what it showed: the node line
// from st_node_error or a changed node state, the error line from a network error or the
// SDO error latch. A plug-in that draws its own rows from other variables uses the text
// functions (st_*_text) with its look, or the row writers (st_write_*).
#pragma once
#include <cstddef>
#include <cstdint>
#include <gtk/gtk.h>
#include "co_nmt_proto.h"
#include "kit_code_text.h"

constexpr int ST_COL_TEXT = 0;
constexpr int ST_COL_COLOUR = 1;
// Bytes of one line (UTF-8); longer texts are cut.
constexpr size_t ST_TEXT_SIZE = 400;

constexpr const char* ST_CLEARED = "gray100";
constexpr const char* ST_FAILED = "Orange";

// A status code and its text (a printf format where the line's Format comment says so).
using StCodeText = KitCodeText<int16_t>;

// One failed SDO transfer as the error line tells it.
struct StSdoError {
    uint16_t index;
    uint8_t subindex;
    int16_t result;
    uint32_t abort_code;
};

template <class T>
struct StTable {
    const T* items;
    size_t count;
};

template <class T, size_t N>
constexpr StTable<T> st_table(const T (&items)[N]) {
    return {items, N};
}

// Names of node states in one language (the English ones are the CANopen library's).
using StStateName = CoStateName;
struct StStateNames {
    StTable<StStateName> names;
    const char* other;  // any state not in the table
};

// Background of the state line by state; colour nullptr keeps the row's colour.
struct StStateColour {
    uint8_t state;
    const char* colour;
};

// The node-state line: prefix and state name, on the state's colour.
struct StStateLine {
    const char* prefix;  // "Device state:   "
    const StStateNames* names;
    StTable<StStateColour> colours;
    const char* other_colour;  // any state not in the colour table
};

// The wording of the node, network and SDO lines in one language.
struct StWording {
    const char* node_error_other;  // Format with the code: "CAN node error %-1i"
    const char* net_error_tx;      // a frame could not be queued or sent (CO_ERR_TX)
    const char* net_error_other;   // Format with the code
    const char* sdo_head;          // Format with index and sub-index
    const char* sdo_cause_other;   // after the head: Format with the result code
};

// The English names and wording the English pages share.
extern const StStateNames st_english_states;
extern const StWording st_english_wording;

// A plug-in's status list look. Node and error lines are on orange (ST_FAILED) unless a
// state or the own SDO text gives another colour.
struct StLook {
    int node_row;   // row of node errors and node states
    int error_row;  // row of network and SDO errors
    StStateLine state;
    StTable<StCodeText> node_errors;  // exact texts of node error codes
    StTable<StCodeText> sdo_causes;   // after the SDO head: Format with the abort code
    const StWording* wording;
    // An own line for some SDO failures: writes the text and returns its colour, or
    // returns nullptr when the usual line applies. nullptr: never.
    const char* (*sdo_own_text)(const StSdoError& e, char* out, size_t size);
    bool counts_errors;  // every error line written adds 1 to st_error_count
};

// The library's result variables the status step reads and resets (st_status_tick.h).
struct StLibrary {
    uint8_t& node_state;
    int16_t& net_error;
    uint16_t& err_index;
    uint8_t& err_subindex;
    int16_t& err_result;
    uint32_t& err_abort_code;
};

// Node errors: the plug-in's findings about the node, shown in the node line.
constexpr int16_t ST_NODE_NO_BOOTUP = -210;     // no boot-up came after a reset
constexpr int16_t ST_NODE_WRONG_DEVICE = -211;  // the identity check failed
constexpr int16_t ST_NODE_BAD_CONFIG = -212;    // the device configuration was refused
constexpr int16_t ST_NODE_NMT_STATE = -213;     // the node is not in the NMT state needed

extern int16_t st_node_error;    // the plug-in's node error (ST_NODE_*), 0 = none
extern uint8_t st_shown_state;   // node state last shown; 0xFE at start
extern uint16_t st_error_count;  // error lines written (looks that count them)

// ---- texts by a look; each returns the line's colour (nullptr: keep the row's) ----
const char* st_node_error_text(const StLook& look, int16_t code, char* out, size_t size);
const char* st_node_state_text(const StLook& look, uint8_t state, char* out, size_t size);
const char* st_net_error_text(const StLook& look, int16_t code, char* out, size_t size);
const char* st_sdo_error_text(const StLook& look, const StSdoError& e, char* out, size_t size);
// The SDO line from a wording and its causes alone (what st_sdo_error_text writes when the
// look has no own text for the failure), for a plug-in that shows it outside a status list.
const char* st_sdo_text(const StWording& wording, const StTable<StCodeText>& causes, const StSdoError& e, char* out,
                        size_t size);

// ---- the list ----
// A tree view over a new list of `rows` empty rows on "gray100", with one column titled
// `title` whose text and background come from the list. The list becomes the one every
// function below writes, with `look`; the status variables are reset.
GtkWidget* st_view_new(int rows, const char* title, const StLook& look);
// Lets go of the list: later lines go nowhere. Safe to call twice.
void st_release();
// The list lines are written into (nullptr when none).
GtkListStore* st_list();
// Writes one row (missing rows are skipped); colour nullptr keeps the row's colour.
void st_set_row(int row, const char* text, const char* colour);
// Changes only the colour of one row.
void st_set_colour(int row, const char* colour);
// Rows whose bit is set in mask (bit 0 = row 0) get an empty text on "gray100".
void st_clear_rows(uint16_t mask);
// The bit of one row in such a mask.
constexpr uint16_t st_row_bit(int row) { return static_cast<uint16_t>(1u << row); }

// ---- row writers by the list's look ----
void st_write_node_error(int16_t code);
void st_write_node_state(uint8_t state);
void st_write_net_error(int16_t code);
void st_write_sdo_error(const StSdoError& e);

// ---- the status step ----
// Node line from st_node_error (then st_node_error = 0 and the node state and the shown
// state 0xFE) or from a node state that differs from st_shown_state; then the error line
// from the network error (then reset to 0) or from the SDO error latch (result then reset
// to 0, which opens the latch again).
void st_step(const StLibrary& lib);
void st_show_node_error(const StLibrary& lib);
void st_show_node_state(const StLibrary& lib);
void st_show_net_error(const StLibrary& lib);
void st_show_sdo_error(const StLibrary& lib);
