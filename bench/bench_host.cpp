// Minimal host for the benchmarks (see bench_host.h).
#include "bench_host.h"
#include <cstring>
#include "host_api.h"
#include "keyval_int.h"

namespace bench {
std::function<void(const CanMsg&)> on_send;
long frames_sent = 0;
}  // namespace bench

extern "C" {
int qv_send_frame(CanMsg* msg) {
    ++bench::frames_sent;
    if (bench::on_send) bench::on_send(*msg);
    return 1;
}
void msg_zero(CanMsg* msg) { std::memset(msg, 0, sizeof *msg); }
// The rest of the host interface, for benchmarks that run a whole plug-in: no window, no
// session, errors dropped.
GtkWidget* qv_mainwin = nullptr;
void qv_error(const char*) {}
void qvpg_autosave(void) {}
int qvpg_keyval_get_int(const char* value, int* out) {
    if (out) *out = qv_parse_int(value);
    return 0;
}
void qvpg_save_key(void*, const char*, const char*) {}
void qvpg_loadrelease_disable(void) {}
void qvpg_loadrelease_enable(void) {}
}
