// Vorrin's workflows against the HV DAC and its life cycle: Find / Initialize,
// identification and configuration, "Read all (SDO)", the setpoint and conversion-rate
// writes, the TPDO enables, the NMT commands and the display reset. Each entry point a
// control starts holds its busy bracket itself.
//
//   GtkWidget* page = vr_start();   // qvpg_init: library started, page built, display reset
//   vr_find();                      // node from the "CAN node" spin; identify, configure, read
//   vr_write_setpoint(3);           // row 3's setpoint to 0x2411 at the row's channel
//   vr_stop();                      // qvpg_release
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

// Run state reset, library started with vr_status_hook, page built, display reset, node
// state unknown, only "Find", "Reset" and "Clear errors" live.
GtkWidget* vr_start();
// Stops the tick, which also ends any wait still counting down.
void vr_stop();

// ---- started by controls (each holds its busy bracket) ----
void vr_find();
void vr_read_all_clicked();
void vr_toggle_cia401_tpdo();
void vr_toggle_adc_tpdo();
void vr_write_conv_rate();
void vr_write_setpoint(int row);
// An item of the "NMT" combo (1..5); 0 does nothing.
void vr_nmt(int item);
// The combo's choice: vr_nmt while the page is live, then the combo back to "NMT".
void vr_nmt_chosen(int item);
// Report lines 1 and 2 emptied ("Clear errors" insensitive meanwhile); the stored codes stay.
void vr_clear_errors();
// "Reset": the next "Find" is an "Initialize", or no longer.
void vr_toggle_find_mode();
// A row's channel spin: the row's channel number, its image back to not confirmed.
void vr_channel_changed(int row, int channel);

// ---- steps ----
// 0 when the device answered and passed the identity check; -1 when the identity could not
// be read (the SDO failure shows in the error line); ST_NODE_WRONG_DEVICE when it was read but
// rejected.
// The identity line is shown whenever the identity was read.
int16_t vr_identify();
void vr_configure();
void vr_read_all();
void vr_reset_display();
