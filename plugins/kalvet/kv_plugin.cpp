// Kalvet's exports: descriptor, callback table and life cycle.
#include <cstdint>
#include <cstring>
#include "co_core.h"
#include "co_intake.h"
#include "dd_reader.h"
#include "kv_page.h"
#include "kv_state.h"
#include "plugin_frame.h"

QVPG_EXPORT const char __qvpg_name[] = "Kalvet";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] =
    "Kalvet, DCF based, v. 1.2.0-10\nProject code 1003h\nCANopen library v. 2.3";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

namespace {
// Error control of the selected node and SDO answers; nothing else.
void kv_frames(CanMsg* frames, int count) { co_handle_frames(frames, count); }
}  // namespace

extern "C" {
QvpOp qvp_ops[4] = {qv_op_none, kv_frames, qv_op_none, qv_op_none};
}

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    kv_state_reset();
    co_init(kv_status_hook);
    GtkWidget* page = kv_build_page();
    kv_page_show_settings();
    gtk_widget_show_all(page);
    return page;
}

// Stops the tick and frees the loaded DCF's tables; the host owns and destroys the page.
QVPG_EXPORT void qvpg_release(void) {
    co_stop();
    dd_free();
    kv_page_release();
}

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(kv_session, what, key, value);
    if (what == 1 && key != nullptr && std::strcmp(key, "kalv_sdo_timeout") == 0 &&
        (co_sdo_timeout_ms == 0 || co_sdo_timeout_ms > INT32_MAX)) {
        // Zero (also what a non-numeric text gives) would fail every transfer at once, a
        // negative number would become a wait of weeks: keep the default instead.
        co_sdo_timeout_ms = 600;
        qv_error("Kalvet: session value of kalv_sdo_timeout is not a timeout; 600 ms used");
    }
    if (what == 2) kv_page_show_settings();
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(kv_session, session);
    return 0;
}
