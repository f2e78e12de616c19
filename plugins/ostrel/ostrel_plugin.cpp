// Ostrel's exports: descriptor, callback table and life cycle.
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "ostrel_page.h"
#include "ostrel_state.h"
#include "plugin_frame.h"

QVPG_EXPORT const char __qvpg_name[] = "Ostrel";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] =
    "Ostrel toolkit v. 1.0.0-3\nProject code 0051h\nCANopen library v. 2.3";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

namespace {
// The node's own frames (boot-up, PDO, emergency) go to the calibration protocol first;
// then the library's rules (error control of the selected node, SDO answers).
void ostrel_frames(CanMsg* frames, int count) {
    qv_for_each_received(frames, count, [](const CanMsg& m) { co_on_frame(&m); });
}
}  // namespace

extern "C" {
QvpOp qvp_ops[4] = {qv_op_none, ostrel_frames, qv_op_none, qv_op_none};
}

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    ostrel_state_reset();
    co_init(ostrel_status_hook);
    GtkWidget* page = ostrel_build_page();
    co_node_state = CO_STATE_UNKNOWN;
    gtk_widget_show_all(page);
    return page;
}

QVPG_EXPORT void qvpg_release(void) { co_stop(); }

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(ostrel_session, what, key, value);
    if (what == 2) ostrel_page_show_settings();
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(ostrel_session, session);
    return 0;
}
