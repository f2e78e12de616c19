// Mirsk's workflows and life cycle.
#include "mk_ops.h"
#include "co_core.h"
#include "co_sdo.h"
#include "mk_page.h"

GtkWidget* mk_start() {
    co_init();
    GtkWidget* page = mk_build_page();
    co_net_error = 0;
    return page;
}

void mk_stop() { co_stop(); }

void mk_frame(const CanMsg& m) { co_sdo_route(&m); }
