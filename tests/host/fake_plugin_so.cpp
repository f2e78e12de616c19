// A minimal plug-in library for the loader tests. It reports each life-cycle call through
// qv_error ("init", "load 1 key=value", "frames 3", ...) so a test can see the order.
// A stored pair hold_lock=1 makes it take the load/release lock and keep it.
// FAKE_NAME and FAKE_VERSION come from the build.
#include <cstdio>
#include <cstring>
#include "host_api.h"
#include "plugin_export.h"

QVPG_EXPORT const char __qvpg_name[] = FAKE_NAME;
QVPG_EXPORT const char __qvpg_author[] = "test";
QVPG_EXPORT const char __qvpg_description[] = FAKE_NAME " v. 0\n";
QVPG_EXPORT const uint32_t __qvpg_version = FAKE_VERSION;

namespace {
void nop(CanMsg*, int) {}
void frames(CanMsg*, int count) {
    char line[64];
    std::snprintf(line, sizeof line, "frames %d", count);
    qv_error(line);
}
}  // namespace

QvpOp qvp_ops[4] = {nop, frames, nop, nop};

QVPG_EXPORT GtkWidget* qvpg_init(void) {
    qv_error("init");
    return gtk_label_new(FAKE_NAME);
}

QVPG_EXPORT void qvpg_release(void) { qv_error("release"); }

QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {
    char line[600];
    if (what == 1 && std::strcmp(key, "hold_lock") == 0 && std::strcmp(value, "1") == 0) qvpg_loadrelease_disable();
    if (what == 1)
        std::snprintf(line, sizeof line, "load 1 %s=%s", key, value);
    else
        std::snprintf(line, sizeof line, "load %d", what);
    qv_error(line);
    return 0;
}

QVPG_EXPORT int qvpg_save_session(void* session) {
    qvpg_save_key(session, "alpha", "1");
    qvpg_save_key(session, "beta", "two words");
    return 0;
}
