// The host interface the CANopen library calls, provided by quorvel-dcf.
#include "dcf_host.h"
#include <cstdio>
#include <cstring>
#include "host_io.h"

namespace {
BusPump* g_pump = nullptr;
}

void dcf_host_use(BusPump* pump) { g_pump = pump; }

extern "C" {
int qv_send_frame(CanMsg* msg) { return msg && g_pump ? bus_pump_send(g_pump, *msg) : 0; }

void qv_error(const char* line) { std::fprintf(stderr, "quorvel-dcf: %s\n", line ? line : ""); }

void msg_zero(CanMsg* msg) {
    if (msg) std::memset(msg, 0, sizeof *msg);
}
}
