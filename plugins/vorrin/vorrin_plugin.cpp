// Vorrin's exports: descriptor, callback table and life cycle.
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "plugin_frame.h"
#include "vorrin_page.h"
#include "vorrin_state.h"

QVPG_EXPORT const char __qvpg_name[] = "Vorrin";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] = "Vorrin toolkit v. 1.0.0-1\nProject code 0091h";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

namespace {
// The device's emergency and PDO frames go to the device protocol first; then the
// library's rules (error control of the selected node, SDO answers).
void vorrin_frames(CanMsg* frames, int count) {
    qv_for_each_received(frames, count, [](const CanMsg& m) { co_on_frame(&m); });
}
}  // namespace

extern "C" {
QvpOp qvp_ops[4] = {qv_op_none, vorrin_frames, qv_op_none, qv_op_none};
}

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    vorrin_state_reset();
    co_init(vorrin_status_hook);
    GtkWidget* page = vorrin_build_page();
    co_node_state = CO_STATE_UNKNOWN;
    gtk_widget_show_all(page);
    return page;
}

// Stopping the tick also ends any wait still counting down (co_wait_ticks = 0).
QVPG_EXPORT void qvpg_release(void) {
    co_stop();
    co_wait_ticks = 0;
}

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(vorrin_session, what, key, value);
    if (what == 2) vorrin_page_show_settings();
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(vorrin_session, session);
    return 0;
}
