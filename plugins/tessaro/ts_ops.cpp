// Tessaro's life cycle: start and stop, and the received frames.
#include "ts_ops.h"
#include "co_core.h"
#include "co_sdo.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "ts_page.h"
#include "ts_state.h"

GtkWidget* ts_start() {
    ts_state_reset();
    co_init();
    // No object list, device type or node until "Load EDS".
    dd_free();
    dd_device_type_defined = false;
    dd_device_type = 0;
    GtkWidget* page = ts_build_page();
    ts_page_show_settings();
    return page;
}

void ts_stop() {
    co_stop();
    dd_free();
    ts_page_release();
}

void ts_frame(const CanMsg& m) { co_sdo_route(&m); }
