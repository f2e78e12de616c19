// Ostrel's module state and its session key table.
#include "ostrel_state.h"

int32_t ostrel_set_voltage_mv = 0;
uint8_t ostrel_expected_node_id = 127;
int16_t ostrel_busy = 0;

const SessionKey ostrel_session[1] = {
    qv_key_i32("HVPS_calibr_set_voltage", &ostrel_set_voltage_mv, 0),
};

void ostrel_state_reset() {
    qv_session_defaults(ostrel_session);
    ostrel_expected_node_id = 127;
    ostrel_busy = 0;
}
