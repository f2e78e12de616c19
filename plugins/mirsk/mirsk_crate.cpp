// The crate table and its record reset and row lookup.
#include "mirsk_crate.h"

std::array<CrateNode, CRATE_ROWS> crate_nodes{};

// Clears every field except node_id, then sets the start markers; hb_countdown -1 stands for no
// heartbeat countdown.
void crate_node_reset(CrateNode& n) {
    const uint8_t node_id = n.node_id;
    n = CrateNode{};
    n.node_id = node_id;
    n.refresh = CRATE_REFRESH_HELD;
    n.nmt_state = CRATE_NMT_LOST;
    n.nmt_shown = CRATE_NMT_UNKNOWN;
    n.hv_state = CRATE_HV_UNKNOWN;
    n.hb_countdown = -1;
}

// IDs outside 1..127 return -1 at once, so rows cleared to node_id 0 never match.
int crate_row_of(uint8_t node) {
    if (node < 1 || node > 127) return -1;
    for (int row = 0; row < CRATE_ROWS; ++row)
        if (crate_nodes[row].node_id == node) return row;
    return -1;
}
