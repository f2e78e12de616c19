// Ostrel's tick hook: readings, the high-voltage icon and the status list.
#include "os_show.h"
#include "hv_device.h"
#include "os_look.h"
#include "os_page.h"
#include "os_state.h"
#include "st_status.h"

namespace {

constexpr const char* ORANGE = "Orange";

// Row 1: the supply's message or the calibration check.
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
    // A node error stays until the node's state next changes.
    st_step(os_status_library());
}

void os_follow_hv_state() {
    os_page_show_hv_state();
    // Outside an operation the buttons follow at once.
    if (os.controls_on) {
        os_controls_off();
        os_controls_on();
    }
}
