// Mirsk's module state: the search range it keeps in the host session. No widgets.
#pragma once
#include <cstdint>
#include "session_keys.h"

extern uint8_t mk_node_id_min;  // search range, 1 and 127 at start
extern uint8_t mk_node_id_max;

// Session keys in save order: "HVPS_nodeidmin" (8 bits, 1), "HVPS_nodeidmax" (8 bits,
// 127). The range is kept in 1..127 on restore: an 8-bit node counter could never pass a
// maximum above 127.
extern const SessionKey mk_session[2];
