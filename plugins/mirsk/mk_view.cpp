// View rules of the crate rows and the network status.
#include "mk_view.h"
#include <glib.h>
#include "kit_code_text.h"

namespace {

constexpr int64_t RAMPING_MV = 2000;  // output this far from the setpoint is still moving

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

constexpr KitCodeText<uint8_t> nmt_texts[] = {
    {CO_STATE_BOOTUP, "Загрузка"},
    {CO_STATE_STOPPED, "Останов"},
    {CO_STATE_OPERATIONAL, "Операционный"},
    {CO_STATE_PREOPERATIONAL, "Пред-операционный"},
};

}  // namespace

void crate_readings_view(const CrateNode& n, CrateReadingsView* v) {
    const int64_t mv = n.voltage_mv;
    // Rounds half up in 64 bits: 1500 mV gives (1500+500)/1000 = 2 V, 1499 mV gives 1 V; any
    // negative reading shows 0.
    const int64_t volts = mv < 0 ? 0 : (mv + 500) / 1000;
    g_snprintf(v->voltage, sizeof v->voltage, "  %-1" G_GINT64_FORMAT, static_cast<gint64>(volts));
    g_snprintf(v->current, sizeof v->current, "  %-1i", static_cast<int>(n.current_ua));
    g_snprintf(v->temperature, sizeof v->temperature, "  %-1i", static_cast<int>(n.temperature));
    // The difference is taken in 64 bits so two extreme 32-bit values cannot overflow; e.g.
    // setpoint 5000000 mV, reading 4997000 gives 3000 ≥ 2000, ramping ("gtk-jump-to"), while
    // 4999000 gives 1000, at setpoint ("gtk-goto-top").
    if (n.hv_state == HV_STATE_ON)
        v->state_icon = magnitude(mv - n.setpoint_mv) >= RAMPING_MV ? "gtk-jump-to" : "gtk-goto-top";
    else if (n.hv_state == HV_STATE_STOPPED)
        v->state_icon = "gtk-stop";
    else
        v->state_icon = "gtk-cdrom";
    // Taken from the raw voltage alone, whatever hv_state says.
    v->hv_present_icon = hv_output_present(n.voltage_mv) ? "gtk-no" : "gtk-cdrom";
}

// Codes missing from nmt_texts, such as CO_STATE_UNKNOWN and CO_STATE_LOST, fall back to
// HV_TEXT_UNDEFINED.
const char* crate_nmt_text(uint8_t nmt_state) { return kit_code_text(nmt_texts, nmt_state, HV_TEXT_UNDEFINED); }

const char* crate_nmt_icon(const CrateNode& n) {
    if (!n.present) return "gtk-cdrom";
    return n.nmt_state == CO_STATE_OPERATIONAL ? "gtk-yes" : "gtk-dialog-warning";
}

bool crate_status_view(const CrateNode& n, CrateStatusView* v) {
    // The warning icon is the default; only an error-reset emergency turns it to "gtk-yes".
    v->icon = "gtk-dialog-warning";
    if (n.status == HV_EVENT_EMCY) {
        hv_emcy_line(v->text, sizeof v->text, n.emcy_code, n.emcy_errreg);
        if (hv_emcy_is_error_reset(n.emcy_code)) v->icon = "gtk-yes";
        return true;
    }
    const char* text = hv_status_text(n.status);
    // A code hv_status_text does not know returns false and leaves v->text untouched, so the
    // caller must not show it.
    if (text == nullptr) return false;
    g_strlcpy(v->text, text, sizeof v->text);
    return true;
}

// Every nonzero network error shows the same text.
const char* crate_net_text(int16_t net_error) { return net_error == 0 ? "В порядке" : hv_wording.net_error_tx; }

const char* crate_net_icon(int16_t net_error) { return net_error == 0 ? "gtk-yes" : "gtk-no"; }
