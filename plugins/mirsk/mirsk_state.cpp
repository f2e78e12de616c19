// Mirsk's module state and its session key table.
#include "mirsk_state.h"
#include "mirsk_crate.h"

uint8_t mirsk_node_id_min = 1;
uint8_t mirsk_node_id_max = 127;
uint8_t mirsk_selected_node = 1;
uint8_t mirsk_auto_setpoints = 0;
uint8_t mirsk_init_mode = 0;
uint8_t mirsk_nodes_found = 0;
uint8_t mirsk_stop_request = 0;
int16_t mirsk_busy = 0;

// Only the search range is saved; the other state starts fresh with each mirsk_state_reset.
const SessionKey mirsk_session[2] = {
    qv_key_u8("HVPS_nodeidmin", &mirsk_node_id_min, 1),
    qv_key_u8("HVPS_nodeidmax", &mirsk_node_id_max, 127),
};

void mirsk_state_reset() {
    // Puts the two keyed range values back to 1 and 127; the other variables are set by hand
    // below.
    qv_session_defaults(mirsk_session);
    mirsk_selected_node = 1;
    mirsk_auto_setpoints = 0;
    mirsk_init_mode = 0;
    mirsk_nodes_found = 0;
    mirsk_stop_request = 0;
    mirsk_busy = 0;
    for (CrateNode& n : crate_nodes) {
        // node_id is zeroed first because crate_node_reset keeps it, which leaves every row empty.
        n.node_id = 0;
        crate_node_reset(n);
    }
}
