// Mirsk's module state: the crate table, the page-wide flags and the session key table.
#include "mk_state.h"

std::array<CrateNode, CRATE_ROWS> crate_nodes{};

uint8_t mk_node_id_min = 1;
uint8_t mk_node_id_max = 127;
uint8_t mk_selected_node = 1;
uint8_t mk_auto_setpoints = 0;
uint8_t mk_init_mode = 0;
uint8_t mk_nodes_found = 0;
uint8_t mk_stop_request = 0;
bool mk_ramp_known = false;

const SessionKey mk_session[2] = {
    kit_key_u8("HVPS_nodeidmin", &mk_node_id_min, 1).clamped(1, 127),
    kit_key_u8("HVPS_nodeidmax", &mk_node_id_max, 127).clamped(1, 127),
};

void mk_state_reset() {
    mk_selected_node = 1;
    mk_auto_setpoints = 0;
    mk_init_mode = 0;
    mk_nodes_found = 0;
    mk_stop_request = 0;
    mk_ramp_known = false;
    // node_id is zeroed before the reset because crate_node_reset keeps it; that is what empties
    // the row.
    for (CrateNode& n : crate_nodes) {
        n.node_id = 0;
        crate_node_reset(n);
    }
}

// nmt_state LOST differs from nmt_shown UNKNOWN, so the next tick redraws the NMT text; HELD is
// not NONE, so frames cannot mark readings new until something sets the row back to NONE.
void crate_node_reset(CrateNode& n) {
    const uint8_t node_id = n.node_id;
    n = CrateNode{};
    n.node_id = node_id;
    n.refresh = CRATE_REFRESH_HELD;
    n.nmt_state = CO_STATE_LOST;
    n.nmt_shown = CO_STATE_UNKNOWN;
    n.hv_state = HV_STATE_UNKNOWN;
    n.hb_countdown = -1;
}

int crate_row_of(uint8_t node) {
    // Node 0 is rejected here, so the empty rows (node_id 0) never match; with a duplicate node-ID
    // the lowest row wins.
    if (node < 1 || node > 127) return -1;
    for (int row = 0; row < CRATE_ROWS; ++row)
        if (crate_nodes[row].node_id == node) return row;
    return -1;
}
