// Ostrel's page: the widget tree inside the common frame, and the functions through which
// the operations, the frames handler and the tick write into it. Texts are Russian, kept as
// UTF-8 literals so that they show correctly under any process locale. No bus access here.
//
//   GtkWidget* page = os_build_page();   // qvpg_init; then the state and page reset
//   os_page_reset();
//   os_controls_off();                   // start of every operation
//   os_controls_on();                    // end of it: the buttons follow hv_state, the
//                                        // measured output, reinit_needed and identified
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

// The eleven result and value icons.
enum class OsIcon : int {
    NodeIdResult,
    BitrateResult,
    EepromResult,
    FilterResult,
    PwmResult,
    ZeroResult,
    CalibrateResult,
    NodeIdValue,
    BitrateValue,
    FilterValue,
    PwmValue,
};
constexpr int OS_ICONS = 11;

GtkWidget* os_build_page();

// Page part of the state reset: hints, fields " Нет данных", node-ID spin and bit-rate list
// from the state, every icon "gtk-cdrom", the value widgets insensitive, the instrument
// spins at 0, the status list emptied.
void os_page_reset();
// The value widgets become usable once the node passed the identity check.
void os_page_identified();

// Makes the bus operation buttons insensitive; controls_on = 0.
void os_controls_off();
// The connect button, and for an identified node the buttons the high-voltage state and a
// pending restart allow (a supply reported off whose output is not measured at or below the
// high-voltage level counts as not yet off and gets neither the off nor the on group); then
// the hints; controls_on = 1. Does nothing while an operation is still running further out.
void os_controls_on();

void os_page_set_icon(OsIcon icon, const char* stock_id);
// High-voltage icon from hv_state: 1 "gtk-no", 2 "gtk-stop", otherwise "gtk-cdrom"; but
// "gtk-no" whenever the measured output is above the high-voltage level, with the voltage
// in its tooltip (rewritten at most once a second, so that GTK gets to show it during a
// ramp); an output reported off but not measured says so in the tooltip.
void os_page_show_hv_state();
// "Переинициализируйте источник" while reinit_needed; "Сохраните параметры" while
// params_unsaved (the EEPROM result icon then back to "gtk-cdrom").
void os_page_show_hints();
void os_page_show_readings();
// Node-ID spin, bit-rate list, filter and PWM spins from the state, their change
// handlers blocked.
void os_page_show_node_params();
void os_page_show_filter();
void os_page_show_pwm();
void os_page_show_connect_node(uint8_t node);
// The set-voltage spin shows the session's set voltage (after a restore).
void os_page_show_settings();

// What the user entered.
uint8_t os_page_connect_node();
uint8_t os_page_node_id();
int os_page_bitrate_entry();  // -1: no entry chosen
uint8_t os_page_filter();
uint32_t os_page_pwm();
int32_t os_page_set_voltage();
int32_t os_page_ref_voltage();  // mV
int32_t os_page_ref_current();  // µA

// The error-reset button, made insensitive while it clears.
void os_page_error_reset_sensitive(bool on);
