// A full crate of 18 simulated HV supplies, each sending TPDO1-3 every 10 ms while its output
// ramps up and down, for 60 s of bus time. Prints the frames sent and the CPU time the
// simulation takes per second of bus time (the host's sim back-end pays this).
#include <cstdio>
#include <ctime>
#include <string>
#include "sim_bus.h"
#include "sim_hv_supply.h"

namespace {

void send(SimBus& bus, uint32_t id, uint8_t cs, uint16_t index, uint8_t sub, uint32_t value) {
    sim_bus_send(bus, sim_frame(id, {cs, uint8_t(index), uint8_t(index >> 8), sub, uint8_t(value), uint8_t(value >> 8),
                                     uint8_t(value >> 16), uint8_t(value >> 24)}));
}

}  // namespace

int main() {
    constexpr uint8_t SUPPLY_COUNT = 18;
    constexpr uint32_t BUS_MS = 60000;
    SimBus bus;  // with its frame log, as in the host
    std::string err;
    for (uint8_t n = 1; n <= SUPPLY_COUNT; ++n) {
        SimPsuOptions opt = sim_psu_options(n);
        opt.pdo_period_ms = 10;
        SimDevice dev;
        if (sim_psu_make(n, opt, dev, err) != 0 || sim_bus_add_device(bus, std::move(dev), err) != 0) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
    }
    sim_bus_advance(bus, 1);
    for (uint8_t n = 1; n <= SUPPLY_COUNT; ++n) {
        send(bus, 0x600u + n, 0x2F, 0x6423, 0, 1);
        send(bus, 0x600u + n, 0x23, 0x6412, 1, 2000000);
    }
    sim_bus_send(bus, sim_frame(0x000, {0x01, 0}));
    sim_bus_advance(bus, 1);
    sim_bus_take_frames(bus);

    // The host advances the bus every few milliseconds and takes what arrived. Every 25 s
    // of bus time the crate is switched on (a 20 s ramp at 100 V/s) or off.
    size_t frames = 0;
    const std::clock_t c0 = std::clock();
    for (uint32_t t = 0; t < BUS_MS; t += 5) {
        if (t % 25000 == 0)
            for (uint8_t n = 1; n <= SUPPLY_COUNT; ++n)
                sim_bus_send(bus, sim_frame(0x200u + n, {uint8_t(t % 50000 == 0)}));
        sim_bus_advance(bus, 5);
        frames += sim_bus_take_frames(bus).size();
    }
    const double cpu_s = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const double per_bus_s = cpu_s / (BUS_MS / 1000.0);
    std::printf(
        "simulated crate of %u HV supplies, TPDO1-3 every 10 ms: %zu frames in %u s of bus time "
        "(%.0f frames/s); CPU %.3f s = %.3f ms per bus second = %.3f%% of one core\n",
        unsigned(SUPPLY_COUNT), frames, unsigned(BUS_MS / 1000), frames / (BUS_MS / 1000.0), cpu_s, per_bus_s * 1000.0,
        per_bus_s * 100.0);
    return 0;
}
