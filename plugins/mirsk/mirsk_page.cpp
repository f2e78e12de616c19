// Mirsk's page: the widget tree inside the common frame and the status step of the tick.
#include "mirsk_page.h"
#include "mirsk_state.h"
#include "plugin_frame.h"

namespace {
GtkWidget* page_vbox = nullptr;

void on_page_destroyed(GtkWidget*, gpointer) { page_vbox = nullptr; }
}  // namespace

GtkWidget* mirsk_build_page(void) {
    GtkWidget* frame = qv_page_frame(&page_vbox);
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    return frame;
}

void mirsk_page_show_settings(void) {
    if (page_vbox == nullptr) return;
}

void mirsk_status_hook(void) {}
