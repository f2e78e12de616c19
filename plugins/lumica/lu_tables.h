// Lumica's four CANopen reference tables: their column titles and the functions that fill
// a table store.
//
//   GtkListStore* store = gtk_list_store_new(LU_COLUMNS, G_TYPE_STRING, G_TYPE_STRING,
//                                            G_TYPE_STRING);
//   const LuTable* t = lu_table(LU_PAGE_ABORT);   // " Abort Code (Hex)", " Description"
//   t->fill(store);
#pragma once
#include <gtk/gtk.h>

// Store columns: code text, description text, background colour of the description
// cell (only the CAN-ID table sets it).
enum { LU_COL_CODE = 0, LU_COL_TEXT = 1, LU_COL_COLOUR = 2, LU_COLUMNS = 3 };

void lu_fill_abort_codes(GtkListStore* store);  // SDO abort codes, 31 rows
void lu_fill_emcy_codes(GtkListStore* store);   // emergency error codes, 59 rows
void lu_fill_can_ids(GtkListStore* store);      // CAN-ID allocation, 22 rows, coloured
void lu_fill_bit_rates(GtkListStore* store);    // bit-rate table indexes, 10 rows

// One table: the titles of its two columns and its rows.
struct LuTable {
    const char* code_title;
    const char* text_title;
    void (*fill)(GtkListStore* store);
};
// Table `page` (1..4, LU_PAGE_*), or nullptr for any other page.
const LuTable* lu_table(int page);
