// Time on the simulated bus: devices run only when they have something to do, and a long
// advance sends exactly what advancing millisecond by millisecond sends.
#include "sim_hv_dac.h"
#include "sim_hv_supply.h"
#include "sim_script.h"

#include <functional>
#include <tuple>

namespace {

// One frame of the bus log: when, which way, what.
using Logged = std::tuple<uint32_t, int, std::string>;

// Turns each log entry into one tuple, so that time, direction and frame text compare at once.
std::vector<Logged> logged(const SimBus& bus) {
    std::vector<Logged> out;
    for (const SimLogEntry& e : bus.log) out.emplace_back(e.time_ms, e.dir, frame_text(e.msg));
    return out;
}

void add(SimBus& bus, SimDevice dev) {
    std::string err;
    ASSERT_EQ(sim_bus_add_device(bus, std::move(dev), err), 0) << err;
}

// Two supplies (one that trips, one whose TPDOs stay off), two DACs (one with a scheduled
// emergency, one whose watchdog reboots it) and a generic device.
void build(SimBus& bus) {
    bus.log_limit = 1000000;
    std::string err;
    SimDevice d;
    SimPsuOptions trips = sim_psu_options(1);
    trips.load_ohm = 1000000;
    ASSERT_EQ(sim_psu_make(1, trips, d, err), 0) << err;
    add(bus, std::move(d));
    ASSERT_EQ(sim_psu_make_default(2, d, err), 0) << err;
    add(bus, std::move(d));
    SimHvDacOptions dac;
    dac.emergencies = {{700, 0x8181, 0x11}};
    ASSERT_EQ(sim_hv_dac_make(3, dac, d, err), 0) << err;
    add(bus, std::move(d));
    SimHvDacOptions watched;
    watched.watchdog_reboot_ms = 1500;
    ASSERT_EQ(sim_hv_dac_make(4, watched, d, err), 0) << err;
    add(bus, std::move(d));
    ASSERT_EQ(sim_make_device("generic", 6, d, err), 0) << err;
    add(bus, std::move(d));
}

// An expedited download of `size` bytes (1, 2 or 4).
CanMsg sdo_write(uint8_t node, uint16_t index, uint8_t sub, uint32_t value, int size) {
    // Sizes 1 and 2 choose 0x2F and 0x2B; any other size sends the 4-byte 0x23. All four value
    // bytes are always filled little-endian.
    const uint8_t cs = size == 1 ? 0x2F : size == 2 ? 0x2B : 0x23;
    // 0x600 + node is the client-to-server SDO identifier of that node.
    return sim_frame(0x600u + node, {cs, uint8_t(index), uint8_t(index >> 8), sub, uint8_t(value), uint8_t(value >> 8),
                                     uint8_t(value >> 16), uint8_t(value >> 24)});
}

CanMsg sdo_read(uint8_t node, uint16_t index, uint8_t sub) {
    return sim_frame(0x600u + node, {0x40, uint8_t(index), uint8_t(index >> 8), sub, 0, 0, 0, 0});
}

// One script step: an absolute bus time and what to do on the bus at that time.
struct Action {
    uint32_t at_ms;
    std::function<void(SimBus&)> act;
};

void send(SimBus& bus, const CanMsg& m) { sim_bus_send(bus, m); }

// Twelve seconds with ramps, a trip, PDOs switched on and off, rate and option changes,
// NMT changes, a heartbeat, an abandoned segmented upload and late answers.
const std::vector<Action>& script() {
    // Built once. The entries are in ascending at_ms order, which run() relies on, because it only
    // advances time.
    static const std::vector<Action> s = {
        {10,
         [](SimBus& b) {
             // An NMT frame on identifier 0 with command 0x01 and node 0 starts all nodes.
             send(b, sim_frame(0x000, {0x01, 0x00}));
         }},
        {20,
         [](SimBus& b) {
             send(b, sdo_write(1, 0x6423, 0, 1, 1));
             send(b, sdo_write(1, 0x6412, 1, 1500000, 4));
             // Node 1's first RPDO, identifier 0x200 + 1.
             send(b, sim_frame(0x201, {0x01}));
             send(b, sdo_write(2, 0x6412, 1, 300000, 4));
             send(b, sim_frame(0x202, {0x01}));
             send(b, sdo_write(3, 0x2423, 0, 1, 1));
             // Gives the generic device 6 a 250 ms heartbeat.
             send(b, sdo_write(6, 0x1017, 0, 250, 2));
         }},
        {50,
         [](SimBus& b) {
             // Starts an upload of 0x1008 from node 6 and never asks for its segments. This is the
             // abandoned upload that runs into the SDO timeout.
             send(b, sim_frame(0x606, {0x40, 0x08, 0x10, 0x00, 0, 0, 0, 0}));
         }},
        {1500, [](SimBus& b) { send(b, sdo_write(3, 0x214F, 0, 1000, 2)); }},
        {2000, [](SimBus& b) { send(b, sdo_read(2, 0x6402, 1)); }},
        {2500,
         [](SimBus& b) {
             send(b, sdo_write(3, 0x2423, 0, 0, 1));
             send(b, sdo_write(3, 0x6423, 0, 1, 1));
             // From here node 6 answers 7 ms late, so the read at 3001 ms is answered after the
             // request.
             sim_bus_device(b, 6)->faults.answer_delay_ms = 7;
         }},
        {3001, [](SimBus& b) { send(b, sdo_read(6, 0x1000, 0)); }},
        {4000, [](SimBus& b) { sim_hv_dac_options(*sim_bus_device(b, 3))->temperature[0] = 900; }},
        {5000, [](SimBus& b) { send(b, sdo_read(2, 0x6402, 1)); }},
        {6000, [](SimBus& b) { sim_hv_dac_options(*sim_bus_device(b, 3))->temperature[0] = 285; }},
        {7000,
         [](SimBus& b) {
             // Command 0x02 stops node 2; the action at 7100 ms starts it again.
             send(b, sim_frame(0x000, {0x02, 0x02}));
         }},
        {7100,
         [](SimBus& b) {
             send(b, sim_frame(0x000, {0x01, 0x02}));
         }},
        {8000, [](SimBus& b) { send(b, sim_frame(0x202, {0x00})); }},
        {9000, [](SimBus& b) { sim_psu(*sim_bus_device(b, 2))->opt.load_ohm = 100000; }},
        {9001, [](SimBus& b) { send(b, sim_frame(0x202, {0x01})); }},
        {11000, [](SimBus& b) { send(b, sdo_read(2, 0x6402, 2)); }},
    };
    return s;
}

constexpr uint32_t SCRIPT_END_MS = 12000;

// Runs the script; between actions the bus advances in steps of at most `step_ms`.
void run(SimBus& bus, uint32_t step_ms) {
    // Adds the same five devices to each bus, so both runs start alike.
    build(bus);
    for (const Action& a : script()) {
        while (bus.now_ms < a.at_ms) sim_bus_advance(bus, std::min(step_ms, a.at_ms - bus.now_ms));
        a.act(bus);
    }
    while (bus.now_ms < SCRIPT_END_MS) sim_bus_advance(bus, std::min(step_ms, SCRIPT_END_MS - bus.now_ms));
}

}  // namespace

