// Back-end selection by --bus value and dispatch to the chosen back-end. Everything that
// sets one back-end apart is in its table row.
#include "bus.h"
#include <array>

// Pairs a back-end's table row with the state its open returned; each bus_ call dispatches through
// the row's function pointers with that state.
struct Bus {
    const BusBackend* backend;
    void* state;
};

namespace {
// This order sets the order of bus_kinds and which row bus_backend_of matches first.
const std::array<const BusBackend*, 5> BACKENDS = {&BUS_SIM, &BUS_NONE, &BUS_SOCKETCAN, &BUS_SOCKETCAND, &BUS_REPLAY};
}

std::string bus_kinds(bool network_only) {
    std::string out;
    for (const BusBackend* b : BACKENDS)
        if (!network_only || b->reach == BusReach::network) out += (out.empty() ? "" : ", ") + std::string(b->usage);
    return out;
}

const BusBackend* bus_backend_of(const std::string& bus_value) {
    // The kind is the text before the first ':', or the whole value without one:
    // "socketcand:h:29536:can0" gives "socketcand". The exact compare keeps "socketcan" from
    // matching it.
    const std::string kind = bus_value.substr(0, bus_value.find(':'));
    for (const BusBackend* b : BACKENDS)
        if (kind == b->name) return b;
    return nullptr;
}

Bus* bus_open(const std::string& bus_value, const std::string& sim_devices, const BusHooks& hooks, std::string* err) {
    const BusBackend* b = bus_backend_of(bus_value);
    if (!b) {
        *err = "unknown bus \"" + bus_value + "\" (known: " + bus_kinds() + ")";
        return nullptr;
    }
    const size_t colon = bus_value.find(':');
    const std::string arg = colon == std::string::npos ? "" : bus_value.substr(colon + 1);
    // A text form needs a non-empty argument ("socketcan:" fails); the other forms refuse any
    // colon, even "sim:".
    if (b->arg_form == BusArg::text ? arg.empty() : colon != std::string::npos) {
        *err = "--bus " + bus_value + ": expected " + b->usage;
        return nullptr;
    }
    // Only the devices form takes a device list.
    if (b->arg_form != BusArg::devices && !sim_devices.empty()) {
        *err = "--sim needs the simulated bus (--bus sim)";
        return nullptr;
    }
    void* state = b->open(b->arg_form == BusArg::devices ? sim_devices : arg, hooks, err);
    if (!state) return nullptr;
    return new Bus{b, state};
}

const char* bus_name(const Bus* bus) { return bus ? bus->backend->name : "none"; }

std::string bus_iface(const Bus* bus) { return bus ? bus->backend->iface(bus->state) : "none"; }

// A null bus is never ready; a back-end without a ready function always is.
bool bus_ready(const Bus* bus) { return bus && (!bus->backend->ready || bus->backend->ready(bus->state)); }

int bus_send(Bus* bus, const CanMsg& msg) { return bus ? bus->backend->send(bus->state, msg) : 0; }

void bus_poll(Bus* bus, uint32_t elapsed_ms, std::vector<CanMsg>* received) {
    if (bus) bus->backend->poll(bus->state, elapsed_ms, received);
}

uint32_t bus_next_due(Bus* bus) {
    if (!bus) return BUS_NOTHING_DUE;
    // A null next_due means 0, so such a back-end is polled every time; a null bus has nothing
    // due.
    return bus->backend->next_due ? bus->backend->next_due(bus->state) : 0;
}

BusStats bus_stats(const Bus* bus) { return bus && bus->backend->stats ? bus->backend->stats(bus->state) : BusStats{}; }

BusReach bus_reach(const Bus* bus) { return bus ? bus->backend->reach : BusReach::program; }

int bus_link_state(const Bus* bus) {
    // -1 unless the back-end is of BusReach::network and has a ready function.
    if (!bus || bus->backend->reach != BusReach::network || !bus->backend->ready) return -1;
    return bus->backend->ready(bus->state) ? 1 : 0;
}

// A null state gives nullptr, the same as a failed bus_open.
Bus* bus_wrap(const BusBackend* backend, void* state) { return state ? new Bus{backend, state} : nullptr; }

void bus_close(Bus* bus) {
    if (!bus) return;
    // The back-end frees its state before the Bus holding the pointer is deleted.
    bus->backend->close(bus->state);
    delete bus;
}
