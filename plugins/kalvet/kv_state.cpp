// Kalvet's module state and its session key table.
#include "kv_state.h"
#include "co_core.h"

char kv_dcf_file_name[KIT_TEXT_BUF];
uint8_t kv_node_sel = 1;
uint8_t kv_manuf_subindex = 4;
bool kv_dcf_matches = false;
DdIdentity kv_device_identity{};

// A timeout of zero (also what a non-numeric text gives) would fail every transfer at once,
// a negative one would become a wait of weeks: such a value keeps the default.
const SessionKey kv_session[2] = {
    kit_key_u32("kalv_sdo_timeout", &co_sdo_timeout_ms, 600)
        .or_default(1, INT32_MAX, "Kalvet: session value of kalv_sdo_timeout is not a timeout; 600 ms used"),
    kit_key_text("kalv_dcffile_name", kv_dcf_file_name),
};

void kv_state_reset() {
    kv_node_sel = 1;
    kv_manuf_subindex = 4;
    kv_dcf_matches = false;
    kv_device_identity = DdIdentity{};
}

void kv_state_release() { dd_free(); }
