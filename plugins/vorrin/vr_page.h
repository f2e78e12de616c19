// Vorrin's page: the widget tree inside the common frame (tool row, analogue inputs, twelve
// channel rows, the "CANopen Device" list of four report lines), the trampolines that start
// each control's operation (vr_ops.h), and the few functions through which the workflows
// read the user's entries and the tick shows results. No bus access here.
//
//   GtkWidget* page = vr_build_page();          // vr_start, after co_init
//   vr_page_set_image(VR_IMAGE_CONV_RATE, VrLook::read_back);
//   KitBusy busy(vr_operation_busy);            // controls off; on again by device state
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "kit_busy.h"
#include "st_status.h"

// Report lines of the "CANopen Device" list.
constexpr int VR_ROW_NODE = 0;      // node state and node errors
constexpr int VR_ROW_DEVICE = 1;    // device messages
constexpr int VR_ROW_ERROR = 2;     // network and SDO errors
constexpr int VR_ROW_IDENTITY = 3;  // identity line
constexpr int VR_STATUS_ROWS = 4;

// Texts and colours of Vorrin's report list.
extern const StLook vr_status_look;

// What a status image says about its value.
enum class VrLook : uint8_t {
    not_confirmed,  // "gtk-cdrom": changed on the page, or the display was reset
    read_back,      // "gtk-apply": read from the device by "Read all (SDO)"
    written,        // "gtk-go-forward": written to the device
    failed,         // "gtk-cancel": the last read or write of the value failed
};

// Image index: a channel row 0..11, or the conversion rate's image.
constexpr int VR_IMAGE_CONV_RATE = -1;

// What the workflows hold while they run. An operation ("Read all (SDO)", the TPDO
// buttons, "Find", the NMT commands) turns the controls off and, at its end, on again by
// the device state. A write ("Chans per Sec", "Setpoint") leaves the controls as they are
// but holds the load/release lock too, so the host can not unload the plug-in while the
// write waits for its answer.
extern const KitBusyPlan vr_operation_busy;
extern const KitBusyPlan vr_write_busy;

GtkWidget* vr_build_page(void);
// After a session restore: the selected node into the "CAN node" spin, and each channel
// number into its row's channel spin with that spin's handler blocked (a stored 0 shows as
// the spin's minimum 1 while the row stays unused).
void vr_page_show_settings(void);
// True while the page belongs to the running plug-in (built and not released).
bool vr_page_live(void);

// The "CAN node" spin's value.
uint8_t vr_page_node(void);
// The conversion-rate spin's value, and setting it with its handler blocked.
int vr_page_conv_rate(void);
void vr_page_set_conv_rate(int value);
// A row's setpoint spin (its value truncated to an integer), and setting it (handler blocked).
int vr_page_setpoint(int row);
void vr_page_set_setpoint(int row, int value);

void vr_page_set_image(int image, VrLook look);
// Both "Enable TPDO " buttons labelled from their flags; the ADC one says in its tooltip
// when its flag could not be read (vr_adc_tpdo_unread).
void vr_page_set_tpdo_labels(uint8_t cia401_on, uint8_t adc_on);
// " Initialize  " with the warning image, or "     Find     " with the find image.
void vr_page_set_find_mode(bool initialize);
// The display part of a reset: Vref and Vpp "N/D", temperatures and ADC values "No data",
// the six input displays insensitive, every status image not confirmed.
void vr_page_show_no_data(void);
// The "NMT" combo back to its idle item "NMT".
void vr_page_nmt_idle(void);
// "Clear errors" made insensitive while it clears, and sensitive again.
void vr_page_clear_errors_sensitive(bool on);
// Vref, Vpp and temperature displays sensitive (an accepted device).
void vr_page_inputs_sensitive(void);
// Every value display from the value store (ADC displays of rows with channel 1..128 only);
// a value the device never gave shows "N/D" or "No data", not 0.
void vr_page_show_values(void);
// Controls off while an operation runs; controls on afterwards: "Find", and by the device
// state the rest.
void vr_page_controls_off(void);
void vr_page_controls_on(void);
