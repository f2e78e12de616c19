// Ostrel's operations: connect to one supply, read its configuration and measurements,
// change its node-ID and bit rate for the next start, write its filter and PWM
// parameters, remove the zero offset and calibrate both measurement paths, store to
// EEPROM, set a voltage, switch the high voltage; and the plug-in's life cycle. Every
// operation that talks to the bus runs in the busy bracket; the ones that change what the
// supply stores ask first.
//
//   calib_connect();     // reset, boot-up wait, identity, parameters, configuration
//   calib_calibrate();   // against the instrument references of the page
#pragma once
#include <gtk/gtk.h>

// Life cycle (the plug-in's declaration): start the library and build the page; stop the tick.
GtkWidget* os_start();
void os_stop();

// What the page's buttons start (os_page.cpp connects them); all but the error reset run in
// the busy bracket.
void calib_connect();
// "Прочитать все данные": calib_read_params in the busy bracket.
void calib_read_all();
// Reads configuration, parameters, state and readings, each step on its own (calib_connect
// runs it inside its own bracket).
void calib_read_params();
void calib_change_node_id();
void calib_change_bitrate();
void calib_write_filter();
void calib_write_pwm();
void calib_zero_offset();
void calib_calibrate();
void calib_save_eeprom();
void calib_set_voltage();
void calib_hv_on();
void calib_hv_off();
void calib_reset_errors();
