// Lumica's exports: descriptor, callback table (all empty: Lumica ignores the bus) and
// life cycle with its one session setting, the shown table.
#include "lu_page.h"
#include "plugin_frame.h"

QVPG_EXPORT const char __qvpg_name[] = "Lumica";
QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
QVPG_EXPORT const char __qvpg_description[] = "Lumica v. 1.1.0-2\n";
QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;

// The one do-nothing function of Lumica: every qvp_ops slot and qvpg_release.
extern "C" void lu_nothing(CanMsg*, int) {}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
QVPG_EXPORT void qvpg_release(void) __attribute__((alias("lu_nothing")));
#pragma GCC diagnostic pop

extern "C" {
QvpOp qvp_ops[4] = {lu_nothing, lu_nothing, lu_nothing, lu_nothing};
}

namespace {
constexpr SessionKey lu_session[] = {
    qv_key_u16("lumi_page", &lu_current_page, LU_PAGE_NONE),
};
}  // namespace

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    qv_session_defaults(lu_session);
    return lu_build_page();
}

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    qv_session_load(lu_session, what, key, value);
    if (what == 2) lu_show_page(lu_current_page);
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qv_session_save(lu_session, session);
    return 0;
}
