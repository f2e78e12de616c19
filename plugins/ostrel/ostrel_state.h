// Ostrel's module state: the calibration voltage it keeps in the host session and the
// page state that qvpg_init resets.
#pragma once
#include <cstdint>
#include "session_keys.h"

extern int32_t ostrel_set_voltage_mv;    // set-voltage spin, mV; 0 at start
extern uint8_t ostrel_expected_node_id;  // node the connect spin names; 127 at start
extern int16_t ostrel_busy;

// Session key: "HVPS_calibr_set_voltage" (32 bits, 0).
extern const SessionKey ostrel_session[1];

void ostrel_state_reset();
