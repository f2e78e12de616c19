// Decoding of the supplies' frames into the crate table, and the heartbeat supervision.
#include "mk_proto.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "frame_filter.h"
#include "hv_device.h"
#include "le_bytes.h"
#include "mk_state.h"
#include "co_config.h"

namespace {

// The node of an id in base+1..base+7Fh, or 0.
uint8_t node_in(uint32_t id, uint32_t base) {
    return (id > base && id <= base + 0x7F) ? static_cast<uint8_t>(id - base) : 0;
}

void new_readings(CrateNode& n) {
    if (n.refresh == CRATE_REFRESH_NONE) n.refresh = CRATE_REFRESH_NEW;
}

CrateNode* row_for(uint32_t id, uint32_t base) {
    const int row = crate_row_of(node_in(id, base));
    return row < 0 ? nullptr : &crate_nodes[row];
}

}  // namespace

void crate_on_frame(const CanMsg& m) {
    const uint32_t id = m.id;
    // Bytes beyond the frame's length are not data: read them as 0.
    uint8_t d[8] = {};
    for (uint8_t i = 0; i < m.len && i < 8; ++i) d[i] = m.data[i];
    CrateNode* n = nullptr;
    if ((n = row_for(id, HV_COB_EMCY)) != nullptr) {
        n->status = HV_EVENT_EMCY;
        n->emcy_code = le_u16(d);
        n->emcy_errreg = d[2];
    } else if ((n = row_for(id, HV_PSU_TPDO_STATE)) != nullptr) {
        if (m.len < HV_PSU_TPDO_STATE_LEN) {
            n->status = HV_EVENT_PDO_LENGTH;
        } else {
            n->hv_state = d[0];
            new_readings(*n);
        }
    } else if ((n = row_for(id, HV_PSU_TPDO_READINGS)) != nullptr) {
        if (m.len < HV_PSU_TPDO_READINGS_LEN) {
            n->status = HV_EVENT_PDO_LENGTH;
        } else {
            n->voltage_mv = le_i32(d);
            n->current_ua = le_i32(d + 4);
            new_readings(*n);
        }
    } else if ((n = row_for(id, HV_PSU_TPDO_TEMPERATURE)) != nullptr) {
        if (m.len < HV_PSU_TPDO_TEMPERATURE_LEN) {
            n->status = HV_EVENT_PDO_LENGTH;
        } else {
            n->temperature = le_i32(d);
            new_readings(*n);
        }
    } else if ((n = row_for(id, HV_COB_HEARTBEAT)) != nullptr) {
        // A frame without data carries no state; read as 0 it would pass for a boot-up.
        if (m.len == 0) return;
        n->nmt_state = d[0] & 0x7F;
        if (n->hb_time_ms != 0) n->hb_countdown = co_ticks_for_ms(n->hb_time_ms);
        co_bootup_on_frame(&m);
    } else if (!co_sdo_cobid_bad(CO_COBID_RESPONSE, static_cast<int32_t>(id))) {
        co_sdo_route(&m);
    }
}

void crate_heartbeat_countdowns() {
    for (CrateNode& n : crate_nodes) {
        // Not armed (-1) never counts down; at 0 it waits for the next heartbeat.
        if (n.hb_time_ms == 0 || n.hb_countdown <= 0) continue;
        if (--n.hb_countdown == 0) n.nmt_state = CO_STATE_LOST;
    }
}

void crate_on_frames(CanMsg* frames, int count) {
    qv_for_each_received(frames, count, [](const CanMsg& m) { crate_on_frame(m); });
}
