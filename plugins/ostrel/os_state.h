// Ostrel's module state: what it knows of the one supply it is connected to, the pending
// texts of its status list, the flags that decide which controls may be used, and the
// setting it keeps in the host session. No widgets here. The node line's pending error and
// shown state are the kit's st_node_error and st_shown_state.
#pragma once
#include <cstdint>
#include "hv_device.h"
#include "session_keys.h"

// `refresh`: new readings to show, none, or display suspended until the first read.
constexpr uint8_t OS_REFRESH_NEW = 1;
constexpr uint8_t OS_REFRESH_NONE = 0;
constexpr uint8_t OS_REFRESH_SUSPENDED = 0xFF;

struct OsState {
    uint8_t expected_node_id;  // node-ID the supply uses after its next start
    uint8_t new_node_id;       // node-ID spin
    uint8_t bitrate_code;      // 2111h
    uint8_t filter_param;      // 2140h
    uint32_t pwm_period;       // 2150h, cycles of 64 MHz
    int32_t voltage_mv;        // readings
    int32_t current_ua;
    bool voltage_known;  // the reading came from the supply (SDO read or TPDO2) since
    bool current_known;  //   the connect began; until then the field shows no data
    uint8_t hv_state;    // HV_STATE_*
    uint8_t refresh;
    uint16_t emcy_code;  // last emergency message
    uint8_t emcy_errreg;
    int16_t status;          // pending text of status row 1, 0 = none
    uint8_t identified;      // the connected node passed the identity check
    uint8_t reinit_needed;   // a change waits for the supply's restart
    uint8_t params_unsaved;  // a parameter write is not yet stored in EEPROM
    uint8_t controls_on;     // controls enabled (no operation running)
    bool bootup_wait;        // a connect waits for the supply's boot-up
    // The last failed SDO step, taken when it failed: a later step may name another object,
    // or succeed, before the tick shows it in status row 2. result 0: none pending.
    StSdoError sdo_error;
};

extern OsState os;
extern int32_t os_set_voltage_mv;  // last setpoint sent, mV; session "HVPS_calibr_set_voltage"

// Session key: "HVPS_calibr_set_voltage" (32 bits, 0; 0..3 000 000 mV).
extern const SessionKey os_session[1];

// The measured output is above HV_PRESENT_MV: high voltage, whatever state the supply reports.
bool os_hv_present();
// The supply counts as off only when it reports the high voltage off and its output is
// measured at or below HV_PRESENT_MV: switched off, it ramps down for seconds, and an output
// not measured is not known to be low.
bool os_hv_off();

// Start values (qvpg_init): expected node-ID 127, nothing connected.
void os_state_init();
// The run state a connect starts from: readings, flags and pending texts cleared (the node
// line's too), the parameters at the supply's defaults, new_node_id = expected_node_id, set
// voltage 0. Also clears co_net_error, co_node_state (0xFF) and co_sdo_result and drops an
// SDO error not yet shown. The page is reset apart.
void os_state_reset();
