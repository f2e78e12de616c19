// Ostrel's module state and its session key table.
#include "os_state.h"

int32_t os_set_voltage_mv = 0;

const SessionKey os_session[1] = {
    kit_key_i32("HVPS_calibr_set_voltage", &os_set_voltage_mv, 0),
};
