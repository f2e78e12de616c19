// The simulated HV DAC at its highest rate: 1000 channels per second by ADC PDO plus the
// analogue input PDOs, for 60 s of bus time. Prints the frames sent and the CPU time the
// simulation takes per second of bus time (the host's sim back-end pays this).
#include <cstdio>
#include <ctime>
#include <string>
#include "sim_bus.h"
#include "sim_hv_dac.h"

namespace {

void sdo_write(SimBus& bus, uint8_t node, uint16_t index, uint8_t sub, uint8_t cs, uint32_t value) {
    CanMsg m = sim_frame(0x600u + node, {cs, uint8_t(index), uint8_t(index >> 8), sub, uint8_t(value),
                                         uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    sim_bus_send(bus, m);
    sim_bus_advance(bus, 1);
}

}  // namespace

int main() {
    constexpr uint8_t NODE_UNDER_TEST = 7;
    constexpr uint32_t BUS_MS = 60000;
    SimBus bus;
    bus.log_limit = 0;
    std::string err;
    SimDevice dev;
    if (sim_hv_dac_make(NODE_UNDER_TEST, SimHvDacOptions{}, dev, err) != 0 ||
        sim_bus_add_device(bus, std::move(dev), err) != 0) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    sim_bus_advance(bus, 1);
    sdo_write(bus, NODE_UNDER_TEST, 0x214F, 0, 0x2B, HV_DAC_RATE_MAX);
    sdo_write(bus, NODE_UNDER_TEST, 0x2423, 0, 0x2F, 1);
    sdo_write(bus, NODE_UNDER_TEST, 0x6423, 0, 0x2F, 1);
    sim_bus_send(bus, sim_frame(0x000, {0x01, NODE_UNDER_TEST}));
    sim_bus_advance(bus, 0);
    sim_bus_take_frames(bus);

    // The host advances the bus every few milliseconds and takes what arrived.
    size_t frames = 0;
    const std::clock_t c0 = std::clock();
    for (uint32_t t = 0; t < BUS_MS; t += 5) {
        sim_bus_advance(bus, 5);
        frames += sim_bus_take_frames(bus).size();
    }
    const double cpu_s = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const double per_bus_s = cpu_s / (BUS_MS / 1000.0);
    std::printf(
        "simulated HV DAC at %u channels/s: %zu frames in %u s of bus time (%.0f frames/s); "
        "CPU %.3f s = %.3f ms per bus second = %.3f%% of one core\n",
        unsigned(HV_DAC_RATE_MAX), frames, unsigned(BUS_MS / 1000), frames / (BUS_MS / 1000.0), cpu_s,
        per_bus_s * 1000.0, per_bus_s * 100.0);
    return 0;
}
