// Tessaro's page: the button bar, the object table (upper pane) and the node list (lower
// pane), the trampolines that start the operations of ts_ops.h, and the page functions
// through which the operations read and write rows and controls. No bus access here.
//
//   GtkWidget* page = ts_build_page();       // after the library started
//   ts_page_show_settings();                 // range and delay spins, change handlers blocked
//   ...
//   for (int row = 0; row < ts_page_object_count(); ++row)
//       if (ts_page_object_selected(row)) ... dd_read_object(ts_page_object_number(row)) ...
//
// Widgets that tests look at are named "ts-<what>": "ts-load", "ts-read-sel", "ts-hd",
// "ts-sel-all", "ts-desel-all", "ts-nmt", "ts-scan", "ts-min", "ts-max", "ts-delay",
// "ts-cancel", "ts-reset", "ts-objects", "ts-nodes".
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "dd_reader.h"
#include "kit_busy.h"
#include "ts_columns.h"

// The controls the operations make sensitive or insensitive.
enum TsControl : int { TS_LOAD = 0, TS_READ_SEL, TS_HD, TS_SEL_ALL, TS_DESEL_ALL, TS_SCAN, TS_NMT, TS_CONTROLS };

// The busy guard of every operation: the six row handlers blocked (the node list's
// "row-activated" and the five cells' signals), no control changed.
extern const KitBusyPlan ts_row_guard;

// The page (after the library started); the kit lets go of it at the release.
GtkWidget* ts_build_page(void);
// Puts node_id_min, node_id_max and the scan delay into their spin buttons with their
// "value_changed" handlers blocked (after qvpg_init and after a session restore).
void ts_page_show_settings(void);

void ts_page_sensitive(TsControl control, bool on);
// The reset toggle shows the state: "Reset Node" pressed, or "  NO reset  " up.
void ts_page_show_reset(bool on);
// The "NMT" combo back to its title item "NMT" (its "changed" then does nothing).
void ts_page_nmt_idle(void);

// ---- the object table (rows are 0-based positions) ----
int ts_page_object_count(void);
// The row a tree path text of the table names, or -1.
int ts_page_object_row(const char* path);
// The row's object number (its object's 1-based position in the reader's list; 0: no row)
// and data type code.
int ts_page_object_number(int row);
int ts_page_object_type(int row);
bool ts_page_object_selected(int row);
bool ts_page_object_readable(int row);
bool ts_page_object_has_radix(int row);
void ts_page_clear_objects(void);
// Appends object `num`, selected, node "0": its texts, and the toggles its access and
// radix allow.
void ts_page_append_object(int num, const DdRowText& t);
// Read, write, default, transaction and radix texts of a row. A read value may hold any byte
// a device sent: it is shown with blanks for bytes that are not printable ASCII.
void ts_page_set_values(int row, const DdRowText& t);
// The node column, and the write and default texts that follow a node change.
void ts_page_set_node(int row, const char* node);
void ts_page_set_defaults(int row, const DdRowText& t);
void ts_page_set_transaction(int row, const char* text);
void ts_page_set_selected(int row, bool on);
// The toggle of CELL_READ, CELL_WRITE or CELL_HD drawn as a radio while its operation runs.
void ts_page_set_running(int row, TsCell cell, bool on);

// ---- the node list ----
// A listed node: node-ID and device type as its row holds them; `listed` is false for the
// cursor row of a running scan (no identity yet).
struct TsNodeRow {
    int node;
    uint32_t device_type;
    bool listed;
};
int ts_page_node_count(void);
TsNodeRow ts_page_node(int row);
void ts_page_set_node_colour(int row, const char* colour);
// The scan's cursor row: the list emptied and one empty row appended; the node being
// probed shown in it; a node that answered written into it, with a new cursor row below;
// at the end of the scan the cursor row removed.
void ts_page_cursor_start(void);
void ts_page_cursor_node(uint8_t node, const char* text);
void ts_page_cursor_found(uint32_t device_type, const char* identity);
void ts_page_cursor_end(void);