// Runs the same script in 1 ms steps and in long jumps. It then demands identical bus logs frame
// by frame and identical device state no frame shows.
TEST(SimTime, OneLongAdvanceSendsWhatMillisecondStepsSend) {
    SimBus stepped, jumped;
    run(stepped, 1);
    run(jumped, SCRIPT_END_MS);
    const std::vector<Logged> want = logged(stepped), got = logged(jumped);
    ASSERT_GT(want.size(), 1000u) << "the script makes the devices busy";
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "frame " << i << " of the bus log";
    // What no frame shows: the supplies' outputs and filters, the DACs' readings.
    for (uint8_t node : {1, 2}) {
        const SimPsu &a = *sim_psu(*sim_bus_device(stepped, node)), &b = *sim_psu(*sim_bus_device(jumped, node));
        EXPECT_EQ(a.output_uv, b.output_uv) << "supply " << int(node);
        EXPECT_EQ(a.filtered_v, b.filtered_v) << "supply " << int(node);
        EXPECT_EQ(a.temperature_c, b.temperature_c) << "supply " << int(node);
        EXPECT_EQ(a.hv_state, b.hv_state) << "supply " << int(node);
    }
    for (uint8_t node : {3, 4})
        for (uint8_t ch = 1; ch <= HV_DAC_CHANNELS; ++ch)
            ASSERT_EQ(sim_od_get_uint(sim_bus_device(stepped, node)->od, 0x2402, ch),
                      sim_od_get_uint(sim_bus_device(jumped, node)->od, 0x2402, ch))
                << "DAC " << int(node) << " channel " << int(ch);
    // The jumped run must run its devices less than a quarter as often as the stepped one.
    EXPECT_LT(jumped.runs * 4, stepped.runs) << "devices ran although nothing was due";
}

