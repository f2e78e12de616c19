// CANopen library core: the shared state, start and stop, the periodic tick, the re-entry
// guards and the tick waits. Everything runs on the GLib main thread; the guards only keep
// nested main-loop iterations (inside waits) from re-entering a step.
//
// A plug-in starts the library in qvpg_init and stops it in qvpg_release:
//
//   static void my_status_hook() { st_tick_hook(); }   // step 4 of every tick
//   GtkWidget* qvpg_init() {
//       reset_my_state();
//       co_init(my_status_hook);      // library state cleared, tick running
//       ...build the page...
//   }
//   void qvpg_release() { co_stop(); }
//
// Each tick runs co_tick: (1) the SDO timeout countdown, (2) the transmit-queue flush,
// (3) the heartbeat countdown, (4) the plug-in's status hook, if one is set. A plug-in
// without status drawing passes nothing.
//
// Waiting on the bus blocks in the main loop until the tick has counted down:
//
//   co_tick_wait(6);          // ends right after the 6th tick from now
//   co_wait_usec(500000);     // guarded form: 500000 / 20000 + 1 = 26 ticks
//   co_tick_wait_until(1, answered);   // one tick, or less once answered() holds
//
// Waits may also run inside a status hook: the tick source may recurse, and a tick that
// fires while the tick body runs only counts co_wait_ticks down (the body is skipped).
// co_wait_ticks is one counter: a nested wait overwrites it, so the outer wait ends with it.
#pragma once
#include <cstdint>
#include <glib.h>
#include "co_config.h"
#include "co_result.h"
#include "co_tick_source.h"

constexpr int16_t CO_GUARD_FREE = -1;

// ---- shared state (one instance per plug-in) ----
extern guint co_timer_id;           // GLib source of the tick; 0 when not running
extern int32_t co_wait_ticks;       // wait counter, decremented by every tick while > 0
extern uint8_t co_node_id;          // selected node, 1..127 valid; written by the plug-in
extern uint8_t co_node_state;       // see co_nmt.h
extern int16_t co_net_error;        // CO_ERR_TX after a frame could not be queued or sent
extern uint32_t co_sdo_timeout_ms;  // SDO timeout, 600 after co_init
extern int16_t co_sdo_result;       // outcome of the last co_sdo_read / co_sdo_write
extern uint32_t co_sdo_abort_code;
// Error latch: the first failing co_sdo_read / co_sdo_write since co_err_result was last
// set back to 0 (by the status line or the plug-in).
extern uint16_t co_err_index;
extern uint8_t co_err_subindex;
extern int16_t co_err_result;
extern uint32_t co_err_abort_code;

// Guards: free at -1; entering succeeds when the increment gives 0.
extern int16_t co_tick_guard;
extern int16_t co_wait_guard;  // guard of co_wait_usec

inline bool co_guard_enter(int16_t& guard) {
    if (++guard == 0) return true;
    --guard;
    return false;
}
inline void co_guard_leave(int16_t& guard) { --guard; }

using CoStatusHook = void (*)();

// Clears the library state (co_wait_ticks and the heartbeat pair are kept), sets the
// status hook and starts the tick: a GLib source of priority 100 every co_cfg.tick_ms, due
// on the multiples of that interval on GLib's monotonic clock (see co_core.cpp).
// A tick still running from an earlier co_init is removed first. Returns the source id.
uint32_t co_init(CoStatusHook status_hook = nullptr);
// Replaces the status hook called in step 4 of co_tick (nullptr: none).
void co_set_status_hook(CoStatusHook status_hook);
// Removes the tick source and sets co_timer_id and co_wait_ticks to 0, so that no wait
// can outlive the tick. Safe to call twice.
void co_stop();
// True while the tick source exists.
bool co_tick_running();

// The timeout callback: decrements co_wait_ticks while > 0, then runs co_tick.
gboolean co_timer_cb(gpointer);
// One tick body; skipped entirely while a tick is already running (nested wait).
void co_tick();

// Tick wait: sets co_wait_ticks = n, blocks in the main loop until the tick has counted it
// down, then runs one non-blocking iteration. Ends right after the n-th tick; for n <= 0
// only the one iteration runs. Returns at once when no tick is running.
void co_tick_wait(int32_t n);
// The same wait, ending early as soon as `done` returns true: it is asked before the wait
// blocks and after every main-loop iteration, so an event that makes it true (a received
// frame) ends the wait at once. An early end sets co_wait_ticks to 0, as the n-th tick
// would have, and then runs the one non-blocking iteration.
void co_tick_wait_until(int32_t n, bool (*done)());
// Guarded wait of usec / (tick in us) + 1 ticks. A call nested inside another guarded
// wait returns at once; no wait for a tick count <= 0.
void co_wait_usec(int32_t usec);
// The guarded wait in ticks (used by co_wait_usec, the transmit queue and reset-and-wait).
void co_wait_ticks_guarded(int32_t n);
