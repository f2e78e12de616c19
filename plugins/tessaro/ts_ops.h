// Tessaro's operations, started by the page's trampolines: "Load EDS" and the frames
// handler (ts_ops.cpp), the object table's row and bulk operations (ts_ops_table.cpp), the
// octet-string files (ts_ops_octets.cpp), and the network scan, node selection and NMT
// commands (ts_ops_scan.cpp). Each runs to its end; one that waits on the bus iterates the
// main loop inside the busy guard (KitBusy with ts_row_guard: load/release lock held, the
// six row handlers blocked), and reaches the widgets through the page functions.
//
//   ts_load_eds();                 // "Load EDS": file chooser, reader, table, errors
//   ts_scan_network();             // probe node_id_min..node_id_max
//   ts_node_row_activated(0);      // select the first listed node, when its type matches
//   ts_read_row("3");              // the "R" cell of table row 3
//
// The life cycle is the declaration's (ts_plugin.cpp): run state reset with an empty object
// list, the library started, the page built, and at the release the library stopped and the
// EDS freed. Tessaro drives no device protocol: its frames handler passes SDO answers on.
#pragma once
#include <cstddef>
#include <cstdint>
#include "can_msg.h"

// One received frame: Tessaro follows no node state, only SDO answers of the selected node.
void ts_frame(const CanMsg& m);

// Longest local file name handed to the system (a longer one is refused, never cut).
constexpr size_t TS_LOCAL_NAME_MAX = 383;
// An operation's file dialog was cancelled: nothing is shown and nothing sent.
constexpr int16_t TS_OP_CANCELLED = -920;

// "Load EDS".
void ts_load_eds();

// ---- the object table ----
// True while an object-table operation walks or waits on its rows (a reload of the table
// meanwhile would remove the rows under it).
bool ts_table_op_running();
// Selects node n (0: none): node-relative defaults follow it, and every row shows it.
void ts_select_node(uint8_t node_id);
// One row per object of the loaded EDS, all selected.
void ts_fill_object_table();
// Row operations: the cells of the row at `path` (a tree path text).
void ts_read_row(const char* path);
void ts_write_row(const char* path);
void ts_edit_write_value(const char* path, const char* text);
void ts_flip_row_radix(const char* path);
void ts_toggle_row_selection(const char* path);
// Bulk operations.
void ts_read_selected();
void ts_flip_selected_radix();
void ts_select_all();
void ts_deselect_all();

// ---- octet strings: the file chooser and the file, with the reader's transfer buffers ----
// 0, or DD_ERR_NODE (no node), DD_ERR_OPEN (file not usable), TS_OP_CANCELLED.
int16_t ts_octet_download_from_file();
int16_t ts_octet_upload_to_file();

// ---- network scan, node list and NMT ----
void ts_scan_network();
void ts_cancel_scan();
// The reset toggle: each click flips whether a scan resets every node before probing it.
void ts_toggle_reset();
// Node list row `row` activated: selects its node when its device type is the EDS's.
void ts_node_row_activated(int row);
// An item of the "NMT" combo (1..5; 0, its title, does nothing): the command to the
// selected node, then the combo back to "NMT".
void ts_nmt_combo_changed(int item);
// Colours every listed node: "LightGreen" when its device type is the loaded EDS's.
void ts_color_node_rows();
