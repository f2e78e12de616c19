// Ostrel's tick display: each pending result is shown once and then cleared, in this order:
// new readings into their fields, row 1, row 0, row 2 of the status list (os_look.h).
//
//   co_init(calib_tick_hooks);   // runs after the library's own tick steps
#pragma once

void calib_tick_hooks();