TEST(SimTime, AnIdleNetworkSleepsUntilTheMasterSends) {
    SimBus bus;
    std::string err;
    ASSERT_EQ(sim_bus_add_devices(bus, SIM_DEFAULT_DEVICES, err), 0) << err;
    // 0 means due at once: the devices power on at time 0.
    EXPECT_EQ(sim_bus_next_due(bus), 0u) << "the devices power on at once";
    sim_bus_advance(bus, 1);
    EXPECT_EQ(sim_bus_take_frames(bus).size(), 6u) << "six boot-up frames";
    // SIM_NEVER: after the boot-up frames nothing is scheduled.
    EXPECT_EQ(sim_bus_next_due(bus), SIM_NEVER);

    const unsigned long long runs = bus.runs;
    sim_bus_advance(bus, 60000);
    EXPECT_TRUE(sim_bus_take_frames(bus).empty());
    // Allows at most two device runs for the whole idle minute.
    EXPECT_LE(bus.runs - runs, 2u) << "an idle minute runs the devices at its start and end only";

    // A read of the supply's voltage is answered at once; the supply has stayed at rest.
    sim_bus_send(bus, sdo_read(125, 0x6402, 1));
    // The received request makes the bus due at the current time, so advancing by 0 answers it.
    EXPECT_EQ(sim_bus_next_due(bus), bus.now_ms);
    sim_bus_advance(bus, 0);
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), std::vector<std::string>{"5FD: 43 02 64 01 00 00 00 00"});
    EXPECT_EQ(sim_bus_next_due(bus), SIM_NEVER);
}

TEST(SimTime, AHeartbeatIsTheNextThingDue) {
    SimBus bus;
    std::string err;
    ASSERT_EQ(sim_bus_add_devices(bus, "generic:6", err), 0) << err;
    sim_bus_advance(bus, 1);
    sim_bus_send(bus, sdo_write(6, 0x1017, 0, 250, 2));
    sim_bus_advance(bus, 0);
    sim_bus_take_frames(bus);
    // The first heartbeat is due 250 ms after the write sets it.
    EXPECT_EQ(sim_bus_next_due(bus), bus.now_ms + 250);
    const unsigned long long runs = bus.runs;
    sim_bus_advance(bus, 1000);
    // 1000 ms holds heartbeats at 250, 500, 750 and 1000 ms. That gives four frames on 0x700 + 6
    // with state 0x7F, pre-operational.
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), (std::vector<std::string>{"706: 7F", "706: 7F", "706: 7F", "706: 7F"}));
    // Allows one run per heartbeat plus one at the end of the advance.
    EXPECT_LE(bus.runs - runs, 5u) << "one run per heartbeat and one at the end";
}
