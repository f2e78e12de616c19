// Mirsk's exports: descriptor, callback table and life cycle.
#include "co_core.h"
#include "co_sdo.h"
#include "mirsk_page.h"
#include "mirsk_state.h"
#include "plugin_frame.h"

QVPG_EXPORT const char __qvpg_name[] = "Mirsk";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] =
    "Mirsk toolkit v. 1.1.0-2\nProject code 0051h\nCANopen library v. 2.3";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

namespace {
// The crate's PDO, emergency and error-control frames go to the crate tables first; then
// SDO answers of the selected node to the library.
void mirsk_frames(CanMsg* frames, int count) {
    qv_for_each_received(frames, count, [](const CanMsg& m) { co_sdo_route(&m); });
}
}  // namespace

extern "C" {
QvpOp qvp_ops[4] = {qv_op_none, mirsk_frames, qv_op_none, qv_op_none};
}

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    mirsk_state_reset();
    co_init(mirsk_status_hook);
    GtkWidget* page = mirsk_build_page();
    co_net_error = 0;
    gtk_widget_show_all(page);
    return page;
}

QVPG_EXPORT void qvpg_release(void) { co_stop(); }

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(mirsk_session, what, key, value);
    if (what == 2) mirsk_page_show_settings();
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(mirsk_session, session);
    return 0;
}
