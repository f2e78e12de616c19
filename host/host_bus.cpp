// Polls the bus back-end from a GLib timeout on the GTK thread and hands each poll's
// frames to the plug-ins in one batch.
#include "host_bus.h"
#include <glib.h>
#include "plugin_host.h"

namespace {

// A long stall (a blocked main loop) is not replayed millisecond by millisecond.
constexpr gint64 kMaxStepUs = 1000 * 1000;

Bus* g_bus = nullptr;
guint g_timer = 0;
gint64 g_last_us = 0;

gboolean tick(gpointer) {
    host_bus_poll_once();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void host_bus_start(Bus* bus, unsigned period_ms) {
    host_bus_stop();
    g_bus = bus;
    g_last_us = g_get_monotonic_time();
    g_timer = g_timeout_add(period_ms, tick, nullptr);
}

Bus* host_bus() { return g_bus; }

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
    if (!received.empty()) ph_deliver(received.data(), static_cast<int>(received.size()));
}

void host_bus_stop() {
    if (g_timer) g_source_remove(g_timer);
    g_timer = 0;
    bus_close(g_bus);
    g_bus = nullptr;
}
