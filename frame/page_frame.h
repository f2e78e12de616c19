// The common page of every plug-in: a frame without label, border 5, holding a vertical
// box (not homogeneous, spacing 5) into which the plug-in packs its widgets.
//
//   GtkWidget* vbox = nullptr;
//   GtkWidget* page = qv_page_frame(&vbox);
//   gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, TRUE, 0);
#pragma once
#include <gtk/gtk.h>

// Returns the frame; *vbox receives its vertical box.
GtkWidget* qv_page_frame(GtkWidget** vbox);
