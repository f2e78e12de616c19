// Status list of Kalvet and Vorrin: turns the library's result variables into the node
// line and the error line of a two-column list store (text, background colour name).
//
//   GtkListStore* list = st_list_new(4);   // 4 empty rows on "gray100"
//   st_init(list);                         // st_node_error 0, st_shown_state 0xFE
//   ... tree view column with "text" = column 0, "cell-background" = column 1 ...
//   co_init(st_tick_hook);                 // Kalvet: status step on every tick
//
// Each show function writes its line and resets what it showed, so a failure appears once.
// Kalvet's node line is row 0 and its error line row 1; Vorrin's are rows 0 and 2.
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

constexpr int ST_COL_TEXT = 0;
constexpr int ST_COL_COLOUR = 1;
constexpr size_t ST_TEXT_SIZE = 200;

extern int16_t st_node_error;     // plug-in's node error (-210..-213), 0 = none
extern uint8_t st_shown_state;    // node state last shown; 0xFE at start
extern uint16_t st_error_count;   // Kalvet: error lines written

// A list store with the two string columns and `rows` empty rows on "gray100".
GtkListStore* st_list_new(int rows);
// Uses `list` for every later line (nullptr: lines go nowhere) and resets the three
// variables above.
void st_init(GtkListStore* list);
GtkListStore* st_list();

// Status step of the tick: node line from st_node_error or a changed co_node_state, then
// error line from co_net_error or the SDO error latch.
void st_tick_hook();
void st_show_node_error();
void st_show_node_state();
void st_show_net_error();
void st_show_sdo_error();
// Rows whose bit is set in mask (bit 0 = row 0) get an empty text on "gray100".
void st_clear_rows(uint16_t mask);
// Writes one row (missing rows are skipped); colour nullptr keeps the row's colour.
void st_set_row(int row, const char* text, const char* colour);
