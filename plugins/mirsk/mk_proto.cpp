// Decoding of the supplies' frames into the crate table.
#include "mk_proto.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "frame_filter.h"
#include "hv_device.h"
#include "mk_state.h"
#include "co_config.h"

namespace {

constexpr uint32_t EMCY_BASE = 0x080;
constexpr uint32_t TPDO1_BASE = 0x180;
constexpr uint32_t TPDO2_BASE = 0x280;
constexpr uint32_t TPDO3_BASE = 0x380;
constexpr uint32_t ERROR_CONTROL_BASE = 0x700;
constexpr uint32_t SDO_ANSWER_BASE = 0x580;

// The node of an id in base+1..base+7Fh, or 0.
uint8_t node_in(uint32_t id, uint32_t base) {
    return (id > base && id <= base + 0x7F) ? static_cast<uint8_t>(id - base) : 0;
}

int32_t get_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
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
    if ((n = row_for(id, EMCY_BASE)) != nullptr) {
        n->status = HV_ST_EMCY;
        n->emcy_code = static_cast<uint16_t>(d[0] | d[1] << 8);
        n->emcy_errreg = d[2];
    } else if ((n = row_for(id, TPDO1_BASE)) != nullptr) {
        if (m.len < 1) {
            n->status = HV_ST_PDO_LEN;
        } else {
            n->hv_state = d[0];
            new_readings(*n);
        }
    } else if ((n = row_for(id, TPDO2_BASE)) != nullptr) {
        if (m.len < 8) {
            n->status = HV_ST_PDO_LEN;
        } else {
            n->voltage_mv = get_i32(d);
            n->current_ua = get_i32(d + 4);
            new_readings(*n);
        }
    } else if ((n = row_for(id, TPDO3_BASE)) != nullptr) {
        if (m.len < 4) {
            n->status = HV_ST_PDO_LEN;
        } else {
            n->temperature = get_i32(d);
            new_readings(*n);
        }
    } else if ((n = row_for(id, ERROR_CONTROL_BASE)) != nullptr) {
        // A frame without data carries no state; read as 0 it would pass for a boot-up.
        if (m.len == 0) return;
        n->nmt_state = d[0] & 0x7F;
        if (n->hb_time_ms != 0) n->hb_countdown = co_ticks_for_ms(n->hb_time_ms);
        co_bootup_on_frame(&m);
    } else if (node_in(id, SDO_ANSWER_BASE) != 0) {
        co_sdo_route(&m);
    }
}

void crate_on_frames(CanMsg* frames, int count) {
    qv_for_each_received(frames, count, [](const CanMsg& m) { crate_on_frame(m); });
}
