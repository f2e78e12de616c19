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
    co_timer_id = g_timeout_add_full(TICK_PRIORITY, co_cfg.tick_ms, co_timer_cb, nullptr, nullptr);
    // A wait inside the tick body (a status hook that waits) needs further ticks to count
    // down; they arrive through the nested main loop and only decrement co_wait_ticks.
    if (GSource* src = g_main_context_find_source_by_id(nullptr, co_timer_id)) g_source_set_can_recurse(src, TRUE);
    co_tick_guard = CO_GUARD_FREE;
    return co_timer_id;
}

void co_set_status_hook(CoStatusHook hook) { status_hook = hook; }

void co_stop() {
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
    // The timeout re-arms only when this callback returns; set the next expiry now so that
    // a nested wait sees the following tick one interval later, not at once.
    GSource* src = g_main_current_source();
    if (src != nullptr && co_timer_id != 0 && g_source_get_id(src) == co_timer_id) {
        g_source_set_ready_time(src, g_source_get_time(src) + static_cast<gint64>(co_cfg.tick_ms) * 1000);
    }
    if (co_wait_ticks > 0) --co_wait_ticks;
    if (tick_body) tick_body();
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

void co_wait_usec(int32_t usec) {
    co_wait_ticks_guarded(usec / static_cast<int32_t>(co_cfg.tick_ms * 1000) + 1);
}
