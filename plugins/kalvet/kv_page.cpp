// Kalvet's page: the widget tree inside the common frame and the status step of the tick.
#include "kv_page.h"
#include "kv_state.h"
#include "plugin_frame.h"

namespace {
GtkWidget* page_vbox = nullptr;

void on_page_destroyed(GtkWidget*, gpointer) { page_vbox = nullptr; }
}  // namespace

GtkWidget* kv_build_page(void) {
    GtkWidget* frame = qv_page_frame(&page_vbox);
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    return frame;
}

void kv_page_show_settings(void) {
    if (page_vbox == nullptr) return;
}

void kv_status_hook(void) {}
