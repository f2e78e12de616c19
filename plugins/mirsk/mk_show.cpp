// Mirsk's tick hook: the crate table into the rows, the network error into the status field.
#include "mk_show.h"
#include "co_core.h"
#include "mk_ops.h"
#include "mk_page.h"
#include "mk_proto.h"
#include "mk_state.h"
#include "mk_view.h"

namespace {

// Readings are drawn only for CRATE_REFRESH_NEW and then set back to NONE, which the frames
// handler needs before it can mark the next ones new; a HELD row is never drawn here.
void show_row(int row) {
    CrateNode& n = crate_nodes[row];
    if (n.refresh == CRATE_REFRESH_NEW) {
        n.refresh = CRATE_REFRESH_NONE;
        CrateReadingsView v;
        crate_readings_view(n, &v);
        mk_page_show_readings(row, v);
    }
    if (n.nmt_state != n.nmt_shown) {
        mk_page_show_nmt(row, crate_nmt_text(n.nmt_state), crate_nmt_icon(n));
        n.nmt_shown = n.nmt_state;
    }
    // The status is cleared even when the view has no text for it, so an unknown code is dropped,
    // not retried each tick.
    if (n.status != 0) {
        CrateStatusView v;
        if (crate_status_view(n, &v)) mk_page_show_error(row, v.text, v.icon);
        n.status = 0;
    }
}

}  // namespace

void crate_tick_hooks() {
    // Countdowns run first, so a heartbeat that lapses shows as lost in this same tick.
    crate_heartbeat_countdowns();
    crate_send_pending_setpoint();
    for (int row = 0; row < CRATE_ROWS; ++row) show_row(row);
    mk_page_net_status(crate_net_text(co_net_error), crate_net_icon(co_net_error));
}
