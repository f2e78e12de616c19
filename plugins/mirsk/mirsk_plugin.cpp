// Mirsk's exports: descriptor, callback table and life cycle.
#include "co_core.h"
#include "mirsk_crate.h"
#include "mirsk_ops.h"
#include "mirsk_page.h"
#include "mirsk_proto.h"
#include "mirsk_state.h"
#include "plugin_frame.h"

QVPG_EXPORT const char __qvpg_name[] = "Mirsk";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] =
    "Mirsk toolkit v. 1.1.0-2\nProject code 0051h\nCANopen library v. 2.3";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

extern "C" {
// Only slot 1 reacts to the bus, passing frames to crate_on_frames; the other three slots do
// nothing.
QvpOp qvp_ops[4] = {qv_op_none, crate_on_frames, qv_op_none, qv_op_none};
}

// State is reset before the page is built, so the row resets below draw from emptied records.
QVPG_EXPORT GtkWidget* qvpg_init(void) {
    mirsk_state_reset();
    co_init(crate_tick_hooks);
    GtkWidget* page = mirsk_build_page();
    // Cleared after co_init, so the page starts with no network error recorded.
    co_net_error = 0;
    for (int row = 0; row < CRATE_ROWS; ++row) mirsk_page_reset_row(row);
    // Controls off, then on with no node found: only the search button comes back.
    mirsk_page_controls(false);
    mirsk_page_controls(true);
    mirsk_page_label_search();
    mirsk_page_label_setpoint_mode();
    gtk_widget_show_all(page);
    return page;
}

QVPG_EXPORT void qvpg_release(void) {
    co_stop();
    mirsk_page_release();
}

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(mirsk_session, what, key, value);
    // After a call with what equal to 2, the loaded range goes into its spins with their handlers
    // blocked, so the spins do not write it back; every call returns 0.
    if (what == 2) mirsk_page_show_range();
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(mirsk_session, session);
    return 0;
}
