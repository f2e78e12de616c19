// The seam between the host and a CAN bus back-end, chosen by --bus:
//   none                        accepts every frame, receives nothing
//   sim                         the simulated network with the --sim devices
//   socketcan:IFACE             a raw CAN socket bound to a SocketCAN interface
//   socketcand:HOST:PORT:IFACE  a socketcand server's interface, in raw mode over TCP
//   replay:FILE[:SPEED]         a candump log played into the plug-ins; sent frames go nowhere
//
//   BusHooks hooks;
//   hooks.received = [](const CanMsg* f, int n, const int64_t* t) { ... };   // batches from IO watches
//   hooks.note = [](const std::string& line) { ... };      // state and errors for the log pane
//   std::string err;
//   Bus* bus = bus_open("socketcan:can0", "", hooks, &err);  // nullptr and err on failure
//   bus_send(bus, msg);                                      // > 0 accepted
//   std::vector<CanMsg> in;
//   bus_poll(bus, 5, &in);        // 5 ms passed: frames of time-driven back-ends (sim, replay)
//   bus_next_due(bus);            // ms until bus_poll next has frames (sim, replay)
//   bus_close(bus);
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "can_msg.h"

struct Bus;

// What a back-end reports between polls, always on the thread of the GLib main loop.
struct BusHooks {
    // Received frames that arrived through an IO watch (socket back-ends), one batch a call.
    // capture_us: null, or for each frame when the bus captured it (microseconds since 1970;
    // 0 for a frame without a capture time).
    std::function<void(const CanMsg* frames, int count, const int64_t* capture_us)> received;
    // One line about the bus for the log pane: connection state, error frames, bad input.
    std::function<void(const std::string& line)> note;
};

// What a back-end counted since it was opened.
struct BusStats {
    unsigned long long error_frames = 0;   // controller error reports; never handed to plug-ins
    unsigned long long bad_input = 0;      // short reads, junk messages, bad log lines
    unsigned long long refused_sends = 0;  // sends the bus did not take
};

// What follows the kind in a --bus value.
enum class BusArg : uint8_t {
    none,     // nothing: the bare kind ("none")
    text,     // "kind:ARG" with ARG not empty ("socketcan:can0")
    devices,  // nothing; the back-end is opened with the --sim device list ("sim")
};

// Who else sees the frames of a back-end.
enum class BusReach : uint8_t {
    program,  // nobody: the frames stay in this program (simulation, none, replay)
    network,  // a real bus that other programs and devices share
};

struct BusBackend;

// The forms --bus accepts, comma-separated, for help texts; network_only: only the
// back-ends of BusReach::network.
std::string bus_kinds(bool network_only = false);
// The back-end a --bus value names (by the kind before the first ':'), or nullptr.
const BusBackend* bus_backend_of(const std::string& bus_value);
// bus_value: the --bus value (e.g. "socketcan:can0"); sim_devices: the simulated device
// list, only for the back-end that takes it ("" otherwise).
Bus* bus_open(const std::string& bus_value, const std::string& sim_devices, const BusHooks& hooks, std::string* err);
// The back-end's name ("sim", "socketcan", ...).
const char* bus_name(const Bus* bus);
// The interface name written into candump logs ("can0"; "sim", "none" or "replay" otherwise).
std::string bus_iface(const Bus* bus);
// True while the bus is up: a connection is made, simulated devices have powered on. A
// back-end with nothing to wait for is always ready.
bool bus_ready(const Bus* bus);
// > 0 when the frame was accepted for transmission.
int bus_send(Bus* bus, const CanMsg& msg);
// Lets `elapsed_ms` pass on the bus and appends the frames received meanwhile.
void bus_poll(Bus* bus, uint32_t elapsed_ms, std::vector<CanMsg>* received);
// bus_next_due: nothing for bus_poll to hand out until a frame is sent, or ever (a back-end
// whose frames arrive through IO watches).
constexpr uint32_t BUS_NOTHING_DUE = UINT32_MAX;
// Milliseconds from the bus's time (the last bus_poll) until bus_poll next has frames to hand
// out or must let time pass (0: now), or BUS_NOTHING_DUE.
uint32_t bus_next_due(Bus* bus);
void bus_close(Bus* bus);
BusStats bus_stats(const Bus* bus);
// Who else sees the bus's frames (its back-end's reach).
BusReach bus_reach(const Bus* bus);
// The connection of a real bus reached through one that can be down (socketcand): 1 up, 0
// down; -1 for a bus without such a connection.
int bus_link_state(const Bus* bus);

// One back-end: a table row of these fields and functions. `arg` is what follows "kind:",
// or the device list for BusArg::devices.
struct BusBackend {
    const char* name;
    const char* usage;
    BusArg arg_form;
    BusReach reach;
    void* (*open)(const std::string& arg, const BusHooks& hooks, std::string* err);
    int (*send)(void* state, const CanMsg& msg);
    void (*poll)(void* state, uint32_t elapsed_ms, std::vector<CanMsg>* received);
    void (*close)(void* state);
    std::string (*iface)(void* state);
    BusStats (*stats)(void* state);     // null: nothing counted
    bool (*ready)(void* state);         // null: always ready
    uint32_t (*next_due)(void* state);  // see bus_next_due; null: poll all the time (0)
};

// A Bus around a back-end state opened by other means (tests use the socket back-ends'
// seams this way).
Bus* bus_wrap(const BusBackend* backend, void* state);
extern const BusBackend BUS_NONE;
extern const BusBackend BUS_SIM;
extern const BusBackend BUS_SOCKETCAN;
extern const BusBackend BUS_SOCKETCAND;
extern const BusBackend BUS_REPLAY;
