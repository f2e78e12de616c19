// Kalvet's page: built once by qvpg_init inside the common page frame.
//
//   GtkWidget* page = kv_build_page();
//   kv_page_show_settings();      // SDO timeout into its spin, change handler blocked
//   gtk_widget_show_all(page);
#pragma once
#include <gtk/gtk.h>

GtkWidget* kv_build_page(void);
// Pushes the settings into their widgets without running their change handlers (after
// qvpg_init and after a session restore).
void kv_page_show_settings(void);
// Status step of every tick (step 4 of the library's tick).
void kv_status_hook(void);
