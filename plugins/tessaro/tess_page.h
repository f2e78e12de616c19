// Tessaro's page: built once by qvpg_init inside the common page frame.
//
//   GtkWidget* page = tess_build_page();
//   tess_page_show_settings();    // range and delay spins, change handlers blocked
//   gtk_widget_show_all(page);
#pragma once
#include <gtk/gtk.h>

GtkWidget* tess_build_page(void);
// Puts node_id_min, node_id_max and the scan delay into their spin buttons with their
// "value_changed" handlers blocked (after qvpg_init and after a session restore).
void tess_page_show_settings(void);
