// Mirsk's module state: the search range it keeps in the host session and the page state
// that qvpg_init resets.
#pragma once
#include <cstdint>
#include "session_keys.h"

extern uint8_t mirsk_node_id_min;     // search range, 1 and 127 at start
extern uint8_t mirsk_node_id_max;
extern uint8_t mirsk_selected_node;   // node selector, 1 at start
extern uint8_t mirsk_init_mode;       // 1: the search initialises the nodes it finds
extern uint8_t mirsk_nodes_found;
extern int16_t mirsk_busy;

// Session keys in save order: "HVPS_nodeidmin" (8 bits, 1), "HVPS_nodeidmax" (8 bits, 127).
extern const SessionKey mirsk_session[2];

void mirsk_state_reset();
