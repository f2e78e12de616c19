// Kalvet's module state and its session key table.
#include "kv_state.h"
#include "co_core.h"

char kv_dcf_file_name[QV_TEXT_BUF];
uint8_t kv_node_sel = 1;
uint8_t kv_manuf_subindex = 4;
int16_t kv_busy = 0;
bool kv_dcf_matches = false;

const SessionKey kv_session[2] = {
    qv_key_u32("kalv_sdo_timeout", &co_sdo_timeout_ms, 600),
    qv_key_text("kalv_dcffile_name", kv_dcf_file_name),
};

void kv_state_reset() {
    qv_session_defaults(kv_session);
    kv_node_sel = 1;
    kv_manuf_subindex = 4;
    kv_busy = 0;
    kv_dcf_matches = false;
}
