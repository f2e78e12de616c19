// Simulated CAN bus: the master hands frames in, simulated devices answer later, and the
// master collects the answers. Nothing is ever answered inside sim_bus_send; time moves only
// through sim_bus_advance, so tests are deterministic and the host can drive the bus from a
// timer and pass the collected frames to its plug-ins in batches. sim_bus_next_due tells
// that timer when the devices next send (or must run), so an idle network costs nothing.
//
// Usage:
//   SimBus bus;
//   std::string err;
//   sim_bus_add_devices(bus, "generic:5,generic:6", err);   // or sim_bus_add_device
//   sim_bus_send(bus, msg);            // from the master; only queued
//   sim_bus_advance(bus, 20);          // devices process, answer, send heartbeats
//   for (const CanMsg &m : sim_bus_take_frames(bus)) { ... }
//   sim_bus_next_due(bus)              // bus time of the next frame or device event
//   bus.log                            // every frame both ways, with time and direction
#pragma once
#include "can_msg.h"
#include "sim_device.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

enum SimDirection : uint8_t {
    SIM_TO_DEVICES,   // sent by the master
    SIM_FROM_DEVICE,  // sent by a simulated device
};

struct SimLogEntry {
    uint32_t time_ms;
    SimDirection dir;
    CanMsg msg;
};

struct SimBus {
    uint32_t now_ms = 0;
    std::vector<std::unique_ptr<SimDevice>> devices;  // pointers stay valid while on the bus
    std::vector<CanMsg> inbox;                        // from the master, not yet seen by devices
    std::vector<CanMsg> outbox;                       // from devices, not yet taken
    std::deque<SimLogEntry> log;
    size_t log_limit = 10000;     // oldest log entries go first beyond this
    size_t outbox_limit = 65536;  // frames beyond this are dropped and counted
    size_t outbox_dropped = 0;
    unsigned long long runs = 0;  // moments at which the devices ran (tests count them)
};

// Adds a device (its node-id must be 1..127 and not in use). Returns 0 or -1 with err set.
int sim_bus_add_device(SimBus& bus, SimDevice dev, std::string& err);
// Parses a device list (sim_devices.h syntax) and adds every device; all or nothing.
int sim_bus_add_devices(SimBus& bus, const std::string& list, std::string& err);
SimDevice* sim_bus_device(SimBus& bus, uint8_t node_id);

// Takes a frame from the master. It is logged and queued; devices see it at the next
// sim_bus_advance. Always returns 0 (a bus without devices still accepts frames).
int sim_bus_send(SimBus& bus, const CanMsg& msg);

// Delivers the queued frames to the devices at the current time, then moves time forward
// ms milliseconds. The devices run at every millisecond at which one of them has something
// to do (sim_dev_next_due) and at the end, and the outcome is that of running them every
// millisecond. Frames go to the outbox at the millisecond they fall due.
// sim_bus_advance(bus, 0) delivers and releases what is due now without moving time.
// Devices that send periodically are simulated frame by frame, so a caller driven by a
// wall clock should cap the elapsed time (after a suspend, say).
void sim_bus_advance(SimBus& bus, uint32_t ms);

// The bus time at which the next frame may leave a device or a device must run: now_ms
// while frames wait in the inbox or outbox, SIM_NEVER when every device waits for the
// master. Between now_ms and that time nothing reaches the outbox.
uint32_t sim_bus_next_due(SimBus& bus);

// Returns and clears the frames the devices have sent.
std::vector<CanMsg> sim_bus_take_frames(SimBus& bus);

// Builds a frame (len clamped to 8; data beyond len is 0).
CanMsg sim_frame(uint32_t id, std::initializer_list<uint8_t> data);
