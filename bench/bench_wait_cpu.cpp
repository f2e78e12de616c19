// Processor time spent by the process during a 5 s tick wait, as a fraction of the wall
// time: a wait must block between ticks, not spin the main loop.
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <gtk/gtk.h>
#include "bench_host.h"
#include "canopen.h"

namespace {
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main() {
    co_init();
    const int32_t ticks = static_cast<int32_t>(5000 / co_cfg.tick_ms);
    const double cpu0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    co_tick_wait(ticks);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpu_seconds() - cpu0;
    std::printf("tick wait of %d ticks (%u ms each): wall %.3f s, cpu %.4f s, cpu/wall %.3f %% (goal < 2 %%)\n", ticks,
                co_cfg.tick_ms, wall, cpu, 100.0 * cpu / wall);
    co_stop();
    return 0;
}
