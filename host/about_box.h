// Help > About: quorvel's version, the plug-ins loaded with their version words and the
// first line of their descriptions, and the bus in use. One box at a time, not modal, so
// the bus and the plug-ins go on working while it is open.
//
//   GtkWidget* box = about_box_show(GTK_WINDOW(win), "sim");   // shown, or the open one raised
//   gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);  // closes and destroys it
#pragma once
#include <gtk/gtk.h>

GtkWidget* about_box_show(GtkWindow* parent, const char* bus_name);
// The open box, or null.
GtkWidget* about_box_current();
