// Tessaro's exports: descriptor, callback table and life cycle.
#include "co_core.h"
#include "co_sdo.h"
#include "dd_reader.h"
#include "plugin_frame.h"
#include "tess_page.h"
#include "tess_state.h"

QVPG_EXPORT const char __qvpg_name[] = "Tessaro";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] =
    "Tessaro v. 1.9.0-3\nProject code 1002h\nCANopen library v. 2.3";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

namespace {
// Tessaro follows no node state: only SDO answers of the selected node are taken.
void tess_frames(CanMsg* frames, int count) {
    qv_for_each_received(frames, count, [](const CanMsg& m) { co_sdo_route(&m); });
}
}  // namespace

extern "C" {
QvpOp qvp_ops[4] = {qv_op_none, tess_frames, qv_op_none, qv_op_none};
}

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    tess_state_reset();
    co_init();
    dd_free();  // no object list until "Load EDS"
    GtkWidget* page = tess_build_page();
    tess_page_show_settings();
    gtk_widget_show_all(page);
    return page;
}

// Stops the tick and frees the loaded EDS's tables; the host owns and destroys the page.
QVPG_EXPORT void qvpg_release(void) {
    co_stop();
    dd_free();
}

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(tess_session, what, key, value);
    if (what == 2) tess_page_show_settings();
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(tess_session, session);
    return 0;
}
