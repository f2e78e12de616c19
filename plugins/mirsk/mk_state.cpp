// Mirsk's module state and its session key table.
#include "mk_state.h"

uint8_t mk_node_id_min = 1;
uint8_t mk_node_id_max = 127;

const SessionKey mk_session[2] = {
    kit_key_u8("HVPS_nodeidmin", &mk_node_id_min, 1).clamped(1, 127),
    kit_key_u8("HVPS_nodeidmax", &mk_node_id_max, 127).clamped(1, 127),
};
