// Round trip of an expedited SDO read in ticks: the answer comes back from the bus between
// ticks and the waiting client collects it at its next tick.
#include <chrono>
#include <cstdio>
#include <vector>
#include <gtk/gtk.h>
#include "bench_host.h"
#include "canopen.h"

namespace {

int ticks = 0;
void count_tick() { ++ticks; }

struct Answer {
    CanMsg msg;
};

gboolean deliver(gpointer p) {
    auto* a = static_cast<Answer*>(p);
    co_handle_frames(&a->msg, 1);
    return FALSE;
}

void free_answer(gpointer p) { delete static_cast<Answer*>(p); }

// Answers an initiate upload with 4 bytes, `delay_ms` after the request (0: next idle).
void answer_after(const CanMsg& req, guint delay_ms) {
    // Only an initiate upload (command byte 0x40) sent to 0x605 gets an answer; every other frame
    // the library sends is left unanswered. The reply 0x43 carries the request's index and
    // subindex bytes and four data bytes.
    if (req.id != 0x605 || req.data[0] != 0x40) return;
    auto* a = new Answer{};
    a->msg.id = 0x585;
    a->msg.len = 8;
    const uint8_t bytes[8] = {0x43, req.data[1], req.data[2], req.data[3], 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) a->msg.data[i] = bytes[i];
    if (delay_ms == 0) {
        // Each answer is a heap object. The source returns FALSE, so it runs once, and then
        // free_answer deletes the object as its destroy notify.
        g_idle_add_full(G_PRIORITY_DEFAULT, deliver, a, free_answer);
    } else {
        g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, deliver, a, free_answer);
    }
}

void run(guint delay_ms, int reads) {
    bench::on_send = [delay_ms](const CanMsg& m) { answer_after(m, delay_ms); };
    std::vector<int> per_read;
    const auto t0 = std::chrono::steady_clock::now();
    int failures = 0;
    for (int i = 0; i < reads; ++i) {
        uint8_t buf[4] = {};
        const int before = ticks;
        // Each read counts the ticks it took. The answer reaches co_handle_frames between ticks,
        // and the client picks it up at its next tick.
        if (co_sdo_read(0x1000, 0, buf, sizeof buf) != CO_OK) ++failures;
        per_read.push_back(ticks - before);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // This assumes reads is at least 1.
    int lo = per_read[0], hi = per_read[0];
    long sum = 0;
    for (int t : per_read) {
        lo = t < lo ? t : lo;
        hi = t > hi ? t : hi;
        sum += t;
    }
    std::printf(
        "expedited read, answer %u ms after the request: %d reads, ticks per read min %d mean %.2f max %d, "
        "%.1f ms per read, %d failed\n",
        delay_ms, reads, lo, double(sum) / reads, hi, ms / reads, failures);
}

}  // namespace

int main() {
    co_init(count_tick);
    co_node_id = 5;
    run(0, 50);
    // The delays are half a tick and one and a half ticks, rounded down. With tick_ms 10, they are
    // 5 ms and 15 ms.
    run(co_cfg.tick_ms / 2, 50);
    run(co_cfg.tick_ms * 3 / 2, 50);
    co_stop();
    return 0;
}
