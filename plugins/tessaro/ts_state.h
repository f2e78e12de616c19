// Tessaro's module state: the settings it keeps in the host session (file names, scan
// range and delay) and the run state that qvpg_init resets. No widgets.
#pragma once
#include <cstdint>
#include "session_keys.h"

extern char ts_eds_file_name[KIT_TEXT_BUF];    // last EDS, UTF-8; only a preselection
extern char ts_octet_up_name[KIT_TEXT_BUF];    // file for octet-string upload
extern char ts_octet_down_name[KIT_TEXT_BUF];  // file for octet-string download
extern uint8_t ts_node_id_min;                 // scan range, 1 and 127 at start
extern uint8_t ts_node_id_max;
extern uint16_t ts_scan_delay_ms;   // 500 at start
extern bool ts_scan_cancel;         // set by "Cancel", cleared when a scan starts
extern bool ts_reset_before_probe;  // the reset toggle: reset each node before it is probed

// Session keys in save order: "tess_edsfile_name", "tess_octet_up_name",
// "tess_octet_down_name", "tess_nodeidmin" (8 bits, 1), "tess_nodeidmax" (8 bits, 127),
// "tess_delay_scan" (16 bits, 500). The scan range is kept in 1..127 on restore: an 8-bit
// node counter could never pass a maximum above 127. The delay is kept in its spin button's
// 100..10000, so the scan waits what the page shows.
extern const SessionKey ts_session[6];

// The run flags, the reader's scan flag and octet-string counts back to their start values;
// no object list, device type or node until "Load EDS".
void ts_state_reset();
// Frees the loaded EDS (qvpg_release).
void ts_state_release();
