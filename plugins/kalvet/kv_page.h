// Kalvet's page: the widget tree inside the common frame (buttons, spins, the object table
// and the status list), the trampolines that start the workflows of kv_ops.h, and the few
// functions through which the workflows reach the page. No bus access here.
//
//   GtkWidget* page = kv_build_page();    // status list attached, operation buttons off
//   kv_page_show_settings();              // SDO timeout into its spin, handler blocked
//   ...
//   for (int row = 0; row < kv_page_row_count(); ++row) {
//       kv_page_set_transaction(row, "Reading...");
//       ... dd_read_object(kv_page_row_number(row)) ...
//   }
//
// Widgets that tests look at are named "kv-<what>": "kv-load", "kv-device-node", "kv-read",
// "kv-check", "kv-write", "kv-store-all", "kv-restore-comm" (all, comm, app, manuf),
// "kv-timeout", "kv-node", "kv-manuf", "kv-table", "kv-status".
#pragma once
#include <cstddef>
#include <cstdint>
#include <gtk/gtk.h>
#include "dd_reader.h"
#include "kit_busy.h"
#include "kv_columns.h"
#include "st_status.h"

// Texts and colours of Kalvet's status list.
extern const StLook kv_status_look;
// The part of a store or restore: "all" (1), "communication" (2), "application" (3), or
// "manufacturer subind %-1i" with the sub-index. Returns the text (in buf when formatted).
const char* kv_store_part(uint8_t subindex, char* buf, size_t size);

// What the workflows hold while they run: an operation (Read, Write DCF values, Check
// Stored Data, Store / RE-store, Device node) keeps the operation buttons, "Load DCF" and
// "Device node" insensitive; "Load DCF" and the radix flip keep "Load DCF" and "Device
// node" insensitive. Both block the "H/D" cell. At the end the operation buttons follow
// the DCF-matches-device flag; "Load DCF" and "Device node" come back when the outermost
// operation ends.
extern const KitBusyPlan kv_operation_busy;
extern const KitBusyPlan kv_file_busy;

// The page (after the library started); the kit lets go of it at the release.
GtkWidget* kv_build_page(void);
// Puts the SDO timeout into its spin without running its change handler (after qvpg_init
// and after a session restore). The spin shows co_sdo_timeout_ms clamped to its range; the
// library keeps the value until the user changes the spin.
void kv_page_show_settings(void);

// Sensitivity of Read, Check Stored Data, Write DCF values and the eight Store / RE-store.
void kv_page_ops_sensitive(bool on);
// Shows `node` in the node spin (its handler then updates the selected node).
void kv_page_set_node(uint8_t node);

// ---- the object table (rows are 0-based positions in the table) ----
int kv_page_row_count(void);
// The row's "Num" cell: its object's 1-based position in the reader's list (0: no row).
int kv_page_row_number(int row);
// The row a tree path of the table names, or -1.
int kv_page_row_of_path(const char* path);
void kv_page_clear_table(void);
// Appends object `num` with its texts; integer rows get a checked, clickable "H/D" toggle.
void kv_page_append_row(int num, const DdRowText& t);
void kv_page_set_transaction(int row, const char* text);
void kv_page_set_parameter(int row, const char* text);
// "Read value", "Parameter value", "Transaction" and "Radix" of a row. A read value may hold
// any byte a device sent: it is shown with blanks for bytes that are not printable ASCII.
void kv_page_set_values(int row, const DdRowText& t, const char* transaction);
// The "H/D" toggle drawn as a radio indicator while the row's radix flips.
void kv_page_set_radio(int row, bool on);
