// Vorrin's report list look: the NMT-state line, the device's node errors, network errors
// and SDO failures.
#include "vr_page.h"

namespace {

// Every other state is on light green.
constexpr StStateColour state_colours[] = {
    {0x00, "Green"},      // boot-up
    {0x04, "Yellow"},     // stopped
    {0x7F, "Green"},      // pre-operational
    {0xFF, "LightBlue"},  // heartbeat lost
    {0xFE, nullptr},      // not known: the colour stays
};

constexpr StCodeText node_errors[] = {
    {-210, "Invalid node-id selected"},
    {-211, "Invalid CANopen device"},
    {-212, "Invalid device configuration"},
    {-213, "Invalid NMT state"},
};

constexpr StCodeText sdo_causes[] = {
    {-20, "SDO abort code 0x%08X received"},
    {-12, "SDO transaction timeout"},
};

}  // namespace

const StLook vr_status_look = {
    VR_ROW_NODE, VR_ROW_ERROR,
    {"NMT state:   ", &st_english_states, st_table(state_colours), "LightGreen"},
    st_table(node_errors), st_table(sdo_causes), &st_english_wording,
    nullptr, false,
};
