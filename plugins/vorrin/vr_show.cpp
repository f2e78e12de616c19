// Vorrin's status refresh: the value store into the displays, the device message and the
// library's results into the report lines.
#include "vr_show.h"
#include "st_status_tick.h"
#include "vr_page.h"
#include "vr_proto.h"
#include "vr_state.h"

namespace {

constexpr size_t DEVICE_LINE_SIZE = 400;

int status_ticks = 0;

}  // namespace

void vr_show_reset() { status_ticks = 0; }

void vr_status_hook() {
    if (vr_status_held) return;
    if (++status_ticks < VR_STATUS_EVERY) return;
    status_ticks = 0;
    if (vr_values_changed == VR_VALUES_REDRAW) {
        vr_values_changed = 0;
        vr_page_show_values();
    }
    if (vr_device_event != 0) {
        char line[DEVICE_LINE_SIZE];
        const char* colour = vr_device_message(vr_device_event, vr_emcy_code, vr_emcy_register, line, sizeof line);
        st_set_row(VR_ROW_DEVICE, line, colour);
        vr_device_event = 0;
    }
    st_tick_hook();
}
