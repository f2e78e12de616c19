// Kalvet's workflows: the handlers behind the page's buttons and the "H/D" cell. Each runs
// to its end inside its handler and waits on the bus by iterating the main loop, inside
// the busy bracket (operation buttons off, load/release lock held, "H/D" handler blocked).
// "Load DCF" and "Device node" are also insensitive while any of them runs, so neither
// can replace the object list or reset the node under a running operation.
//
//   g_signal_connect(read_button, "clicked", G_CALLBACK(kv_read_all), nullptr);
//   g_signal_connect(store_all, "clicked", G_CALLBACK(kv_store_clicked),
//                    GUINT_TO_POINTER(kv_store_code(0x1010, 1)));
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

void kv_load_dcf(GtkWidget*, gpointer);
void kv_connect_node(GtkWidget*, gpointer);
void kv_read_all(GtkWidget*, gpointer);
void kv_write_all(GtkWidget*, gpointer);
void kv_check_stored(GtkWidget*, gpointer);
// index 0x1010 (store) or 0x1011 (restore defaults), sub-index 1..127.
void kv_store_restore(uint16_t index, uint8_t subindex);
// Button data of a Store / RE-store button; sub-index 0 stands for the manufacturer
// sub-index spin's value at the time of the click.
constexpr guint kv_store_code(uint16_t index, uint8_t subindex) {
    return (static_cast<guint>(index) << 8) | subindex;
}
void kv_store_clicked(GtkWidget*, gpointer code);
// "toggled" of the "H/D" cell renderer.
void kv_flip_radix(GtkCellRendererToggle*, gchar* path, gpointer);

// Busy bracket of the workflows.
void kv_busy_begin();
void kv_busy_end();
