// Vorrin's module state and its session key table.
#include "vorrin_state.h"

// The node starts at 1, matching the default its session key gives; the channel numbers start at
// 0, meaning unused, until a session or a spin sets them.
uint8_t vorrin_selected_node = 1;
uint8_t vorrin_channel_number[VORRIN_ROWS];
int16_t vorrin_busy_depth = 0;
const char* vorrin_no_data_text = "No data";
const char* vorrin_na_text = "N/D";

// Each key ties a saved name to one variable and its default; the order of the entries is the
// order the session is saved in, the node first and then the rows 1 to 12.
const SessionKey vorrin_session[1 + VORRIN_ROWS] = {
    qv_key_u8("ps_nodesel", &vorrin_selected_node, 1),
    qv_key_u8("HVDAC_number_01", &vorrin_channel_number[0], 0),
    qv_key_u8("HVDAC_number_02", &vorrin_channel_number[1], 0),
    qv_key_u8("HVDAC_number_03", &vorrin_channel_number[2], 0),
    qv_key_u8("HVDAC_number_04", &vorrin_channel_number[3], 0),
    qv_key_u8("HVDAC_number_05", &vorrin_channel_number[4], 0),
    qv_key_u8("HVDAC_number_06", &vorrin_channel_number[5], 0),
    qv_key_u8("HVDAC_number_07", &vorrin_channel_number[6], 0),
    qv_key_u8("HVDAC_number_08", &vorrin_channel_number[7], 0),
    qv_key_u8("HVDAC_number_09", &vorrin_channel_number[8], 0),
    qv_key_u8("HVDAC_number_10", &vorrin_channel_number[9], 0),
    qv_key_u8("HVDAC_number_11", &vorrin_channel_number[10], 0),
    qv_key_u8("HVDAC_number_12", &vorrin_channel_number[11], 0),
};

// qvpg_init calls this before building the page, so the node and every channel number go back to
// their key defaults and nothing of an earlier run's busy depth stays.
void vorrin_state_reset() {
    qv_session_defaults(vorrin_session);
    vorrin_no_data_text = "No data";
    vorrin_na_text = "N/D";
    vorrin_busy_depth = 0;
}
