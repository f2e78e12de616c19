// Vorrin's module state and its session key table.
#include "vr_state.h"

uint8_t vr_selected_node = 1;
uint8_t vr_channel_number[VR_ROWS];
bool vr_device_found = false;
bool vr_reset_on_find = false;
uint8_t vr_cia401_tpdo_on = 0;
uint8_t vr_adc_tpdo_on = 0;
bool vr_adc_tpdo_unread = false;
bool vr_status_held = false;

namespace {

// One key per channel row.
constexpr const char* CHANNEL_KEYS[VR_ROWS] = {
    "HVDAC_number_01", "HVDAC_number_02", "HVDAC_number_03", "HVDAC_number_04", "HVDAC_number_05", "HVDAC_number_06",
    "HVDAC_number_07", "HVDAC_number_08", "HVDAC_number_09", "HVDAC_number_10", "HVDAC_number_11", "HVDAC_number_12",
};

// Keys fill the table in save order: index 0 is the node, and index 1 + i is row i, so row 0 is
// "HVDAC_number_01".
constexpr VrSessionKeys session_keys() {
    VrSessionKeys keys{};
    // A restored node therefore stays a real node-ID, and vr_decode_frame never sees an
    // out-of-range node.
    keys[0] = kit_key_u8("ps_nodesel", &vr_selected_node, 1).clamped(1, 127);
    for (int i = 0; i < VR_ROWS; ++i)
        keys[1 + i] = kit_key_u8(CHANNEL_KEYS[i], &vr_channel_number[i], 0).clamped(0, HV_DAC_CHANNELS);
    return keys;
}

}  // namespace

constexpr VrSessionKeys vr_session = session_keys();

// Only the run state is cleared; the node and channel numbers stay as they are.
void vr_state_reset() {
    vr_device_found = false;
    vr_reset_on_find = false;
    vr_cia401_tpdo_on = 0;
    vr_adc_tpdo_on = 0;
    vr_adc_tpdo_unread = false;
    // Lets vr_status_hook refresh again.
    vr_status_held = false;
}
