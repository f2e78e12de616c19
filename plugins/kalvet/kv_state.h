// Kalvet's module state: the settings it keeps in the host session and the run state its
// workflows share. No widgets.
#pragma once
#include <cstdint>
#include "dd_reader.h"
#include "session_keys.h"

extern char kv_dcf_file_name[KIT_TEXT_BUF];  // last chosen DCF, UTF-8; only a preselection
extern uint8_t kv_node_sel;                  // node spin value, taken by "Device node"
extern uint8_t kv_manuf_subindex;            // sub-index of the manufacturer Store / RE-store
extern bool kv_dcf_matches;                  // the loaded DCF matches the device's identity
extern DdIdentity kv_device_identity;        // as "Device node" read it (the DCF's: dd_file_identity)

// Session keys in save order: "kalv_sdo_timeout" (the library's co_sdo_timeout_ms, 32 bits,
// 600; a value below 1 keeps the default and is reported) and "kalv_dcffile_name".
extern const SessionKey kv_session[2];

// Run state to its start values (node 1, sub-index 4, no match, no device identity); the
// settings go to their defaults with the key table.
void kv_state_reset();
// Frees the loaded DCF (qvpg_release).
void kv_state_release();
