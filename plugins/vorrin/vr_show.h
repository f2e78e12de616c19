// Vorrin's tick hook, the status refresh: on every VR_STATUS_EVERY-th tick it shows what
// came in since the last refresh, at most once per 120 ms however fast PDOs arrive: the value
// displays when vr_values_changed says so, the pending device message in report line 1, then
// the kit's status step (node line 0, error line 2).
//
//   vr_show_reset();            // vr_start: the next refresh comes VR_STATUS_EVERY ticks on
//   co_init(vr_status_hook);    // step 4 of every library tick
#pragma once

// Ticks from one status refresh to the next (120 ms).
constexpr int VR_STATUS_EVERY = 6;

void vr_show_reset();
// Does nothing while vr_status_held.
void vr_status_hook();
