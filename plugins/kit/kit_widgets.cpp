// Widget helpers of the plug-in pages.
#include "kit_widgets.h"
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Width in pixels of `text` in the font of `label`.
int text_width(GtkWidget* label, const char* text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(label, text);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

// Runs after the button's own size request: widens it by what the widest label needs more
// than the shown one.
void on_fitted_button_request(GtkWidget* button, GtkRequisition* req, gpointer data) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
    if (!GTK_IS_LABEL(label)) return;
    const int shown = text_width(label, gtk_label_get_text(GTK_LABEL(label)));
    int widest = shown;
    for (const std::string& text : *static_cast<const std::vector<std::string>*>(data))
        widest = std::max(widest, text_width(label, text.c_str()));
    req->width += widest - shown;
}

// Runs after the image's own size request: grows it to the largest of its stock icons at
// the icon size it shows.
void on_fitted_image_request(GtkWidget* image, GtkRequisition* req, gpointer data) {
    if (gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_STOCK) return;
    GtkIconSize size = GTK_ICON_SIZE_INVALID;
    gtk_image_get_stock(GTK_IMAGE(image), nullptr, &size);
    gint xpad = 0, ypad = 0;
    gtk_misc_get_padding(GTK_MISC(image), &xpad, &ypad);
    for (const std::string& stock : *static_cast<const std::vector<std::string>*>(data)) {
        GdkPixbuf* icon = gtk_widget_render_icon(image, stock.c_str(), size, nullptr);
        if (icon == nullptr) continue;
        req->width = std::max(req->width, gdk_pixbuf_get_width(icon) + 2 * xpad);
        req->height = std::max(req->height, gdk_pixbuf_get_height(icon) + 2 * ypad);
        g_object_unref(icon);
    }
}

void free_texts(gpointer data, GClosure*) { delete static_cast<std::vector<std::string>*>(data); }

// Connects `handler` after the widget's own size request, with a copy of `texts`.
void fit_after_request(GtkWidget* w, GCallback handler, std::initializer_list<const char*> texts) {
    if (w == nullptr) return;
    auto* copy = new std::vector<std::string>(texts.begin(), texts.end());
    g_signal_connect_data(w, "size-request", handler, copy, free_texts, G_CONNECT_AFTER);
    gtk_widget_queue_resize(w);
}

// A press or release on the divider repaints both panes. Events that reach the paned from
// inside a pane (those the pane's widgets left unhandled) are none of its business: taking
// the panes' sensitivity away there, even for a moment, moved the keyboard focus out of the
// pane and ended a cell edit the click had just started.
gboolean on_paned_button(GtkWidget* paned, GdkEventButton* e, gpointer) {
    GtkPaned* p = GTK_PANED(paned);
    if (e->window == gtk_paned_get_handle_window(p)) {
        for (GtkWidget* pane : {gtk_paned_get_child1(p), gtk_paned_get_child2(p)})
            if (pane != nullptr) gtk_widget_queue_draw(pane);
    }
    return FALSE;  // the paned itself still moves its divider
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

GtkWidget* kit_button(GtkWidget* box, const char* text, GCallback clicked, gpointer data, KitPack where) {
    GtkWidget* b = gtk_button_new_with_label(text);
    if (clicked != nullptr) g_signal_connect(b, "clicked", clicked, data);
    kit_pack(box, b, where);
    return b;
}

GtkWidget* kit_label(GtkWidget* box, const char* text, KitPack where) {
    GtkWidget* l = gtk_label_new(text);
    kit_pack(box, l, where);
    return l;
}

GtkWidget* kit_spin(GtkWidget* box, double lo, double hi, double step, double value, KitPack where) {
    GtkWidget* s = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    kit_pack(box, s, where);
    return s;
}

void kit_pack(GtkWidget* box, GtkWidget* child, KitPack where) {
    if (where == KitPack::End)
        gtk_box_pack_end(GTK_BOX(box), child, FALSE, TRUE, 0);
    else
        gtk_box_pack_start(GTK_BOX(box), child, FALSE, TRUE, 0);
}

GtkWidget* kit_field(GtkWidget* box, int chars, KitPack where) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), chars);
    gtk_editable_set_editable(GTK_EDITABLE(e), FALSE);
    kit_pack(box, e, where);
    return e;
}

GtkWidget* kit_image(GtkWidget* box, const char* stock, GtkIconSize size, KitPack where) {
    GtkWidget* i = gtk_image_new_from_stock(stock, size);
    kit_pack(box, i, where);
    return i;
}

GtkWidget* kit_spacer(GtkWidget* vbox, int border) {
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), border);
    kit_pack(vbox, box, KitPack::Start);
    return box;
}

void kit_set_text(GtkWidget* entry, const char* text) {
    // Ticks write their fields whether or not anything changed: the same text is no write.
    if (entry == nullptr || std::strcmp(gtk_entry_get_text(GTK_ENTRY(entry)), text) == 0) return;
    gtk_entry_set_text(GTK_ENTRY(entry), text);
}

GtkWidget* kit_scrolled(GtkWidget* child) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

void kit_button_fit_labels(GtkWidget* button, std::initializer_list<const char*> labels) {
    fit_after_request(button, G_CALLBACK(on_fitted_button_request), labels);
}

void kit_image_fit_stocks(GtkWidget* image, std::initializer_list<const char*> stocks) {
    fit_after_request(image, G_CALLBACK(on_fitted_image_request), stocks);
}

GtkWidget* kit_vpaned(GtkWidget* vbox, GtkWidget* upper, GtkWidget* lower) {
    GtkWidget* paned = gtk_vpaned_new();
    gtk_container_set_border_width(GTK_CONTAINER(paned), 0);
    g_signal_connect(paned, "button-press-event", G_CALLBACK(on_paned_button), nullptr);
    g_signal_connect(paned, "button-release-event", G_CALLBACK(on_paned_button), nullptr);
    gtk_box_pack_start(GTK_BOX(vbox), paned, TRUE, TRUE, 0);
    gtk_paned_pack1(GTK_PANED(paned), upper, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(paned), lower, TRUE, TRUE);
    return paned;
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

GtkWidget* kit_name(GtkWidget* w, const char* name) {
    if (w) gtk_widget_set_name(w, name);
    return w;
}

GtkWidget* kit_name_row(GtkWidget* w, const char* prefix, int row, const char* what) {
    char name[64];
    g_snprintf(name, sizeof name, "%s-row%d-%s", prefix, row, what);
    return kit_name(w, name);
}
