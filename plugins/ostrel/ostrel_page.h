// Ostrel's page: built once by qvpg_init inside the common page frame. Its texts are
// Russian, kept as UTF-8 literals so that they show correctly under any locale.
//
//   GtkWidget* page = ostrel_build_page();
//   gtk_widget_show_all(page);
//   ostrel_page_show_settings();  // after a session restore: set-voltage spin
#pragma once
#include <gtk/gtk.h>

GtkWidget* ostrel_build_page(void);
// Puts the set voltage into its spin; the spin's own handler runs (after a session
// restore).
void ostrel_page_show_settings(void);
// Status step of every tick (status list and readings).
void ostrel_status_hook(void);
