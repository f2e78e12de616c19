// Tessaro's module state: the settings it keeps in the host session (file names, scan
// range and delay) and the run flags that qvpg_init resets.
#pragma once
#include <cstdint>
#include "session_keys.h"
// The scan flag and the octet-string buffers live with the EDS reader, which reads them.
#include "dd_reader.h"
#include "dd_transfer.h"

extern char tess_eds_file_name[QV_TEXT_BUF];    // last EDS, UTF-8; only a preselection
extern char tess_octet_up_name[QV_TEXT_BUF];    // file for octet-string upload
extern char tess_octet_down_name[QV_TEXT_BUF];  // file for octet-string download
extern uint8_t tess_node_id_min;                // scan range, 1 and 127 at start
extern uint8_t tess_node_id_max;
extern uint16_t tess_scan_delay_ms;             // 500 at start
extern int16_t tess_busy_depth;
extern bool tess_scan_cancel;
extern bool tess_reset_before_probe;

// Session keys in save order: "tess_edsfile_name", "tess_octet_up_name",
// "tess_octet_down_name", "tess_nodeidmin" (8 bits, 1), "tess_nodeidmax" (8 bits, 127),
// "tess_delay_scan" (16 bits, 500).
extern const SessionKey tess_session[6];

void tess_state_reset();
