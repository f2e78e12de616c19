// Tessaro's module state and its session key table.
#include "ts_state.h"
#include "dd_reader.h"
#include "dd_transfer.h"

// Global storage starts zeroed, so the three names are empty until a session restore fills them.
char ts_eds_file_name[KIT_TEXT_BUF];
char ts_octet_up_name[KIT_TEXT_BUF];
char ts_octet_down_name[KIT_TEXT_BUF];
// The start values equal the defaults given to the session keys below, so a fresh start and a
// missing key agree.
uint8_t ts_node_id_min = 1;
uint8_t ts_node_id_max = 127;
uint16_t ts_scan_delay_ms = 500;
bool ts_scan_cancel = false;
bool ts_reset_before_probe = false;

// Array order is the save order. The size must match the declaration in ts_state.h.
const SessionKey ts_session[6] = {
    kit_key_text("tess_edsfile_name", ts_eds_file_name),
    kit_key_text("tess_octet_up_name", ts_octet_up_name),
    kit_key_text("tess_octet_down_name", ts_octet_down_name),
    kit_key_u8("tess_nodeidmin", &ts_node_id_min, 1).clamped(1, 127),
    kit_key_u8("tess_nodeidmax", &ts_node_id_max, 127).clamped(1, 127),
    kit_key_u16("tess_delay_scan", &ts_scan_delay_ms, 500).clamped(100, 10000),
};

// Only run state and the loaded EDS are reset. The session settings (file names, scan range,
// delay) keep their values.
void ts_state_reset() {
    ts_scan_cancel = false;
    ts_reset_before_probe = false;
    scan_running = false;
    octet_up_len = 0;
    octet_down_len = 0;
    dd_free();
    dd_device_type_defined = false;
    dd_device_type = 0;
}

void ts_state_release() { dd_free(); }
