// Back-end selection by name and dispatch to the chosen back-end.
#include "bus.h"
#include <array>

// Bus pairs the matched back-end's function table with the opaque state its open returned. Each
// call hands that state back to the same table, and bus_close releases it through the back-end
// before deleting the pair.
struct Bus {
    const BusBackend* backend;
    void* state;
};

namespace {
// This order is both the order of the help text from bus_kinds and the search order of bus_open.
const std::array<const BusBackend*, 2> kBackends = {&kBusSim, &kBusNone};
}

std::string bus_kinds() {
    std::string out;
    for (const BusBackend* b : kBackends) out += (out.empty() ? "" : ", ") + std::string(b->name);
    return out;
}

Bus* bus_open(const std::string& kind, const std::string& devices, std::string* err) {
    for (const BusBackend* b : kBackends) {
        if (kind != b->name) continue;
        void* state = b->open(devices, err);
        // A failing open stops the search here: the result is null, with err as that back-end set
        // it.
        if (!state) return nullptr;
        return new Bus{b, state};
    }
    *err = "unknown bus \"" + kind + "\" (known: " + bus_kinds() + ")";
    return nullptr;
}

// A null bus behaves as "none" by name, but bus_send refuses with 0, and polling and closing do
// nothing.
const char* bus_name(const Bus* bus) { return bus ? bus->backend->name : "none"; }

int bus_send(Bus* bus, const CanMsg& msg) { return bus ? bus->backend->send(bus->state, msg) : 0; }

void bus_poll(Bus* bus, uint32_t elapsed_ms, std::vector<CanMsg>* received) {
    if (bus) bus->backend->poll(bus->state, elapsed_ms, received);
}

void bus_close(Bus* bus) {
    if (!bus) return;
    bus->backend->close(bus->state);
    delete bus;
}
