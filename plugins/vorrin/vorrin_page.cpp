// Vorrin's page: the widget tree inside the common frame and the status step of the tick.
#include "vorrin_page.h"
#include "plugin_frame.h"
#include "vorrin_state.h"

namespace {
GtkWidget* page_vbox = nullptr;

void on_page_destroyed(GtkWidget*, gpointer) { page_vbox = nullptr; }
}  // namespace

GtkWidget* vorrin_build_page(void) {
    GtkWidget* frame = qv_page_frame(&page_vbox);
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    return frame;
}

void vorrin_page_show_settings(void) {
    if (page_vbox == nullptr) return;
}

void vorrin_status_hook(void) {}
