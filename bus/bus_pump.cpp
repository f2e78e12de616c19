// Polls time-driven back-ends from GLib timeouts, takes the socket back-ends' batches,
// writes the frame log and hands each batch on.
#include "bus_pump.h"
#include <glib.h>

namespace {

// A long stall (a blocked main loop) is not replayed millisecond by millisecond.
constexpr gint64 kMaxStepUs = 1000 * 1000;
// After a send the bus is polled every millisecond for this long, so that answers a few
// milliseconds late are delivered when they arrive; an idle bus keeps the slower poll.
constexpr gint64 kFastPollUs = 20 * 1000;

}  // namespace

struct BusPump {
    BusHooks out;
    Bus* bus = nullptr;
    FrameLog* log = nullptr;
    std::string iface;
    guint timer = 0;
    guint kick = 0;
    guint fast = 0;
    gint64 fast_until_us = 0;
    gint64 last_us = 0;
};

namespace {

gboolean tick(gpointer data) {
    bus_pump_poll_once(static_cast<BusPump*>(data));
    return G_SOURCE_CONTINUE;
}

void log_frames(BusPump* p, const CanMsg* frames, int count, const int64_t* capture_us) {
    if (!p->log) return;
    std::string why;
    if (frame_log_write(p->log, p->iface.c_str(), frames, count, &why, capture_us) != 0 && !why.empty() &&
        p->out.note)
        p->out.note(why);
}

gboolean kick(gpointer data) {
    auto* p = static_cast<BusPump*>(data);
    p->kick = 0;
    bus_pump_poll_once(p);
    return G_SOURCE_REMOVE;
}

gboolean fast_tick(gpointer data) {
    auto* p = static_cast<BusPump*>(data);
    bus_pump_poll_once(p);
    if (g_get_monotonic_time() < p->fast_until_us) return G_SOURCE_CONTINUE;
    p->fast = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

BusPump* bus_pump_new(const BusHooks& out) {
    auto* p = new BusPump;
    p->out = out;
    return p;
}

void bus_pump_free(BusPump* pump) {
    if (!pump) return;
    bus_pump_stop(pump);
    delete pump;
}

BusHooks bus_pump_hooks(BusPump* pump) {
    BusHooks h;
    h.received = [pump](const CanMsg* frames, int count, const int64_t* capture_us) {
        bus_pump_deliver(pump, frames, count, capture_us);
    };
    h.note = pump->out.note;
    return h;
}

void bus_pump_start(BusPump* pump, Bus* bus, unsigned period_ms, FrameLog* log) {
    bus_pump_stop(pump);
    pump->bus = bus;
    pump->log = log;
    pump->iface = bus_iface(bus);
    pump->last_us = g_get_monotonic_time();
    pump->timer = g_timeout_add(period_ms, tick, pump);
}

Bus* bus_pump_bus(const BusPump* pump) { return pump->bus; }

int bus_pump_send(BusPump* pump, const CanMsg& msg) {
    const int accepted = bus_send(pump->bus, msg);
    if (!pump->bus) return accepted;
    if (accepted > 0) log_frames(pump, &msg, 1, nullptr);
    // Default priority, like the poll timer: before a plug-in's tick (priority 100).
    if (pump->kick == 0) pump->kick = g_idle_add_full(G_PRIORITY_DEFAULT, kick, pump, nullptr);
    pump->fast_until_us = g_get_monotonic_time() + kFastPollUs;
    if (pump->fast == 0) pump->fast = g_timeout_add(1, fast_tick, pump);
    return accepted;
}

void bus_pump_deliver(BusPump* pump, const CanMsg* frames, int count, const int64_t* capture_us) {
    if (count <= 0) return;
    log_frames(pump, frames, count, capture_us);  // first, so a receiver that crashes on a frame leaves it logged
    if (pump->out.received) pump->out.received(frames, count, capture_us);
}

void bus_pump_poll_once(BusPump* pump) {
    if (!pump->bus) return;
    gint64 now = g_get_monotonic_time();
    gint64 elapsed_us = now - pump->last_us;
    if (elapsed_us > kMaxStepUs) elapsed_us = kMaxStepUs;
    uint32_t ms = static_cast<uint32_t>(elapsed_us / 1000);
    // Keep the sub-millisecond remainder for the next poll.
    pump->last_us = now - (elapsed_us % 1000);
    std::vector<CanMsg> received;
    bus_poll(pump->bus, ms, &received);
    bus_pump_deliver(pump, received.data(), static_cast<int>(received.size()));
}

void bus_pump_stop(BusPump* pump) {
    if (pump->timer) g_source_remove(pump->timer);
    pump->timer = 0;
    if (pump->kick) g_source_remove(pump->kick);
    pump->kick = 0;
    if (pump->fast) g_source_remove(pump->fast);
    pump->fast = 0;
    bus_close(pump->bus);
    pump->bus = nullptr;
    frame_log_close(pump->log);
    pump->log = nullptr;
}
