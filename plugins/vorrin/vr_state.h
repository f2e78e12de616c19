// Vorrin's module state: the node and the twelve channel numbers it keeps in the host
// session, and the run state of the device console. No widgets.
#pragma once
#include <array>
#include <cstdint>
#include "hv_dac.h"
#include "session_keys.h"

constexpr int VR_ROWS = 12;

extern uint8_t vr_selected_node;            // node-ID of the device, 1 at start
extern uint8_t vr_channel_number[VR_ROWS];  // channel of each row, 1..128; 0 = unused
extern bool vr_device_found;                // the identity check passed
extern bool vr_reset_on_find;               // the next "Find" is an "Initialize"
extern uint8_t vr_cia401_tpdo_on;           // last value written to 0x6423
extern uint8_t vr_adc_tpdo_on;              // last value of 0x2423
extern bool vr_adc_tpdo_unread;             // its read failed: the flag is not the device's
extern bool vr_status_held;                 // the display is being reset: no status refresh

// Session keys in save order: "ps_nodesel" (8 bits, 1, restored within 1..127), then
// "HVDAC_number_01" .. "HVDAC_number_12" (8 bits each, 0, restored within 0..128). A restored
// value outside its range is clamped before it is narrowed, so a row never holds a channel
// other than the one its spin shows (a stored 0 stays unused and shows as 1).
using VrSessionKeys = std::array<SessionKey, 1 + VR_ROWS>;
extern const VrSessionKeys vr_session;

// True when a row's channel number selects a channel.
inline bool vr_channel_used(uint8_t ch) { return ch >= 1 && ch <= HV_DAC_CHANNELS; }

// The run state to "not found" (qvpg_init; the kit puts the settings to their defaults).
void vr_state_reset();
