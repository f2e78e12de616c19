// The main window: a menu (File: save session, reload plug-ins, unload the shown page,
// quit; View: the bus trace, next and previous page; Help: About), a notebook with one page
// per plug-in, the bus monitor and the log pane below it, and the status line at the
// bottom. Keys: Ctrl+S save, Ctrl+Q quit, F9 the trace, Ctrl+PageUp/PageDown and Alt+1..6
// the pages. The window's size, place, panes, the trace's visibility and the folder of the
// last file chosen are kept in the session's group HOST_SESSION_GROUP.
//
//   GtkWidget* win = mw_create("sim");   // also sets qv_mainwin and the plug-in host view
//   ph_start(dir, session);
//   ph_load_all();
//   mw_fit_window(win);                  // big enough for the widest page, within the screen
//   mw_restore_session(win);             // what the session holds wins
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
// Applies the host's group of the session (ph_session): size, place, panes, trace shown,
// the last folder. Values outside the screen are left out.
void mw_restore_session(GtkWidget* win);
