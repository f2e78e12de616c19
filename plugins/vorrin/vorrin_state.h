// Vorrin's module state: the node and the twelve channel numbers it keeps in the host
// session, and the page state that qvpg_init resets.
#pragma once
#include <cstdint>
#include "session_keys.h"

constexpr int VORRIN_ROWS = 12;

extern uint8_t vorrin_selected_node;                   // "CAN node" spin, 1 at start
extern uint8_t vorrin_channel_number[VORRIN_ROWS];     // channel of each row, 0 = unused
extern int16_t vorrin_busy_depth;
extern const char* vorrin_no_data_text;                // "No data"
extern const char* vorrin_na_text;                     // "N/D"

// Session keys in save order: "ps_nodesel" (8 bits, 1), then "HVDAC_number_01" ..
// "HVDAC_number_12" (8 bits each, 0).
extern const SessionKey vorrin_session[1 + VORRIN_ROWS];

void vorrin_state_reset();
