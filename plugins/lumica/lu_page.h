// Lumica's page: four buttons choosing a reference table, and the table view. The buttons
// start lu_show_page (lu_ops.h); the operation writes the table through the functions here.
//
//   GtkWidget* page = lu_build_page();   // in qvpg_init, returned unshown
//   lu_page_show_table(*lu_table(2));    // titles and rows of the emergency codes
//
// Widgets that tests look at are named "lu-<what>": the buttons "lu-abort", "lu-emcy",
// "lu-can-ids", "lu-bit-rate", and the table "lu-table".
#pragma once
#include <gtk/gtk.h>
#include "lu_tables.h"

// Builds the page (no table filled) and returns its frame.
GtkWidget* lu_build_page(void);
// True while the page the plug-in built last is there (the host has not destroyed it).
bool lu_page_live(void);
void lu_page_buttons_sensitive(bool on);
// Replaces the rows and the column titles by `table`'s and lets the columns size to them.
void lu_page_show_table(const LuTable& table);
