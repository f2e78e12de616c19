// Host interface for programs that run the reader outside quorvel: nothing goes on a bus,
// errors go to stderr.
#include <cstdio>
#include <cstring>
#include "host_api.h"

extern "C" {
GtkWidget* qv_mainwin = nullptr;
int qv_send_frame(CanMsg*) { return 0; }
void qv_error(const char* line) { std::fprintf(stderr, "%s\n", line); }
void qvpg_autosave(void) {}
int qvpg_keyval_get_int(const char*, int* out) {
    *out = 0;
    return 0;
}
void qvpg_save_key(void*, const char*, const char*) {}
void qvpg_loadrelease_disable(void) {}
void qvpg_loadrelease_enable(void) {}
void msg_zero(CanMsg* msg) { std::memset(msg, 0, sizeof *msg); }
}
