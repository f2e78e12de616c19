// Minimal host for the benchmarks (see bench_host.h).
#include "bench_host.h"
#include <cstring>
#include "host_api.h"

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
}
