// Tessaro's module state and its session key table.
#include "tess_state.h"

char tess_eds_file_name[QV_TEXT_BUF];
char tess_octet_up_name[QV_TEXT_BUF];
char tess_octet_down_name[QV_TEXT_BUF];
uint8_t tess_node_id_min = 1;
uint8_t tess_node_id_max = 127;
uint16_t tess_scan_delay_ms = 500;
int16_t tess_busy_depth = 0;
bool tess_scan_cancel = false;
bool tess_reset_before_probe = false;

// Keys are saved in this order; the defaults 1, 127 and 500 match the variables' start values.
const SessionKey tess_session[6] = {
    qv_key_text("tess_edsfile_name", tess_eds_file_name),
    qv_key_text("tess_octet_up_name", tess_octet_up_name),
    qv_key_text("tess_octet_down_name", tess_octet_down_name),
    qv_key_u8("tess_nodeidmin", &tess_node_id_min, 1),
    qv_key_u8("tess_nodeidmax", &tess_node_id_max, 127),
    qv_key_u16("tess_delay_scan", &tess_scan_delay_ms, 500),
};

void tess_state_reset() {
    // Session settings go back to their defaults first; then the run flags and the reader's scan
    // flag and octet lengths are cleared.
    qv_session_defaults(tess_session);
    tess_busy_depth = 0;
    tess_scan_cancel = false;
    scan_running = false;
    tess_reset_before_probe = false;
    octet_up_len = 0;
    octet_down_len = 0;
}
