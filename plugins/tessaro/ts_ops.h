// Tessaro's operations: the life cycle, and the handlers behind the page's buttons, cells,
// node list and NMT combo. Each handler runs to its end; one that waits on the bus iterates
// the main loop inside the busy guard (KitBusy with ts_row_guard: load/release lock held,
// the six row handlers blocked).
//
//   ts_w.cell_signals[CELL_READ] = kit_connect(read_cell, "toggled", G_CALLBACK(ts_read_row), nullptr);
//   g_signal_connect(scan_button, "clicked", G_CALLBACK(ts_scan_network), nullptr);
//
// Life cycle (ts_ops.cpp), object table (ts_table_ops.cpp), octet-string files
// (ts_octet_files.cpp), network scan and NMT (ts_scan_ops.cpp), "Load EDS" (ts_load_eds.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <gtk/gtk.h>
#include "can_msg.h"
#include "kit_busy.h"

// Resets the run state, starts the CANopen library with an empty object list and builds
// the page (qvpg_init); stops the tick, frees the loaded EDS and lets the page's stores go
// (qvpg_release).
GtkWidget* ts_start();
void ts_stop();
// One received frame: Tessaro follows no node state, only SDO answers of the selected node.
void ts_frame(const CanMsg& m);

// Longest local file name handed to the system (a longer one is refused, never cut).
constexpr size_t TS_LOCAL_NAME_MAX = 383;

// The busy guard of every operation: the six row handlers blocked, no control changed.
extern const KitBusyPlan ts_row_guard;
// True while an object-table operation walks or waits on its rows (a reload of the table
// meanwhile would remove the rows under it).
bool ts_table_op_running();

// Selects node n (0: none): node-relative defaults follow it, and every row shows it.
void ts_select_node(uint8_t node_id);
// One row per object of the loaded EDS, all selected.
void ts_fill_object_table();

// Row operations (cell renderer signals; path = the row's path string).
void ts_read_row(GtkCellRendererToggle*, gchar* path, gpointer);
void ts_write_row(GtkCellRendererToggle*, gchar* path, gpointer);
void ts_edit_write_value(GtkCellRendererText*, gchar* path, gchar* text, gpointer);
void ts_flip_row_radix(GtkCellRendererToggle*, gchar* path, gpointer);
void ts_toggle_row_selection(GtkCellRendererToggle*, gchar* path, gpointer);
// Bulk operations (button "clicked").
void ts_read_selected(GtkButton*, gpointer);
void ts_flip_selected_radix(GtkButton*, gpointer);
void ts_select_all(GtkButton*, gpointer);
void ts_deselect_all(GtkButton*, gpointer);

// Octet strings: the file chooser and the file, with the reader's transfer buffers.
// 0, or -209 (no node), -901 (file not usable), -920 (dialog cancelled).
int16_t ts_octet_download_from_file();
int16_t ts_octet_upload_to_file();

// Network scan, node list and NMT.
void ts_scan_network(GtkButton*, gpointer);
void ts_cancel_scan(GtkButton*, gpointer);
void ts_reset_toggled(GtkButton*, gpointer);
void ts_node_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer);
void ts_nmt_changed(GtkComboBox*, gpointer);
// Colours every listed node: "LightGreen" when its device type is the loaded EDS's.
void ts_color_node_rows();

// "Load EDS".
void ts_load_eds(GtkButton*, gpointer);
