// Mirsk's module state, no widgets: the crate table (one record per page row for up to 18
// supplies, filled by the search and kept up to date by the frames handler and the tick),
// the page-wide flags, and the search range the host session keeps.
//
//   int row = crate_row_of(node);          // -1 when no row holds the node
//   if (row >= 0) crate_nodes[row].refresh = CRATE_REFRESH_NEW;
//   crate_node_reset(crate_nodes[row]);    // fresh record, node-ID kept
#pragma once
#include <array>
#include <cstdint>
#include "co_nmt.h"
#include "hv_supply.h"
#include "session_keys.h"

constexpr int CRATE_ROWS = 18;

// refresh values.
constexpr uint8_t CRATE_REFRESH_NONE = 0;     // nothing new to show
constexpr uint8_t CRATE_REFRESH_NEW = 1;      // new readings: the next tick shows them
constexpr uint8_t CRATE_REFRESH_HELD = 0xFF;  // readings not shown (probing, dialog open)

struct CrateNode {
    uint8_t node_id;      // 1..127; 0 = empty row
    uint8_t present;      // 1 = identified and configured
    int32_t voltage_mv;   // output voltage
    int32_t current_ua;   // load current
    int32_t temperature;  // as the node reports it, shown unscaled
    int32_t setpoint_mv;  // voltage setpoint (the row's spin x 1000)
    uint16_t emcy_code;   // last emergency message
    uint8_t emcy_errreg;
    uint8_t refresh;        // CRATE_REFRESH_*
    uint8_t nmt_state;      // from heartbeat / boot-up, the library's CO_STATE_*
    uint8_t nmt_shown;      // state last written to the row's NMT text
    uint8_t send_setpoint;  // 1 = the next tick sends the setpoint
    uint8_t hv_state;       // HV_STATE_* (other values count as off)
    int16_t status;         // pending status code for the error text (hv_device.h), 0 = none
    uint16_t hb_time_ms;    // heartbeat supervision time; 0 = not supervised
    int32_t hb_countdown;   // ticks until the heartbeat counts as lost; -1 = not armed
};

extern std::array<CrateNode, CRATE_ROWS> crate_nodes;

// The fresh record: node_id kept, everything else as after a reset.
void crate_node_reset(CrateNode& n);
// Row holding `node` (rows compared from 0 up), or -1; node-IDs outside 1..127 never match.
int crate_row_of(uint8_t node);
// True for a row index 0..17.
inline bool crate_row_valid(int row) { return row >= 0 && row < CRATE_ROWS; }

extern uint8_t mk_node_id_min;  // search range, 1 and 127 at start
extern uint8_t mk_node_id_max;
extern uint8_t mk_selected_node;   // node selector (ramp rate and NMT panel), 1 at start
extern uint8_t mk_auto_setpoints;  // 1: a setpoint change is sent at once
extern uint8_t mk_init_mode;       // 1: the next probes reset and initialise the nodes
extern uint8_t mk_nodes_found;     // 1 once a search found a node
extern uint8_t mk_stop_request;    // set by "Остановить": ends a search and a boot-up wait
// True while the ramp spin shows the selected supply's ramp rate as read, or a value the user
// entered; false when it shows neither (a read failed, or none came yet): "Задать" would
// write a value that is nobody's.
extern bool mk_ramp_known;

// Session keys in save order: "HVPS_nodeidmin" (8 bits, 1), "HVPS_nodeidmax" (8 bits,
// 127). The range is kept in 1..127 on restore: an 8-bit node counter could never pass a
// maximum above 127.
extern const SessionKey mk_session[2];

// Page-wide state to its start values (the range keeps its setting); every crate row empty.
void mk_state_reset();
