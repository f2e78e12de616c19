// Ostrel's module state and its session key.
#include "os_state.h"
#include "co_core.h"
#include "co_nmt.h"

// Everything here is zero until os_state_init or os_state_reset sets it.
OsState os{};
int32_t os_set_voltage_mv = 0;

// The set voltage is the one session value: a restored value outside 0..HV_PSU_SETPOINT_MAX_MV is
// replaced by 0, with the notice given.
const SessionKey os_session[1] = {
    kit_key_i32("HVPS_calibr_set_voltage", &os_set_voltage_mv, 0)
        .or_default(0, HV_PSU_SETPOINT_MAX_MV, "Ostrel: HVPS_calibr_set_voltage вне диапазона 0..3000000 мВ, взято 0"),
};

// An output never measured since the connect began never counts as present.
bool os_hv_present() { return os.voltage_known && hv_output_present(os.voltage_mv); }

// All three must hold: a supply reporting off whose voltage is still unknown, or above the
// high-voltage level, is not off.
bool os_hv_off() { return os.hv_state == HV_STATE_OFF && os.voltage_known && !hv_output_present(os.voltage_mv); }

void os_state_init() {
    // Zeroes every field first, so only the node-ID needs its own start value.
    os = OsState{};
    os.expected_node_id = 127;
    st_shown_state = CO_STATE_UNKNOWN;
}

void os_state_reset() {
    co_net_error = 0;
    os.hv_state = HV_STATE_UNKNOWN;
    os.new_node_id = os.expected_node_id;
    // The tick shows no readings until the first read sets refresh to new.
    os.refresh = OS_REFRESH_SUSPENDED;
    co_node_state = CO_STATE_LOST;
    os.identified = 0;
    os.voltage_mv = 0;
    os.current_ua = 0;
    os.voltage_known = false;
    os.current_known = false;
    os_set_voltage_mv = 0;
    os.bitrate_code = HV_PSU_BITRATE_DEFAULT;
    os.filter_param = HV_PSU_FILTER_DEFAULT;
    os.pwm_period = HV_PSU_PWM_DEFAULT;
    os.emcy_code = 0;
    os.emcy_errreg = 0;
    st_shown_state = CO_STATE_UNKNOWN;
    st_node_error = 0;
    os.status = 0;
    co_sdo_result = 0;
    os.sdo_error = StSdoError{};
    os.reinit_needed = 0;
    os.params_unsaved = 0;
}
