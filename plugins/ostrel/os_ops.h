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
#include "can_msg.h"

// Life cycle (the plug-in's declaration): start the library and build the page; stop the tick;
// one received frame.
GtkWidget* os_start();
void os_stop();
void os_frame(const CanMsg& m);

void calib_connect();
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

// The page's "clicked" handlers.
void os_on_read_all(GtkButton*, gpointer);
void os_on_connect(GtkButton*, gpointer);
void os_on_reset_errors(GtkButton*, gpointer);
void os_on_change_node_id(GtkButton*, gpointer);
void os_on_change_bitrate(GtkButton*, gpointer);
void os_on_save_eeprom(GtkButton*, gpointer);
void os_on_write_filter(GtkButton*, gpointer);
void os_on_write_pwm(GtkButton*, gpointer);
void os_on_hv_off(GtkButton*, gpointer);
void os_on_hv_on(GtkButton*, gpointer);
void os_on_zero_offset(GtkButton*, gpointer);
void os_on_set_voltage(GtkButton*, gpointer);
void os_on_calibrate(GtkButton*, gpointer);
