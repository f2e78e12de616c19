// Vorrin's workflows and life cycle.
#include "vr_ops.h"
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "st_status_tick.h"
#include "vr_page.h"

GtkWidget* vr_start() {
    co_init(st_tick_hook);
    GtkWidget* page = vr_build_page();
    co_node_state = CO_STATE_UNKNOWN;
    return page;
}

void vr_stop() {
    co_stop();
    co_wait_ticks = 0;
}

void vr_frame(const CanMsg& m) { co_on_frame(&m); }
