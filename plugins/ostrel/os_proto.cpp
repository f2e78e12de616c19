// Ostrel's frames handler.
#include "os_proto.h"
#include <cstring>
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "hv_device.h"
#include "le_bytes.h"
#include "os_page.h"
#include "os_show.h"
#include "os_state.h"

namespace {

// A boot-up of the connected node confirms its node-ID for the next start; one of the
// node-ID it was told to use next means it restarted under that ID, and Ostrel follows it
// there (a connect waiting for it then awaits it under the new ID).
void follow_bootup(uint8_t node) {
    if (node == co_node_id) {
        os.expected_node_id = node;
    } else if (node == os.expected_node_id) {
        co_node_id = node;
        if (os.bootup_wait) co_bootup_arm(node);
    } else {
        return;
    }
    os_page_show_connect_node(co_node_id);
}

void on_tpdo1(const CanMsg& m) {
    if (m.len < HV_PSU_TPDO_STATE_LEN) {
        os.status = HV_EVENT_PDO_LENGTH;
        return;
    }
    os.hv_state = m.data[0];
    os_follow_hv_state();
}

void on_tpdo2(const CanMsg& m) {
    if (m.len < HV_PSU_TPDO_READINGS_LEN) {
        os.status = HV_EVENT_PDO_LENGTH;
        return;
    }
    const bool was_present = os_hv_present();
    const bool was_off = os_hv_off();
    os.voltage_mv = le_i32(m.data);
    os.current_ua = le_i32(m.data + 4);
    os.voltage_known = os.current_known = true;
    if (os.refresh == OS_REFRESH_NONE) os.refresh = OS_REFRESH_NEW;
    // An output that crosses the high-voltage level, ramping down after "off" or up, changes
    // the icon and which buttons may be used, as a new high-voltage state does.
    if (os_hv_present() != was_present || os_hv_off() != was_off) os_follow_hv_state();
}

void on_emcy(const CanMsg& m) {
    uint8_t d[8] = {};
    std::memcpy(d, m.data, m.len);
    os.emcy_code = le_u16(d);
    os.emcy_errreg = d[2];
    os.status = HV_EVENT_EMCY;
}

}  // namespace

void calib_on_frame(const CanMsg& m) {
    const uint32_t id = m.id;
    if (id > HV_COB_HEARTBEAT && id <= HV_COB_HEARTBEAT + 0x7F) {
        // Without a data byte there is no state: such a frame is no boot-up.
        if (m.len == 0) return;
        if (m.data[0] == CO_STATE_BOOTUP) follow_bootup(static_cast<uint8_t>(id & 0x7F));
        co_on_frame(&m);  // node state of co_node_id, boot-up latch
        return;
    }
    if (!co_sdo_cobid_bad(CO_COBID_RESPONSE, static_cast<int32_t>(id))) {
        co_on_frame(&m);  // SDO answer of co_node_id
        return;
    }
    if ((id & 0x7F) != co_node_id || co_node_id == 0) return;
    switch (id & 0x780) {
    case HV_COB_EMCY:
        on_emcy(m);
        break;
    case HV_PSU_TPDO_STATE:
        on_tpdo1(m);
        break;
    case HV_PSU_TPDO_READINGS:
        on_tpdo2(m);
        break;
    default:
        break;
    }
}
