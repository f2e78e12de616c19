// Vorrin's page: built once by qvpg_init inside the common page frame.
//
//   GtkWidget* page = vorrin_build_page();
//   vorrin_page_show_settings();  // node spin, and channel spins with handlers blocked
//   gtk_widget_show_all(page);
#pragma once
#include <gtk/gtk.h>

GtkWidget* vorrin_build_page(void);
// Puts the selected node into the "CAN node" spin and each channel number into its row's
// channel spin, only the channel spins' handlers blocked (after a session restore).
void vorrin_page_show_settings(void);
// Status step of every tick (report lines and device values).
void vorrin_status_hook(void);
