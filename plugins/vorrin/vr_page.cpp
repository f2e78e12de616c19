// Vorrin's page.
#include "vr_page.h"
#include "kit_widgets.h"

GtkWidget* vr_build_page(void) {
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = kit_page_frame(&vbox);
    GtkWidget* report = kit_scrolled(st_view_new(VR_STATUS_ROWS, "CANopen Device", vr_status_look));
    gtk_box_pack_end(GTK_BOX(vbox), report, TRUE, TRUE, 0);
    return frame;
}
