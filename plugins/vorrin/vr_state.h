// Vorrin's module state: the node and the twelve channel numbers it keeps in the host
// session. No widgets.
#pragma once
#include <array>
#include <cstdint>
#include "session_keys.h"

constexpr int VR_ROWS = 12;

extern uint8_t vr_selected_node;                // "CAN node" spin, 1 at start
extern uint8_t vr_channel_number[VR_ROWS];      // channel of each row, 0 = unused

// Session keys in save order: "ps_nodesel" (8 bits, 1), then "HVDAC_number_01" ..
// "HVDAC_number_12" (8 bits each, 0).
using VrSessionKeys = std::array<SessionKey, 1 + VR_ROWS>;
extern const VrSessionKeys vr_session;
