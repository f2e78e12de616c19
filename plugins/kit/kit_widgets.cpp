// Widget helpers of the plug-in pages.
#include "kit_widgets.h"

namespace {

void pack(GtkWidget* box, GtkWidget* w, KitPack where) {
    if (where == KitPack::End)
        gtk_box_pack_end(GTK_BOX(box), w, FALSE, TRUE, 0);
    else
        gtk_box_pack_start(GTK_BOX(box), w, FALSE, TRUE, 0);
}

}  // namespace

GtkWidget* kit_page_frame(GtkWidget** vbox) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 5);
    GtkWidget* box = gtk_vbox_new(FALSE, 5);
    gtk_container_add(GTK_CONTAINER(frame), box);
    if (vbox) *vbox = box;
    return frame;
}

GtkWidget* kit_row(GtkWidget* vbox) {
    GtkWidget* box = gtk_hbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 5);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, TRUE, 0);
    return box;
}

GtkWidget* kit_button(GtkWidget* box, const char* text, GCallback clicked, gpointer data,
                      KitPack where) {
    GtkWidget* b = gtk_button_new_with_label(text);
    if (clicked != nullptr) g_signal_connect(b, "clicked", clicked, data);
    pack(box, b, where);
    return b;
}

GtkWidget* kit_label(GtkWidget* box, const char* text, KitPack where) {
    GtkWidget* l = gtk_label_new(text);
    pack(box, l, where);
    return l;
}

GtkWidget* kit_spin(GtkWidget* box, double lo, double hi, double step, double value,
                    KitPack where) {
    GtkWidget* s = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    pack(box, s, where);
    return s;
}

GtkWidget* kit_scrolled(GtkWidget* child) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

void kit_spin_set_quiet(GtkWidget* spin, const KitSignal& changed, double value) {
    if (spin == nullptr) return;
    if (changed.instance != nullptr) g_signal_handler_block(changed.instance, changed.id);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    if (changed.instance != nullptr) g_signal_handler_unblock(changed.instance, changed.id);
}

void kit_set_sensitive(GtkWidget* w, bool on) {
    if (w != nullptr) gtk_widget_set_sensitive(w, on ? TRUE : FALSE);
}

void kit_printable(const char* raw, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    for (; raw != nullptr && n + 1 < size && raw[n] != '\0'; ++n) {
        const unsigned char c = static_cast<unsigned char>(raw[n]);
        out[n] = (c < 0x20 || c > 0x7E) ? ' ' : raw[n];
    }
    out[n] = '\0';
}
