// Mirsk's tick hook: what came in is shown. In every tick, after the library's own steps:
// the rows' heartbeat countdowns, at most one pending setpoint, then for each row its new
// readings, its NMT text when the state changed and its pending status text (the view rules
// of mk_view.h), then the network status.
//
//   co_init(crate_tick_hooks);   // mk_start
#pragma once

void crate_tick_hooks();
