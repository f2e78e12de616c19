// Simulated CAN bus: queues the master's frames, advances the devices' time, and gathers
// what they send, with a log of every frame.
#include "sim_bus.h"

#include "sim_devices.h"

#include <algorithm>

namespace {

void log_frame(SimBus& bus, SimDirection dir, const CanMsg& msg) {
    if (bus.log_limit == 0) return;
    while (bus.log.size() >= bus.log_limit) bus.log.pop_front();
    bus.log.push_back(SimLogEntry{bus.now_ms, dir, msg});
}

// Runs every device at the current time and moves what is due into the outbox.
void settle(SimBus& bus) {
    ++bus.runs;
    std::vector<CanMsg> due;
    for (auto& dev : bus.devices) {
        sim_dev_tick(*dev, bus.now_ms);
        sim_dev_collect(*dev, bus.now_ms, due);
    }
    for (const CanMsg& m : due) {
        log_frame(bus, SIM_FROM_DEVICE, m);
        if (bus.outbox.size() >= bus.outbox_limit) {
            ++bus.outbox_dropped;
            continue;
        }
        bus.outbox.push_back(m);
    }
}

}  // namespace

int sim_bus_add_device(SimBus& bus, SimDevice dev, std::string& err) {
    if (dev.node_id < 1 || dev.node_id > 127) {
        err = "node-id " + std::to_string(dev.node_id) + " is not in 1..127";
        return -1;
    }
    if (sim_bus_device(bus, dev.node_id)) {
        err = "node-id " + std::to_string(dev.node_id) + " is already on the bus";
        return -1;
    }
    dev.now_ms = bus.now_ms;
    sim_dev_reset(dev, true);  // power-on: boots like after a reset node
    bus.devices.push_back(std::make_unique<SimDevice>(std::move(dev)));
    return 0;
}

int sim_bus_add_devices(SimBus& bus, const std::string& list, std::string& err) {
    std::vector<SimDeviceChoice> choices;
    if (sim_parse_devices(list, choices, err) != 0) return -1;
    std::vector<SimDevice> made(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        if (sim_make_device(choices[i].type, choices[i].node_id, made[i], err) != 0) return -1;
        if (sim_bus_device(bus, choices[i].node_id)) {
            err = "node-id " + std::to_string(choices[i].node_id) + " is already on the bus";
            return -1;
        }
    }
    for (SimDevice& d : made)
        if (sim_bus_add_device(bus, std::move(d), err) != 0) return -1;
    return 0;
}

SimDevice* sim_bus_device(SimBus& bus, uint8_t node_id) {
    for (auto& dev : bus.devices)
        if (dev->node_id == node_id) return dev.get();
    return nullptr;
}

int sim_bus_send(SimBus& bus, const CanMsg& msg) {
    CanMsg m = msg;
    if (m.len > 8) m.len = 8;
    m.ts = bus.now_ms;
    log_frame(bus, SIM_TO_DEVICES, m);
    bus.inbox.push_back(m);
    return 0;
}

void sim_bus_advance(SimBus& bus, uint32_t ms) {
    // Frames handed to a device may make it send, reset or change state; take the inbox
    // first so a hook that sends on the bus cannot invalidate the loop.
    std::vector<CanMsg> inbox;
    inbox.swap(bus.inbox);
    for (const CanMsg& m : inbox)
        for (auto& dev : bus.devices) sim_dev_receive(*dev, m);
    settle(bus);
    const uint32_t end = bus.now_ms + ms;
    while (bus.now_ms != end) {
        uint32_t next = end;
        for (auto& dev : bus.devices) next = std::min(next, sim_dev_next_due(*dev));
        bus.now_ms = std::max(next, bus.now_ms + 1);
        settle(bus);
    }
}

uint32_t sim_bus_next_due(SimBus& bus) {
    if (!bus.inbox.empty() || !bus.outbox.empty()) return bus.now_ms;
    uint32_t due = SIM_NEVER;
    for (auto& dev : bus.devices) due = std::min(due, sim_dev_next_due(*dev));
    return std::max(due, bus.now_ms);
}

std::vector<CanMsg> sim_bus_take_frames(SimBus& bus) {
    std::vector<CanMsg> out;
    out.swap(bus.outbox);
    return out;
}

CanMsg sim_frame(uint32_t id, std::initializer_list<uint8_t> data) {
    CanMsg m{};
    m.id = id;
    size_t n = 0;
    for (uint8_t b : data) {
        if (n < 8) m.data[n] = b;
        ++n;
    }
    m.len = static_cast<uint8_t>(std::min<size_t>(n, 8));
    return m;
}
