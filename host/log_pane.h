// The host's message output: every line goes to stderr, to a bounded history, and to the
// log pane (a text view at the bottom of the main window) once that pane exists.
//
//   log_line("Plug-in libfoo.so not loaded: ...");
//   GtkWidget* pane = log_pane_new();     // shows earlier lines too
//   gtk_paned_pack2(GTK_PANED(paned), pane, FALSE, TRUE);
#pragma once
#include <deque>
#include <string>
#include <gtk/gtk.h>

// Reports one line. Invalid UTF-8 is repaired so the text view always accepts it; a line
// longer than 4000 bytes is cut, with the number of bytes left out.
void log_line(const char* line);
// printf-style convenience for the host's own messages.
void log_printf(const char* fmt, ...) G_GNUC_PRINTF(1, 2);

// A scrolled text view showing the log; one at a time.
GtkWidget* log_pane_new();

// Lines go to stderr and the history only from now on (the display is gone).
void log_pane_detach();

// The most recent lines (bounded), oldest first.
const std::deque<std::string>& log_history();
void log_history_clear();
// True when some line in the history contains `part`.
bool log_contains(const std::string& part);
