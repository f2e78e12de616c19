// Polls time-driven back-ends when they have frames due, takes the socket back-ends'
// batches, writes the frame log and hands each batch on.
#include "bus_pump.h"
#include <glib.h>
#include <algorithm>

namespace {

// A main loop that stalls past a planned poll does not have the whole stall replayed.
constexpr gint64 MAX_STEP_US = 1000 * 1000;
// After a send, frames are delivered the moment they are due, a millisecond apart at the
// least, for this long: answers a few milliseconds late reach the sender at once. Frames
// nobody waits for are gathered for a poll period.
constexpr gint64 ANSWER_WINDOW_US = 20 * 1000;

}  // namespace

struct BusPump {
    BusHooks out;
    Bus* bus = nullptr;
    FrameLog* log = nullptr;
    std::string iface;
    gint64 period_us = 5000;
    // The next poll: a one-shot source made for its time (a source whose ready time changes
    // while attached would wake the main loop for nothing each time), or an idle kick.
    guint poll = 0;
    gint64 planned_us = -1;  // when that poll was planned for (-1 none)
    guint kick = 0;
    gint64 last_us = 0;           // the bus's time on the monotonic clock
    gint64 last_poll_us = 0;      // when the last poll ran
    gint64 answers_until_us = 0;  // the answer window after the last send
    std::vector<CanMsg> held;     // received while catching up for a send; the next poll delivers them
    unsigned long long polls = 0;
};

namespace {

void log_frames(BusPump* p, const CanMsg* frames, int count, const int64_t* capture_us) {
    if (!p->log) return;
    std::string why;
    if (frame_log_write(p->log, p->iface.c_str(), frames, count, &why, capture_us) != 0 && !why.empty() && p->out.note)
        p->out.note(why);
}

gboolean poll_due(gpointer data) {
    auto* p = static_cast<BusPump*>(data);
    p->poll = 0;
    bus_pump_poll_once(p);
    return G_SOURCE_REMOVE;
}

gboolean kick_due(gpointer data) {
    auto* p = static_cast<BusPump*>(data);
    p->kick = 0;
    bus_pump_poll_once(p);
    return G_SOURCE_REMOVE;
}

gboolean dispatch(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }

GSourceFuncs POLL_FUNCS = {nullptr, nullptr, dispatch, nullptr, nullptr, nullptr};

// Default priority, like the IO watches: before a plug-in's tick (priority 100).
void plan(BusPump* p, gint64 ready_us) {
    if (p->poll && ready_us == p->planned_us) return;
    if (p->poll) g_source_remove(p->poll);
    p->poll = 0;
    p->planned_us = ready_us;
    if (ready_us < 0) return;
    GSource* s = g_source_new(&POLL_FUNCS, sizeof(GSource));
    g_source_set_ready_time(s, ready_us);
    g_source_set_callback(s, poll_due, p, nullptr);
    p->poll = g_source_attach(s, nullptr);
    g_source_unref(s);
}

// Plans the next poll: when the bus next has frames due, not sooner than a period after the
// last poll (a millisecond within the answer window); none when nothing is due.
void schedule(BusPump* p) {
    const uint32_t due = bus_next_due(p->bus);
    if (due == BUS_NOTHING_DUE) return plan(p, -1);
    const gint64 spacing = g_get_monotonic_time() < p->answers_until_us ? 1000 : p->period_us;
    plan(p, std::max(p->last_us + gint64(due) * 1000, p->last_poll_us + spacing));
}

// Lets the time since the last poll pass on the bus; what arrives goes to `into`.
void pass_time(BusPump* p, std::vector<CanMsg>* into) {
    const gint64 now = g_get_monotonic_time();
    gint64 elapsed_us = now - p->last_us;
    if (p->planned_us >= 0)
        elapsed_us = std::min(elapsed_us, std::max(p->planned_us, p->last_us) - p->last_us + MAX_STEP_US);
    // Keep the sub-millisecond remainder for the next poll.
    p->last_us = now - (elapsed_us % 1000);
    bus_poll(p->bus, static_cast<uint32_t>(elapsed_us / 1000), into);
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
    pump->period_us = gint64(std::max(period_ms, 1u)) * 1000;
    pump->last_us = pump->last_poll_us = g_get_monotonic_time();
    pump->answers_until_us = 0;
    pump->held.clear();
    schedule(pump);
}

Bus* bus_pump_bus(const BusPump* pump) { return pump->bus; }

int bus_pump_send(BusPump* pump, const CanMsg& msg) {
    if (!pump->bus) return bus_send(nullptr, msg);
    // The bus catches up with the clock first, so that the frame meets the devices at the
    // time it is sent; what arrived meanwhile waits for the next poll.
    pass_time(pump, &pump->held);
    const int accepted = bus_send(pump->bus, msg);
    if (accepted > 0) log_frames(pump, &msg, 1, nullptr);
    // An answer the bus already has (a simulated device answering at once) is delivered when
    // the main loop is next free.
    pump->answers_until_us = g_get_monotonic_time() + ANSWER_WINDOW_US;
    if (!pump->kick) pump->kick = g_idle_add_full(G_PRIORITY_DEFAULT, kick_due, pump, nullptr);
    return accepted;
}

void bus_pump_deliver(BusPump* pump, const CanMsg* frames, int count, const int64_t* capture_us) {
    if (count <= 0) return;
    log_frames(pump, frames, count, capture_us);  // first, so a receiver that crashes on a frame leaves it logged
    if (pump->out.received) pump->out.received(frames, count, capture_us);
}

void bus_pump_poll_once(BusPump* pump) {
    if (!pump->bus) return;
    ++pump->polls;
    pass_time(pump, &pump->held);
    pump->last_poll_us = g_get_monotonic_time();
    std::vector<CanMsg> received;
    received.swap(pump->held);
    // Planned before the delivery, which may send (and kick) or wait in a nested main loop.
    schedule(pump);
    bus_pump_deliver(pump, received.data(), static_cast<int>(received.size()));
}

int64_t bus_pump_next_poll_us(const BusPump* pump) { return pump->kick ? 0 : pump->poll ? pump->planned_us : -1; }

unsigned long long bus_pump_polls(const BusPump* pump) { return pump->polls; }

void bus_pump_stop(BusPump* pump) {
    plan(pump, -1);
    if (pump->kick) g_source_remove(pump->kick);
    pump->kick = 0;
    pump->held.clear();
    bus_close(pump->bus);
    pump->bus = nullptr;
    frame_log_close(pump->log);
    pump->log = nullptr;
}
