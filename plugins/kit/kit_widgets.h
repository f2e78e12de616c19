// Widget helpers of the plug-in pages: the common page frame, rows of controls, buttons,
// labels and spin buttons packed the usual way, scrolled holders, the two-pane split, and
// setting a spin button without running its change handler.
//
//   GtkWidget* vbox = nullptr;
//   GtkWidget* page = kit_page_frame(&vbox);
//   GtkWidget* row = kit_row(vbox);
//   GtkWidget* read = kit_button(row, "Read", G_CALLBACK(on_read), nullptr);
//   kit_label(row, "ms");
//   GtkWidget* value = kit_field(row, 8);          // read-only display, 8 characters
//   kit_image(row, "gtk-cdrom", GTK_ICON_SIZE_MENU);
//   GtkWidget* node = kit_spin(row, 1, 127, 1, 1, KitPack::End);
//   KitSignal node_changed = kit_connect(node, "value-changed", G_CALLBACK(on_node), nullptr);
//   kit_spin_set_quiet(node, node_changed, 5);     // shows 5, on_node does not run
#pragma once
#include <cstddef>
#include <initializer_list>
#include <gtk/gtk.h>
#include "kit_busy.h"

// Where a widget goes in its box: from the start (left), or from the end (right) inwards.
enum class KitPack { Start, End };

// The page of every plug-in: a frame without label, border 5, holding a vertical box (not
// homogeneous, spacing 5) into which the plug-in packs its widgets. Returns the frame;
// *vbox receives the box.
GtkWidget* kit_page_frame(GtkWidget** vbox);
// A row of controls: a horizontal box (not homogeneous, spacing 5, border 5) packed at the
// start of `vbox` without expanding.
GtkWidget* kit_row(GtkWidget* vbox);
// A button with a label, packed into `box` without expanding; `clicked` (may be nullptr)
// is connected to "clicked".
GtkWidget* kit_button(GtkWidget* box, const char* text, GCallback clicked, gpointer data,
                      KitPack pack = KitPack::Start);
GtkWidget* kit_label(GtkWidget* box, const char* text, KitPack pack = KitPack::Start);
// A spin button lo..hi with `step` and no decimals, showing `value`.
GtkWidget* kit_spin(GtkWidget* box, double lo, double hi, double step, double value, KitPack pack = KitPack::Start);
// Packs a widget into `box` as the helpers above do (not expanding, filling, no padding).
void kit_pack(GtkWidget* box, GtkWidget* child, KitPack pack = KitPack::Start);
// A value display: an entry `chars` characters wide that can be selected and copied but not
// typed into.
GtkWidget* kit_field(GtkWidget* box, int chars, KitPack pack = KitPack::Start);
// A stock image at `size`.
GtkWidget* kit_image(GtkWidget* box, const char* stock, GtkIconSize size, KitPack pack = KitPack::Start);
// An empty row with border `border`: the gap between two groups of rows.
GtkWidget* kit_spacer(GtkWidget* vbox, int border);
// gtk_entry_set_text that accepts a widget not built (nullptr).
void kit_set_text(GtkWidget* entry, const char* text);
// A scrolled window (both scroll bars automatic) holding `child`.
GtkWidget* kit_scrolled(GtkWidget* child);
// A button that is relabelled (gtk_button_set_label) asks for the width of the widest of
// `labels` whatever it shows, so a new label never widens its row, nor the page beyond the
// window the host opened for it. The labels are copied.
void kit_button_fit_labels(GtkWidget* button, std::initializer_list<const char*> labels);
// The same for a stock image that switches between `stocks` (gtk_image_set_from_stock at
// one icon size): it asks for the size of the largest, as the theme's icons of one nominal
// size differ (16 or 20 pixels).
void kit_image_fit_stocks(GtkWidget* image, std::initializer_list<const char*> stocks);
// A vertical paned packed into `vbox` (expanding, border 0) with `upper` and `lower` as
// its panes (each may grow and shrink). A press or release on the divider repaints both
// panes and still drags the divider; clicks inside the panes are left to their widgets.
GtkWidget* kit_vpaned(GtkWidget* vbox, GtkWidget* upper, GtkWidget* lower);
// Sets a spin button's value with its change handler blocked.
void kit_spin_set_quiet(GtkWidget* spin, const KitSignal& changed, double value);
// gtk_widget_set_sensitive that accepts a widget not built (nullptr).
void kit_set_sensitive(GtkWidget* w, bool on);
// Gives w a name that tests find it by ("mk-row3-on"); returns w. Names follow the
// plug-in's prefix, so two plug-ins' widgets never share one.
GtkWidget* kit_name(GtkWidget* w, const char* name);
// The name of a widget in row `row` of a page: kit_name_row(w, "mk", 3, "on") is "mk-row3-on".
GtkWidget* kit_name_row(GtkWidget* w, const char* prefix, int row, const char* what);
// A text a device sent may hold any byte: copies it with a blank for every control
// character and byte above 0x7E, so that GTK gets only printable ASCII. Always terminated.
void kit_printable(const char* raw, char* out, size_t size);
