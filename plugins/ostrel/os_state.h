// Ostrel's module state: the calibration voltage it keeps in the host session. No widgets.
#pragma once
#include <cstdint>
#include "session_keys.h"

extern int32_t os_set_voltage_mv;  // set-voltage spin, mV; 0 at start

// Session key: "HVPS_calibr_set_voltage" (32 bits, 0).
extern const SessionKey os_session[1];
