// Simulated CiA 301 slave: frame routing, NMT state machine, boot-up, heartbeat and the
// device's transmit queue.
#include "sim_device.h"

#include "le_bytes.h"

#include <algorithm>

namespace {

// Heartbeat period in ms: 0x1017, or for a dictionary without it the period after boot-up.
uint32_t heartbeat_period(const SimDevice& dev) {
    // Without 0x1017 the fixed boot_heartbeat_ms is the period; with it, the object's current
    // value rules, which sim_dev_reset may have set from boot_heartbeat_ms.
    if (sim_od_find(dev.od, 0x1017, 0) == nullptr) return dev.boot_heartbeat_ms;
    return static_cast<uint32_t>(sim_od_get_uint(dev.od, 0x1017, 0));
}

void boot_up(SimDevice& dev) {
    dev.booting = false;
    // The state changes before the frame is queued, since sim_dev_emit drops every frame while the
    // device is initialising.
    dev.nmt = SIM_NMT_PRE_OPERATIONAL;
    CanMsg m{};
    m.id = 0x700u + dev.node_id;
    m.len = 1;
    m.data[0] = 0x00;
    sim_dev_emit(dev, m);
    // Example: a boot-up at 250 ms with a 100 ms period gives heartbeats at 350, 450 and on.
    dev.hb_next_ms = dev.now_ms + heartbeat_period(dev);
}

void heartbeat(SimDevice& dev) {
    const uint32_t hb = heartbeat_period(dev);
    // A period of 0 sends nothing. The next time counts from the actual tick, so a late tick
    // shifts all later heartbeats.
    if (hb == 0 || dev.now_ms < dev.hb_next_ms) return;
    CanMsg m{};
    m.id = 0x700u + dev.node_id;
    m.len = 1;
    m.data[0] = dev.nmt;
    sim_dev_emit(dev, m);
    dev.hb_next_ms = dev.now_ms + hb;
}

void nmt_command(SimDevice& dev, uint8_t cs) {
    switch (cs) {
    case SIM_NMT_RESET_NODE:
        sim_dev_reset(dev, true);
        return;
    case SIM_NMT_RESET_COMM:
        sim_dev_reset(dev, false);
        return;
    default:
        break;
    }
    // Resets work in every state; the other commands work only after the boot-up frame.
    if (dev.nmt == SIM_NMT_INITIALISING) return;
    switch (cs) {
    case SIM_NMT_START:
        dev.nmt = SIM_NMT_OPERATIONAL;
        break;
    case SIM_NMT_STOP:
        dev.nmt = SIM_NMT_STOPPED;
        dev.sdo = SimSdoServer{};  // a stopped node has no SDO: a running transfer just ends
        break;
    case SIM_NMT_ENTER_PREOP:
        dev.nmt = SIM_NMT_PRE_OPERATIONAL;
        break;
    default:
        break;  // unknown command specifiers are ignored
    }
}

}  // namespace

int sim_dev_init(SimDevice& dev, uint8_t node_id, const SimOd& od, std::string& err) {
    if (node_id < 1 || node_id > 127) {
        err = "node-id " + std::to_string(node_id) + " is not in 1..127";
        return -1;
    }
    dev.node_id = node_id;
    dev.od = od;
    dev.nmt = SIM_NMT_INITIALISING;
    dev.booting = false;
    dev.sdo = SimSdoServer{};
    dev.out.clear();
    return 0;
}

int sim_dev_make(SimDevice& dev, uint8_t node_id, const std::vector<SimOdEntry>& entries, std::string& err) {
    SimOd od;
    if (sim_od_build(entries, od, err) != 0) return -1;
    return sim_dev_init(dev, node_id, od, err);
}

void sim_dev_reset(SimDevice& dev, bool node) {
    for (SimOdEntry& e : dev.od.entries)
        if (node || (e.index >= 0x1000 && e.index <= 0x1FFF)) e.cur = e.stored;
    // This is applied after the stored values are loaded, so it wins over a stored 0x1017.
    if (dev.boot_heartbeat_ms != 0 && sim_od_find(dev.od, 0x1017, 0) != nullptr)
        sim_od_set_uint(dev.od, 0x1017, 0, dev.boot_heartbeat_ms);
    dev.sdo = SimSdoServer{};
    dev.out.clear();
    dev.nmt = SIM_NMT_INITIALISING;
    // The hook runs while the device is initialising, so any frame it emits here is dropped.
    if (dev.hooks.on_reset) dev.hooks.on_reset(dev, node);
    dev.booting = !dev.faults.never_boot;
    dev.boot_due_ms = dev.now_ms + dev.boot_ms;
    // on_tick next runs at the boot-up, for that millisecond only.
    dev.tick_ms = dev.boot_ms > 0 ? dev.boot_due_ms - 1 : dev.now_ms;
}

