// Vorrin's report list look: the NMT-state line, the device's node errors, network errors
// and SDO failures.
#include "co_nmt.h"
#include "vr_page.h"

namespace {

// Every other state is on light green.
constexpr StStateColour state_colours[] = {
    {CO_STATE_BOOTUP, "Green"},         {CO_STATE_STOPPED, "Yellow"},
    {CO_STATE_PREOPERATIONAL, "Green"}, {CO_STATE_LOST, "LightBlue"},  // heartbeat lost
    {CO_STATE_UNKNOWN, nullptr},                                       // not known: the colour stays
};

constexpr StCodeText node_errors[] = {
    {ST_NODE_NO_BOOTUP, "Invalid node-id selected"},
    {ST_NODE_WRONG_DEVICE, "Invalid CANopen device"},
    {ST_NODE_BAD_CONFIG, "Invalid device configuration"},
    {ST_NODE_NMT_STATE, "Invalid NMT state"},
};

constexpr StCodeText sdo_causes[] = {
    {CO_ERR_ABORTED, "SDO abort code 0x%08X received"},
    {CO_ERR_TIMEOUT, "SDO transaction timeout"},
};

}  // namespace

const StLook vr_status_look = {
    VR_ROW_NODE,
    VR_ROW_ERROR,
    {"NMT state:   ", &st_english_states, st_table(state_colours), "LightGreen"},
    st_table(node_errors),
    st_table(sdo_causes),
    &st_english_wording,
    nullptr,
    false,
};
