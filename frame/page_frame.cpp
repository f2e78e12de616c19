// The common page frame of the plug-ins.
#include "page_frame.h"

GtkWidget* qv_page_frame(GtkWidget** vbox) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 5);
    GtkWidget* box = gtk_vbox_new(FALSE, 5);
    gtk_container_add(GTK_CONTAINER(frame), box);
    if (vbox) *vbox = box;
    return frame;
}
