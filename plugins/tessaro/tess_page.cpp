// Tessaro's page: the widget tree inside the common frame.
#include "tess_page.h"
#include "plugin_frame.h"
#include "tess_state.h"

namespace {
GtkWidget* page_vbox = nullptr;

void on_page_destroyed(GtkWidget*, gpointer) { page_vbox = nullptr; }
}  // namespace

GtkWidget* tess_build_page(void) {
    GtkWidget* frame = qv_page_frame(&page_vbox);
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    return frame;
}

void tess_page_show_settings(void) {
    if (page_vbox == nullptr) return;
}
