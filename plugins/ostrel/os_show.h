// Ostrel's tick hook and what it shows: each pending result once, then cleared, in this
// order: new readings into their fields, the high-voltage icon, row 1 of the status list,
// then rows 0 and 2 by the kit's status step (os_look.h). The frames handler and the
// operations have the high-voltage state followed at once.
//
//   co_init(calib_tick_hooks);   // runs after the library's own tick steps
//   os_follow_hv_state();        // a new state, or the output crossed the high-voltage level
#pragma once

void calib_tick_hooks();
// The high-voltage icon, and the control rule at once when no operation runs: after a new
// high-voltage state, or when the measured output crosses the high-voltage level.
void os_follow_hv_state();
