// Lumica's page: four buttons choosing a reference table and the table view.
//
//   GtkWidget* page = lu_build_page();   // in qvpg_init, returned unshown
//   lu_show_page(2);                     // emergency codes; asks for an autosave
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

enum : uint16_t { LU_PAGE_NONE = 0, LU_PAGE_ABORT = 1, LU_PAGE_EMCY = 2, LU_PAGE_CAN_IDS = 3,
                  LU_PAGE_BIT_RATES = 4 };

// Shown table, 0 = none; kept in the session as "lumi_page".
extern uint16_t lu_current_page;

// Builds the page (no table filled) and returns its frame.
GtkWidget* lu_build_page(void);

// Replaces the table by table `page` (1..4), sets lu_current_page and asks the host for
// an autosave. Other values, or no page built, do nothing.
void lu_show_page(int page);
