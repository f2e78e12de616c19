// Mirsk's operations: the crate search, the probe, configuration and reads of one supply,
// setpoints, high voltage, ramp rate, the NMT panel, and the plug-in's life cycle. Each
// operation runs to its end inside its page handler and waits on the bus by iterating the
// main loop; those that wait run inside the busy bracket (controls off, load/release lock
// held).
//
// co_node_id is the one node every SDO transfer and NMT command addresses; the operations
// set it before each step. Controls that stay sensitive while an operation waits (stop,
// "Reset", range spins, node selector, setpoint spins, "Сброс ошибок") only set flags or
// values that the running operation or the tick picks up; a node selector change during an
// operation is kept and its ramp read runs when the operation has ended.
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

// Life cycle: resets the run state, starts the CANopen library (10 ms tick, with
// crate_tick_hooks as its status step) and builds the page with only the search controls
// usable (qvpg_init); stops the tick (qvpg_release; the host owns and destroys the page).
GtkWidget* mk_start();
void mk_stop();

// Sends the setpoint of the first row (from row 0) that has one pending, and of no other:
// at most one setpoint frame a tick (crate_tick_hooks).
void crate_send_pending_setpoint();
void crate_search();
void probe_node(uint8_t command, uint8_t mode);
// Both show the SDO error text in the row and return false when a step fails.
bool configure_node(int row);
bool read_row_data(int row);
void read_setpoint(int row);
void read_ramp();
void write_ramp();
void hv_all(bool on);
void hv_row_on(int row);
void hv_row_off(int row);
void nmt_panel(int choice);
void reset_errors();
void crate_reset_and_wait(uint8_t command);
void hb_supervise(uint16_t ms);

// What the page's controls start (mk_page.cpp connects them).
void mk_search_clicked();         // crate_search in the busy bracket, then autosave
void mk_read_all_clicked();       // read_row_data for every row, then read_ramp
void mk_setpoint_mode_clicked();  // automatic <-> manual
void mk_init_mode_clicked();      // "Reset": find <-> initialise for the next probes
void mk_stop_clicked();
void mk_write_ramp_clicked();
void mk_ramp_changed();  // the user changed the ramp spin: his value may be written
void mk_node_selected(int node);
void mk_range_min_changed(int node);
void mk_range_max_changed(int node);
void mk_setpoint_changed(int row, int volts);
void mk_issue_clicked(int row);
