// Tessaro's page: the button bar, the object table (upper pane) and the node list (lower
// pane), built once by qvpg_init. The operations reach the widgets through `ts_w`; the
// page itself never talks to the bus.
//
//   GtkWidget* page = ts_build_page();   // ts_start; the kit shows the page
//   ts_page_show_settings();             // range and delay spins, change handlers blocked;
//                                        // also the restore step after a session restore
//   ...
//   ts_page_release();                   // ts_stop: the stores are let go
#pragma once
#include <gtk/gtk.h>
#include "kit_busy.h"
#include "ts_columns.h"

struct TsWidgets {
    GtkWidget* frame;          // the page itself
    GtkWidget* load;
    GtkWidget* read_sel;
    GtkWidget* hd;
    GtkWidget* sel_all;
    GtkWidget* desel_all;
    GtkWidget* reset_toggle;
    GtkWidget* cancel;
    GtkWidget* delay_spin;
    GtkWidget* max_spin;
    GtkWidget* min_spin;
    GtkWidget* scan;
    GtkWidget* nmt;
    GtkWidget* upper_scroll;
    GtkWidget* lower_scroll;
    GtkWidget* object_view;
    GtkWidget* node_view;
    GtkListStore* objects;     // TC_COUNT columns
    GtkListStore* nodes;       // NC_COUNT columns
    GtkCellRenderer* cells[CELL_COUNT];
    // The six handlers the busy guard blocks: the five cells' and the node list's.
    KitSignal cell_signals[CELL_COUNT];
    KitSignal row_activated;
    KitSignal delay_changed;
    KitSignal max_changed;
    KitSignal min_changed;
    KitSignal reset_clicked;
};

extern TsWidgets ts_w;

GtkWidget* ts_build_page(void);
// Puts node_id_min, node_id_max and the scan delay into their spin buttons with their
// "value_changed" handlers blocked (after qvpg_init and after a session restore).
void ts_page_show_settings(void);
// Drops the page's references to its stores; the host destroys the widgets.
void ts_page_release(void);
