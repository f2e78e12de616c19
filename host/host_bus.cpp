// Polls time-driven back-ends from a GLib timeout on the GTK thread, takes the socket
// back-ends' batches, writes the frame log and hands each batch to the plug-ins.
#include "host_bus.h"
#include <glib.h>
#include "log_pane.h"
#include "plugin_host.h"

namespace {

// A long stall (a blocked main loop) is not replayed millisecond by millisecond.
constexpr gint64 kMaxStepUs = 1000 * 1000;
// After a send the bus is polled every millisecond for this long, so that answers a few
// milliseconds late reach the plug-ins when they arrive; an idle bus keeps the slower poll.
constexpr gint64 kFastPollUs = 20 * 1000;

Bus* g_bus = nullptr;
FrameLog* g_frame_log = nullptr;
std::string g_iface;
guint g_timer = 0;
guint g_kick = 0;
guint g_fast = 0;
gint64 g_fast_until_us = 0;
gint64 g_last_us = 0;

gboolean tick(gpointer) {
    host_bus_poll_once();
    return G_SOURCE_CONTINUE;
}

void log_frames(const CanMsg* frames, int count, const int64_t* capture_us) {
    if (!g_frame_log) return;
    std::string why;
    if (frame_log_write(g_frame_log, g_iface.c_str(), frames, count, &why, capture_us) != 0 && !why.empty())
        log_line(why.c_str());
}

gboolean kick(gpointer) {
    g_kick = 0;
    host_bus_poll_once();
    return G_SOURCE_REMOVE;
}

gboolean fast_tick(gpointer) {
    host_bus_poll_once();
    if (g_get_monotonic_time() < g_fast_until_us) return G_SOURCE_CONTINUE;
    g_fast = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

BusHooks host_bus_hooks() {
    BusHooks h;
    h.received = [](const CanMsg* frames, int count, const int64_t* capture_us) {
        host_bus_deliver(frames, count, capture_us);
    };
    h.note = [](const std::string& line) { log_line(line.c_str()); };
    return h;
}

void host_bus_start(Bus* bus, unsigned period_ms, FrameLog* log) {
    host_bus_stop();
    g_bus = bus;
    g_frame_log = log;
    g_iface = bus_iface(bus);
    g_last_us = g_get_monotonic_time();
    g_timer = g_timeout_add(period_ms, tick, nullptr);
}

Bus* host_bus() { return g_bus; }

int host_bus_send(const CanMsg& msg) {
    const int accepted = bus_send(g_bus, msg);
    if (!g_bus) return accepted;
    if (accepted > 0) log_frames(&msg, 1, nullptr);
    // Default priority, like the poll timer: before the plug-ins' tick (priority 100).
    if (g_kick == 0) g_kick = g_idle_add_full(G_PRIORITY_DEFAULT, kick, nullptr, nullptr);
    g_fast_until_us = g_get_monotonic_time() + kFastPollUs;
    if (g_fast == 0) g_fast = g_timeout_add(1, fast_tick, nullptr);
    return accepted;
}

void host_bus_deliver(const CanMsg* frames, int count, const int64_t* capture_us) {
    if (count <= 0) return;
    log_frames(frames, count, capture_us);  // first, so a plug-in that crashes on a frame leaves it logged
    ph_deliver(frames, count);
}

void host_bus_poll_once() {
    if (!g_bus) return;
    gint64 now = g_get_monotonic_time();
    gint64 elapsed_us = now - g_last_us;
    if (elapsed_us > kMaxStepUs) elapsed_us = kMaxStepUs;
    uint32_t ms = static_cast<uint32_t>(elapsed_us / 1000);
    // Keep the sub-millisecond remainder for the next poll.
    g_last_us = now - (elapsed_us % 1000);
    std::vector<CanMsg> received;
    bus_poll(g_bus, ms, &received);
    host_bus_deliver(received.data(), static_cast<int>(received.size()));
}

void host_bus_stop() {
    if (g_timer) g_source_remove(g_timer);
    g_timer = 0;
    if (g_kick) g_source_remove(g_kick);
    g_kick = 0;
    if (g_fast) g_source_remove(g_fast);
    g_fast = 0;
    bus_close(g_bus);
    g_bus = nullptr;
    frame_log_close(g_frame_log);
    g_frame_log = nullptr;
}
