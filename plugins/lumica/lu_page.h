// Lumica's page: four buttons choosing a reference table and the table view.
//
//   GtkWidget* page = lu_build_page();   // in qvpg_init, returned unshown
//   lu_show_page(2);                     // emergency codes; asks for an autosave
#pragma once
#include <gtk/gtk.h>

// Builds the page (no table filled) and returns its frame.
GtkWidget* lu_build_page(void);

// Replaces the table by table `page` (1..4), sets lu_current_page and asks the host for
// an autosave. Other values, or no page built, do nothing.
void lu_show_page(int page);
// Shows the table lu_current_page names (after a session restore), as a click would.
void lu_page_show_settings(void);
