// Ostrel's workflows and life cycle.
#include "os_ops.h"
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "os_page.h"

GtkWidget* os_start() {
    co_init();
    GtkWidget* page = os_build_page();
    co_node_state = CO_STATE_UNKNOWN;
    return page;
}

void os_stop() { co_stop(); }

void os_frame(const CanMsg& m) { co_on_frame(&m); }