void sim_dev_receive(SimDevice& dev, const CanMsg& in) {
    if (in.flags & (CAN_FLAG_REMOTE | CAN_FLAG_EXTENDED)) return;
    if (in.id > 0x7FF) return;
    CanMsg msg = in;
    // Clamping to 8 and zeroing the rest lets handlers read all eight bytes.
    msg.len = std::min<uint8_t>(msg.len, 8);
    std::fill(msg.data + msg.len, msg.data + 8, 0);

    if (msg.id == 0x000) {
        // NMT is handled before the initialising check. A byte 1 of 0 addresses every node, and a
        // frame under two bytes is ignored.
        if (msg.len >= 2 && (msg.data[1] == 0 || msg.data[1] == dev.node_id)) nmt_command(dev, msg.data[0]);
        return;
    }
    if (dev.nmt == SIM_NMT_INITIALISING) return;
    // SDO requests never reach on_frame; a stopped device drops them unanswered.
    if (msg.id == 0x600u + dev.node_id) {
        if (dev.nmt == SIM_NMT_PRE_OPERATIONAL || dev.nmt == SIM_NMT_OPERATIONAL) sim_sdo_server_receive(dev, msg);
        return;
    }
    if (dev.hooks.on_frame) dev.hooks.on_frame(dev, msg);
}

void sim_dev_tick(SimDevice& dev, uint32_t now_ms) {
    dev.now_ms = now_ms;
    // Boot-up comes first, so the heartbeat, SDO timeout and on_tick of this same call already see
    // pre-operational.
    if (dev.booting && now_ms >= dev.boot_due_ms) boot_up(dev);
    if (dev.nmt == SIM_NMT_INITIALISING) return;
    heartbeat(dev);
    sim_sdo_server_tick(dev);
    // Equal now_ms and tick_ms means on_tick already ran for this millisecond.
    if (!dev.hooks.on_tick || now_ms == dev.tick_ms) return;
    dev.hooks.on_tick(dev, now_ms);
    // A reset inside the hook has set the time from which the device runs again.
    if (dev.nmt != SIM_NMT_INITIALISING) dev.tick_ms = now_ms;
}

uint32_t sim_dev_next_due(SimDevice& dev) {
    uint32_t due = SIM_NEVER;
    // Queued frames and a pending boot-up count even while the device is initialising.
    for (const SimPending& p : dev.out) due = std::min(due, p.due_ms);
    if (dev.booting) due = std::min(due, dev.boot_due_ms);
    if (dev.nmt == SIM_NMT_INITIALISING) return due;
    if (heartbeat_period(dev) != 0) due = std::min(due, dev.hb_next_ms);
    if (dev.sdo.phase != SimSdoServer::IDLE && dev.sdo_timeout_ms != 0)
        due = std::min(due, dev.sdo.last_ms + dev.sdo_timeout_ms);
    // Without next_tick, on_tick is due the millisecond after tick_ms, so the bus steps every
    // millisecond.
    if (dev.hooks.on_tick) due = std::min(due, dev.hooks.next_tick ? dev.hooks.next_tick(dev) : dev.tick_ms + 1);
    return due;
}

void sim_dev_emit(SimDevice& dev, const CanMsg& msg, uint32_t delay_ms) {
    if (dev.faults.silent || dev.nmt == SIM_NMT_INITIALISING) return;
    CanMsg m = msg;
    m.len = std::min<uint8_t>(m.len, 8);
    dev.out.push_back(SimPending{dev.now_ms + delay_ms, m});
}

void sim_dev_emcy(SimDevice& dev, uint16_t code, uint8_t error_register, const uint8_t (&manufacturer)[5]) {
    if (dev.nmt != SIM_NMT_PRE_OPERATIONAL && dev.nmt != SIM_NMT_OPERATIONAL) return;
    // 0x1001 takes the error register even when a silent device then drops the frame.
    sim_od_set_uint(dev.od, 0x1001, 0, error_register);
    CanMsg m{};
    m.id = 0x080u + dev.node_id;
    m.len = 8;
    // Little-endian: code 0x8130 puts 0x30 in byte 0 and 0x81 in byte 1.
    le_put_u16(m.data, code);
    m.data[2] = error_register;
    std::copy(manufacturer, manufacturer + 5, m.data + 3);
    sim_dev_emit(dev, m);
}

void sim_dev_pdo(SimDevice& dev, uint32_t cob_id, const uint8_t* data, uint8_t len) {
    if (dev.nmt != SIM_NMT_OPERATIONAL) return;
    CanMsg m{};
    m.id = cob_id;
    m.len = std::min<uint8_t>(len, 8);
    // With null data the frame keeps the zeroed bytes of m{}.
    if (data) std::copy(data, data + m.len, m.data);
    sim_dev_emit(dev, m);
}

void sim_dev_collect(SimDevice& dev, uint32_t now_ms, std::vector<CanMsg>& out) {
    if (dev.out.empty()) return;
    std::vector<SimPending> due;
    // Frames not yet due move to the front in their order, and due ones move to the back. Example:
    // due times 5, 3, 9 at now 6 send the 3, then the 5, and keep the 9.
    auto it =
        std::stable_partition(dev.out.begin(), dev.out.end(), [&](const SimPending& p) { return p.due_ms > now_ms; });
    due.assign(it, dev.out.end());
    dev.out.erase(it, dev.out.end());
    std::stable_sort(due.begin(), due.end(),
                     [](const SimPending& a, const SimPending& b) { return a.due_ms < b.due_ms; });
    for (SimPending& p : due) {
        // Each frame is stamped with the collection time, not its own due time.
        p.msg.ts = now_ms;
        out.push_back(p.msg);
    }
}
