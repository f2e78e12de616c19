// Ostrel's tick display: readings and the status list.
#include "os_show.h"
#include "co_core.h"
#include "co_nmt.h"
#include "hv_device.h"
#include "os_look.h"
#include "os_page.h"
#include "os_state.h"
#include "st_status.h"

namespace {

constexpr const char* ORANGE = "Orange";

void show_status() {
    if (os.status == HV_EVENT_EMCY) {
        char line[HV_EMCY_LINE_SIZE];
        hv_emcy_line(line, sizeof line, os.emcy_code, os.emcy_errreg);
        const char* colour = ORANGE;
        if (os.emcy_code == HV_PSU_EMCY_MEASURING_OFF) colour = "Yellow";
        if (hv_emcy_is_error_reset(os.emcy_code)) colour = "LightGreen";
        st_set_row(OS_ROW_STATUS, line, colour);
        return;
    }
    const char* text = os_status_text(os.status);
    if (text != nullptr) st_set_row(OS_ROW_STATUS, text, ORANGE);
}

void show_node_error() {
    const char* text = os_status_text(os.device_status);
    if (text != nullptr) st_set_row(OS_ROW_NODE, text, ORANGE);
}

}  // namespace

void calib_tick_hooks() {
    if (os.refresh == OS_REFRESH_NEW) {
        os.refresh = OS_REFRESH_NONE;
        os_page_show_readings();
    }
    // The high-voltage icon's tooltip gives the measured voltage (at most once a second).
    os_page_show_hv_state();
    if (os.status != 0) {
        show_status();
        os.status = 0;
    }
    if (os.device_status != 0) {
        show_node_error();
        os.device_status = 0;
        // The error stays until the node's state next changes.
        co_node_state = CO_STATE_UNKNOWN;
        os.nmt_shown = CO_STATE_UNKNOWN;
    } else if (co_node_state != os.nmt_shown) {
        st_write_node_state(co_node_state);
        os.nmt_shown = co_node_state;
    }
    if (co_net_error != 0) {
        st_write_net_error(co_net_error);
        co_net_error = 0;
    } else if (os.sdo_error_pending) {
        st_set_row(OS_ROW_ERROR, os.sdo_error_text, ORANGE);
        os.sdo_error_pending = false;
        co_sdo_result = 0;
    }
}
