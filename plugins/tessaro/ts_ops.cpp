// Tessaro's workflows and life cycle.
#include "ts_ops.h"
#include "co_core.h"
#include "co_sdo.h"
#include "dd_reader.h"
#include "ts_page.h"
#include "ts_state.h"

GtkWidget* ts_start() {
    ts_state_reset();
    co_init();
    dd_free();  // no object list until "Load EDS"
    return ts_build_page();
}

void ts_stop() {
    co_stop();
    dd_free();
}

void ts_frame(const CanMsg& m) { co_sdo_route(&m); }
