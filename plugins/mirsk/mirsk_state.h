// Mirsk's module state: the search range it keeps in the host session and the page-wide
// state that qvpg_init resets. The crate table itself is in mirsk_crate.h.
#pragma once
#include <cstdint>
#include "session_keys.h"

extern uint8_t mirsk_node_id_min;     // search range, 1 and 127 at start
extern uint8_t mirsk_node_id_max;
extern uint8_t mirsk_selected_node;   // node selector (ramp rate and NMT panel), 1 at start
extern uint8_t mirsk_auto_setpoints;  // 1: a setpoint change is sent at once
extern uint8_t mirsk_init_mode;       // 1: the next search resets and initialises the nodes
extern uint8_t mirsk_nodes_found;     // 1 once a search found a node
extern uint8_t mirsk_stop_request;    // set by "Остановить": ends a search and a boot-up wait
extern int16_t mirsk_busy;            // busy bracket nesting

// Session keys in save order: "HVPS_nodeidmin" (8 bits, 1), "HVPS_nodeidmax" (8 bits, 127).
extern const SessionKey mirsk_session[2];

// Page-wide state and settings to their start values; every crate row empty.
void mirsk_state_reset();
