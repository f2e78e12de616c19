// The host interface the plug-ins call, exported from the quorvel executable.
#include "host_api.h"
#include <cstring>
#include "bus.h"
#include "host_bus.h"
#include "keyval_int.h"
#include "log_pane.h"
#include "plugin_host.h"
#include "session_store.h"

extern "C" {
GtkWidget* qv_mainwin = nullptr;

int qv_send_frame(CanMsg* msg) {
    if (!msg) return 0;
    return host_bus_send(*msg);
}

void qv_error(const char* line) { log_line(line); }

void qvpg_autosave(void) { ph_request_autosave(); }

int qvpg_keyval_get_int(const char* value, int* out) {
    if (out) *out = qv_parse_int(value);
    return 0;
}

void qvpg_save_key(void* session, const char* key, const char* value) { ss_save_key(session, key, value); }

// The return address is in the plug-in that calls: the status line names it.
void qvpg_loadrelease_disable(void) { ph_set_locked(true, __builtin_return_address(0)); }

void qvpg_loadrelease_enable(void) { ph_set_locked(false); }

void msg_zero(CanMsg* msg) {
    if (msg) std::memset(msg, 0, sizeof *msg);
}
}
