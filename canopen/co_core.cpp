// Library state, start and stop, the tick and the tick waits.
#include "co_core.h"
#include <glib.h>
#include "co_nmt.h"
#include "co_sdo.h"
#include "co_txqueue.h"

guint co_timer_id = 0;
int32_t co_wait_ticks = 0;
uint8_t co_node_id = 0;
uint8_t co_node_state = CO_STATE_UNKNOWN;
int16_t co_net_error = 0;
uint32_t co_sdo_timeout_ms = 600;
int16_t co_sdo_result = 0;
uint32_t co_sdo_abort_code = 0;
uint16_t co_err_index = 0;
uint8_t co_err_subindex = 0;
int16_t co_err_result = 0;
uint32_t co_err_abort_code = 0;
int16_t co_tick_guard = CO_GUARD_FREE;
int16_t co_wait_guard = CO_GUARD_FREE;

namespace {
// Keeps every tick from running while co_init resets the state.
constexpr int16_t TICK_GUARD_STARTING = -1024;
constexpr gint TICK_PRIORITY = 100;  // G_PRIORITY_HIGH_IDLE

using TickBody = void (*)();
TickBody tick_body = nullptr;
CoStatusHook status_hook = nullptr;
// The tick: a source of priority 100 that falls due on the multiples of its interval on
// GLib's monotonic clock. Every plug-in's tick is on the same grid (a 20 ms tick on every
// other point of a 10 ms one), so the ticks of all loaded plug-ins wake the main loop
// together, once, rather than each on its own: a plain GLib timeout counts its next expiry
// from the moment it ran, so timeouts of different plug-ins drift apart. A tick that runs
// late is not repeated; the next falls on the next grid point, as with a GLib timeout.
struct TickSource {
    GSource source;
    gint64 interval_us;
};

gint64 next_grid_point(gint64 interval_us) { return (g_get_monotonic_time() / interval_us + 1) * interval_us; }

gboolean tick_dispatch(GSource* source, GSourceFunc callback, gpointer data) {
    const gboolean again = callback != nullptr && callback(data);
    if (again) g_source_set_ready_time(source, next_grid_point(reinterpret_cast<TickSource*>(source)->interval_us));
    return again;
}

GSourceFuncs tick_funcs = {nullptr, nullptr, tick_dispatch, nullptr, nullptr, nullptr};

// A tick source calling co_timer_cb, due at the next grid point, not yet attached. The name
// (or none) comes before the callback, so a test host that wraps the tick's callback sees it.
GSource* tick_source_new(const char* name) {
    GSource* source = g_source_new(&tick_funcs, sizeof(TickSource));
    if (name) g_source_set_name(source, name);
    const gint64 interval_us = static_cast<gint64>(co_cfg.tick_ms) * 1000;
    reinterpret_cast<TickSource*>(source)->interval_us = interval_us;
    g_source_set_priority(source, TICK_PRIORITY);
    g_source_set_callback(source, co_timer_cb, nullptr, nullptr);
    g_source_set_ready_time(source, next_grid_point(interval_us));
    return source;
}

guint tick_add() {
    GSource* source = tick_source_new(CO_TICK_SOURCE_NAME);
    const guint id = g_source_attach(source, nullptr);
    g_source_unref(source);  // the main context holds it until it is removed
    return id;
}

// A wait inside the tick body needs further ticks to count down while the tick's own
// source is still in its call: a stand-in tick source gives them, on the same grid, for as
// long as the body runs. (Letting the tick's source recurse instead makes GLib wake the
// main loop once more after every tick.)
GSource* tick_in_call = nullptr;  // the tick's source while its body runs
GSource* stand_in = nullptr;

void begin_stand_in() {
    stand_in = tick_source_new(nullptr);
    g_source_attach(stand_in, nullptr);
}

void end_stand_in() {
    if (!stand_in) return;
    g_source_destroy(stand_in);
    g_source_unref(stand_in);
    stand_in = nullptr;
}
}  // namespace

uint32_t co_init(CoStatusHook hook) {
    co_tick_guard = TICK_GUARD_STARTING;
    // A tick left running by an earlier co_init would tick twice as often.
    if (co_tick_running()) g_source_remove(co_timer_id);
    co_timer_id = 0;
    co_node_id = 0;
    co_net_error = 0;
    co_sdo_timeout_ms = 600;
    co_sdo_result = 0;
    co_sdo_abort_code = 0;
    co_err_index = 0;
    co_err_subindex = 0;
    co_err_result = 0;
    co_err_abort_code = 0;
    co_wait_guard = CO_GUARD_FREE;
    co_tx_reset();
    co_nmt_reset();
    co_sdo_reset();
    tick_body = co_tick;
    status_hook = hook;
    co_timer_id = tick_add();
    co_tick_guard = CO_GUARD_FREE;
    return co_timer_id;
}

void co_set_status_hook(CoStatusHook hook) { status_hook = hook; }

void co_stop() {
    end_stand_in();
    // The plug-in may have removed the source itself; removing it twice is an error.
    if (co_tick_running()) g_source_remove(co_timer_id);
    co_timer_id = 0;
    co_wait_ticks = 0;
}

bool co_tick_running() {
    // The id alone is not enough: a plug-in may have removed the source itself.
    return co_timer_id != 0 && g_main_context_find_source_by_id(nullptr, co_timer_id) != nullptr;
}

gboolean co_timer_cb(gpointer) {
    // Called by the tick's source, or by the stand-in during a wait in the tick body.
    GSource* src = g_main_current_source();
    const bool own = src != nullptr && co_timer_id != 0 && g_source_get_id(src) == co_timer_id;
    if (own) tick_in_call = src;
    if (co_wait_ticks > 0) --co_wait_ticks;
    if (tick_body) tick_body();
    if (own) {
        end_stand_in();
        tick_in_call = nullptr;
    }
    return TRUE;
}

void co_tick() {
    if (!co_guard_enter(co_tick_guard)) return;
    co_sdo_tick();
    co_tx_flush();
    co_hb_tick();
    if (status_hook) status_hook();
    co_guard_leave(co_tick_guard);
}

void co_tick_wait(int32_t n) { co_tick_wait_until(n, nullptr); }

void co_tick_wait_until(int32_t n, bool (*done)()) {
    if (tick_in_call && !stand_in) begin_stand_in();
    co_wait_ticks = n;
    // Block between ticks: the tick timeout, or any other event such as a received frame,
    // wakes the loop. Without a tick nothing would ever count the wait down, so it ends
    // instead of hanging.
    while (co_wait_ticks > 0) {
        if ((done != nullptr && done()) || !co_tick_running()) {
            co_wait_ticks = 0;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_main_context_iteration(nullptr, FALSE);
}

void co_wait_ticks_guarded(int32_t n) {
    if (n <= 0) return;
    if (!co_guard_enter(co_wait_guard)) return;
    co_tick_wait(n);
    co_guard_leave(co_wait_guard);
}

void co_wait_usec(int32_t usec) { co_wait_ticks_guarded(usec / static_cast<int32_t>(co_cfg.tick_ms * 1000) + 1); }
