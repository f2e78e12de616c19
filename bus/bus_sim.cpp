// The "sim" back-end: the simulated CAN network with the devices given by --sim (any type
// of the simulation's device table, sim_devices.h).
#include "bus.h"
#include "sim_bus.h"

const BusBackend BUS_SIM = {
    "sim",
    "sim",
    BusArg::devices,
    BusReach::program,
    [](const std::string& list, const BusHooks&, std::string* err) -> void* {
        auto* bus = new SimBus;
        std::string why;
        if (sim_bus_add_devices(*bus, list, why) != 0) {
            *err = "--sim " + list + ": " + why;
            delete bus;
            return nullptr;
        }
        return bus;
    },
    [](void* s, const CanMsg& msg) {
        sim_bus_send(*static_cast<SimBus*>(s), msg);
        return 1;
    },
    [](void* s, uint32_t elapsed_ms, std::vector<CanMsg>* received) {
        auto* bus = static_cast<SimBus*>(s);
        sim_bus_advance(*bus, elapsed_ms);
        std::vector<CanMsg> in = sim_bus_take_frames(*bus);
        received->insert(received->end(), in.begin(), in.end());
    },
    [](void* s) { delete static_cast<SimBus*>(s); },
    [](void*) -> std::string { return "sim"; },
    nullptr,
    // Ready once no device is booting, i.e. after the first poll has powered them on: a
    // program that starts talking at once then finds them up.
    [](void* s) {
        for (const auto& dev : static_cast<SimBus*>(s)->devices)
            if (dev->booting) return false;
        return true;
    },
    [](void* s) -> uint32_t {
        auto* bus = static_cast<SimBus*>(s);
        const uint32_t due = sim_bus_next_due(*bus);
        return due == SIM_NEVER ? BUS_NOTHING_DUE : due - bus->now_ms;
    },
};
