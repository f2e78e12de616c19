// Test bus implementation (see co_bus.h).
#include "co_bus.h"
#include <cstdio>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include "canopen.h"
#include "test_host.h"

namespace cobus {
namespace {

// A frame held back by deliver(); due is the tick count at which tick_hook hands it to a half-tick
// timeout.
struct Later {
    CanMsg msg;
    int due;
};

int tick_count = 0;
std::vector<Logged> frames_log;
std::deque<CanMsg> ready;
std::vector<Later> later;
// Zero when no idle source is pending; schedule_ready adds at most one at a time, and
// deliver_ready clears it before delivering, so frames queued by a handler get a new source.
guint idle_id = 0;
std::function<void()> tick_action;
std::function<void(const CanMsg&)> responder;

void on_send(const CanMsg& m) {
    frames_log.push_back({'C', m, tick_count});
    if (responder) responder(m);
}

gboolean deliver_ready(gpointer) {
    idle_id = 0;
    std::deque<CanMsg> batch;
    // Swapping out the queue makes frames deliver()ed from inside co_handle_frames wait for the
    // next idle run instead of growing the batch being walked.
    batch.swap(ready);
    for (CanMsg m : batch) {
        frames_log.push_back({'S', m, tick_count});
        co_handle_frames(&m, 1);
    }
    return FALSE;
}

void schedule_ready() {
    if (idle_id == 0 && !ready.empty()) idle_id = g_idle_add_full(G_PRIORITY_DEFAULT, deliver_ready, nullptr, nullptr);
}

// Ids of the half-tick timeouts, kept so stop() can remove those that have not fired yet.
std::vector<guint> mid_tick_ids;

// Frames due at a tick arrive half a tick later, between two ticks.
gboolean deliver_mid_tick(gpointer p) {
    auto* m = static_cast<CanMsg*>(p);
    ready.push_back(*m);
    schedule_ready();
    return FALSE;
}

// Destroy notify of each timeout: deletes the heap copy whether the timeout fired or was removed.
void free_msg(gpointer p) { delete static_cast<CanMsg*>(p); }

// Installed by co_init as the library's tick hook. Example: deliver(m, 3) at tick 0 stores due 3;
// the third call moves m to a timeout of tick_ms / 2, so it lands between ticks 3 and 4.
void tick_hook() {
    ++tick_count;
    // i advances only when nothing is erased, since erase shifts the next entry into slot i.
    for (size_t i = 0; i < later.size();) {
        if (later[i].due <= tick_count) {
            mid_tick_ids.push_back(g_timeout_add_full(G_PRIORITY_DEFAULT, co_cfg.tick_ms / 2, deliver_mid_tick,
                                                      new CanMsg(later[i].msg), free_msg));
            later.erase(later.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    if (tick_action) tick_action();
}

struct GtkEnvironment : testing::Environment {
    void SetUp() override { gtk_init_check(nullptr, nullptr); }
};
const testing::Environment* const gtk_env = testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace

void start(uint8_t node_id) {
    th::reset();
    tick_count = 0;
    frames_log.clear();
    ready.clear();
    later.clear();
    tick_action = nullptr;
    co_wait_ticks = 0;
    co_hb_time_ms = 0;
    co_hb_countdown = -1;
    co_init(tick_hook);
    co_node_id = node_id;
    responder = nullptr;
    th::host().on_send = on_send;
}

void stop() {
    co_stop();
    if (idle_id != 0) g_source_remove(idle_id);
    idle_id = 0;
    for (guint id : mid_tick_ids) {
        // A timeout that already ran returned FALSE and is gone; the lookup keeps g_source_remove
        // from being called on an id that no longer exists.
        if (g_main_context_find_source_by_id(nullptr, id)) g_source_remove(id);
    }
    mid_tick_ids.clear();
    ready.clear();
    later.clear();
    tick_action = nullptr;
    responder = nullptr;
    th::host().on_send = nullptr;
    th::pump(100);
}

int ticks() { return tick_count; }

void respond(std::function<void(const CanMsg&)> r) { responder = std::move(r); }

void on_tick(std::function<void()> action) { tick_action = std::move(action); }

void deliver(const CanMsg& msg, int after_ticks) {
    if (after_ticks <= 0) {
        ready.push_back(msg);
        schedule_ready();
    } else {
        later.push_back({msg, tick_count + after_ticks});
    }
}

const std::vector<Logged>& log() { return frames_log; }

// Also stops once the library's tick no longer runs, since the blocking iteration could otherwise
// wait forever.
void run_ticks(int n) {
    const int until = tick_count + n;
    while (tick_count < until && co_tick_running()) gtk_main_iteration_do(TRUE);
}

CanMsg frame(uint32_t id, std::vector<uint8_t> bytes) { return th::frame(id, std::move(bytes)); }

}  // namespace cobus
