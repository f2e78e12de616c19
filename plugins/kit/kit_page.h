// The scaffolding every page repeats: the page frame that tells the plug-in when the host
// destroys it, list stores kept until the release, the table above a list in two panes,
// buttons that start an operation, and spin buttons bound to a setting.
//
//   Widgets w{};                                    // the page's widget pointers
//   GtkListStore* table = nullptr;                  // outlives the widgets, until the release
//   void forget() { w = Widgets{}; }                // the host destroyed the page
//
//   GtkWidget* vbox = nullptr;
//   GtkWidget* page = kit_page_new(&vbox, forget);
//   GtkWidget* row = kit_row(vbox);
//   w.read = kit_op_button(row, "Read", kv_read_all);            // runs kv_read_all()
//   w.node = kit_spin_setting(row, 1, 127, 1, &kv_node_sel);     // each change into kv_node_sel
//   kit_page_keep(&table, gtk_list_store_new(...));
//   kit_panes(vbox, table_view, status_view);       // both scrolled, the table above
//   ...
//   kit_page_release();                             // qvpg_release (kit_release does it)
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "kit_busy.h"
#include "kit_widgets.h"

// The page frame (kit_page_frame) of the plug-in's page from now on. `forget` (may be
// nullptr) runs when the host destroys this page, so the plug-in drops its widget pointers;
// an older page destroyed after its successor was built changes nothing.
GtkWidget* kit_page_new(GtkWidget** vbox, void (*forget)());
// Holds `store` in *slot until kit_page_release, which lets go of it and clears *slot: the
// operations still find their rows when the host destroyed the widgets meanwhile. Returns
// the store.
GtkListStore* kit_page_keep(GtkListStore** slot, GtkListStore* store);
// The end of the page (qvpg_release): the page's destroy no longer reaches the plug-in, its
// `forget` runs, the kept stores are let go. Nothing of the plug-in runs afterwards when the
// host destroys the page. Safe without a page.
void kit_page_release();
// True from kit_page_new to kit_page_release.
bool kit_page_live();

// Rows of a list store by their 0-based position, as the operations name them: the row
// count (0 without a store), the iter of a row (false when there is none), and the row a
// tree path text names (-1 when it names none, also for a text that is no list path).
int kit_store_rows(GtkListStore* store);
bool kit_store_iter(GtkListStore* store, int row, GtkTreeIter* it);
int kit_store_row(GtkListStore* store, const char* path);
// Empties the store (nothing without a store).
void kit_store_clear(GtkListStore* store);

// The table above and the list below, each in a scrolled window, in a vertical paned that
// fills the rest of `vbox` (kit_vpaned).
GtkWidget* kit_panes(GtkWidget* vbox, GtkWidget* table, GtkWidget* list);

// A button whose click runs `op` while the page is live (a page the host has not destroyed
// yet after the release does nothing).
GtkWidget* kit_op_button(GtkWidget* box, const char* text, void (*op)(), KitPack pack = KitPack::Start);
// The same for an operation of one argument, `arg` (a table number, a row).
GtkWidget* kit_op_button(GtkWidget* box, const char* text, void (*op)(int), int arg, KitPack pack = KitPack::Start);

// The "NMT" combo of the pages that command one node: the title item "NMT" (item 0, shown)
// and the five commands. Each change runs `op` with the item now shown, the title too;
// kit_nmt_command gives an item's command specifier (0 for the title).
GtkWidget* kit_nmt_combo(GtkWidget* box, void (*op)(int item), KitPack pack = KitPack::Start);
uint8_t kit_nmt_command(int item);

// A spin button lo..hi with `step` (kit_spin) that shows *setting and stores each change
// into it, its integer value narrowed to the setting's width. *changed (may be nullptr)
// receives the handler, for kit_spin_set_quiet.
GtkWidget* kit_spin_setting(GtkWidget* box, double lo, double hi, double step, uint8_t* setting,
                            KitSignal* changed = nullptr, KitPack pack = KitPack::Start);
GtkWidget* kit_spin_setting(GtkWidget* box, double lo, double hi, double step, uint16_t* setting,
                            KitSignal* changed = nullptr, KitPack pack = KitPack::Start);
GtkWidget* kit_spin_setting(GtkWidget* box, double lo, double hi, double step, uint32_t* setting,
                            KitSignal* changed = nullptr, KitPack pack = KitPack::Start);
