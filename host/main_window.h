// The main window: a menu (save session, reload plug-ins, unload the shown page, quit; About), a
// notebook with one page per plug-in, and the log pane below.
//
//   GtkWidget* win = mw_create("sim");   // also sets qv_mainwin and the plug-in host view
//   ph_load_all();
//   mw_fit_window(win);                  // big enough for the widest page, within the screen
//   gtk_widget_show(win);
//   gtk_main();                          // returns after a granted stop (stop_request.h)
#pragma once
#include <gtk/gtk.h>

GtkWidget* mw_create(const char* bus_name);
// The menu's actions; refused with a message (-1) while the lock is held or a plug-in's
// nested main loop runs.
int mw_reload();
int mw_unload_current();
GtkWidget* mw_notebook();
// Sizes the window so that the widest and the tallest page show whole without scrolling,
// but no larger than the monitor (the pages scroll beyond that).
void mw_fit_window(GtkWidget* win);
