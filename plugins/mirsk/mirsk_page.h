// Mirsk's page: built once by qvpg_init inside the common page frame. Its texts are
// Russian, kept as UTF-8 literals so that they show correctly under any locale.
//
//   GtkWidget* page = mirsk_build_page();
//   mirsk_page_show_settings();   // range spins, change handlers blocked
//   gtk_widget_show_all(page);
#pragma once
#include <gtk/gtk.h>

GtkWidget* mirsk_build_page(void);
// Puts the search range into its two spins with their change handlers blocked (after a
// session restore), so that no autosave results.
void mirsk_page_show_settings(void);
// Status step of every tick (node rows and network state).
void mirsk_status_hook(void);
