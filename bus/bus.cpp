// Back-end selection by --bus value and dispatch to the chosen back-end.
#include "bus.h"
#include <array>

struct Bus {
    const BusBackend* backend;
    void* state;
};

namespace {
const std::array<const BusBackend*, 5> kBackends = {&kBusSim, &kBusNone, &kBusSocketcan, &kBusSocketcand,
                                                    &kBusReplay};
}

std::string bus_kinds() {
    std::string out;
    for (const BusBackend* b : kBackends) out += (out.empty() ? "" : ", ") + std::string(b->usage);
    return out;
}

Bus* bus_open(const std::string& bus_value, const std::string& sim_devices, const BusHooks& hooks, std::string* err) {
    const size_t colon = bus_value.find(':');
    const std::string kind = bus_value.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : bus_value.substr(colon + 1);
    for (const BusBackend* b : kBackends) {
        if (kind != b->name) continue;
        const bool takes_arg = b != &kBusSim && b != &kBusNone;
        if (takes_arg ? arg.empty() : colon != std::string::npos) {
            *err = "--bus " + bus_value + ": expected " + b->usage;
            return nullptr;
        }
        if (b != &kBusSim && !sim_devices.empty()) {
            *err = "--sim needs the simulated bus (--bus sim)";
            return nullptr;
        }
        void* state = b->open(b == &kBusSim ? sim_devices : arg, hooks, err);
        if (!state) return nullptr;
        return new Bus{b, state};
    }
    *err = "unknown bus \"" + bus_value + "\" (known: " + bus_kinds() + ")";
    return nullptr;
}

const char* bus_name(const Bus* bus) { return bus ? bus->backend->name : "none"; }

std::string bus_iface(const Bus* bus) { return bus ? bus->backend->iface(bus->state) : "none"; }

int bus_send(Bus* bus, const CanMsg& msg) { return bus ? bus->backend->send(bus->state, msg) : 0; }

void bus_poll(Bus* bus, uint32_t elapsed_ms, std::vector<CanMsg>* received) {
    if (bus) bus->backend->poll(bus->state, elapsed_ms, received);
}

BusStats bus_stats(const Bus* bus) {
    return bus && bus->backend->stats ? bus->backend->stats(bus->state) : BusStats{};
}

Bus* bus_wrap(const BusBackend* backend, void* state) { return state ? new Bus{backend, state} : nullptr; }

void bus_close(Bus* bus) {
    if (!bus) return;
    bus->backend->close(bus->state);
    delete bus;
}
