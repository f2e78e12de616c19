// The bus pump on the simulated network: polls only when frames are due, answers at the
// next free main loop, batches of frames nobody waits for, and a sent frame that meets the
// devices at the time it is sent. Counts polls and frames, never time.
#include <gtest/gtest.h>
#include <memory>
#include "bus_pump.h"
#include "bus_test_util.h"
#include "sim_bus.h"

namespace {

struct PumpOnSim : ::testing::Test {
    Recorder rec;
    BusPump* pump = nullptr;
    SimBus* sim = nullptr;  // owned by the bus once started

    void TearDown() override { bus_pump_free(pump); }

    // Starts the pump on a simulated bus with these devices, after `setup` has run on it.
    void start(const std::string& devices, const std::function<void(SimBus&)>& setup = {}) {
        auto owned = std::make_unique<SimBus>();
        std::string err;
        ASSERT_EQ(sim_bus_add_devices(*owned, devices, err), 0) << err;
        if (setup) setup(*owned);
        sim = owned.get();
        pump = bus_pump_new(rec.hooks());
        bus_pump_start(pump, bus_wrap(&BUS_SIM, owned.release()), 5, nullptr);
    }
    void send(const CanMsg& m) { ASSERT_GT(bus_pump_send(pump, m), 0); }
};

const CanMsg READ_DEVICE_TYPE = th::frame(0x605, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0});

TEST_F(PumpOnSim, AnIdleNetworkIsNotPolled) {
    start("sample:5,generic:6,hvdac:1,psu:125,psu:126,psu:127");
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() == 6; })) << "six boot-up frames";
    EXPECT_EQ(bus_pump_next_poll_us(pump), -1);
    const unsigned long long polls = bus_pump_polls(pump);
    pump_briefly();
    EXPECT_EQ(bus_pump_polls(pump), polls);
}

TEST_F(PumpOnSim, AnAnswerArrivesAtTheNextFreeMainLoopOrWhenTheDeviceSendsIt) {
    start("generic:5");
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() == 1; }));
    unsigned long long polls = bus_pump_polls(pump);
    send(READ_DEVICE_TYPE);
    EXPECT_TRUE(rec.frame_count() == 1) << "nothing is delivered inside the send";
    while (g_main_context_iteration(nullptr, FALSE)) {}
    ASSERT_EQ(rec.frame_count(), 2u);
    EXPECT_EQ(th::frame_text(rec.all_frames().back()), "585: 43 00 10 00 91 01 00 00");
    EXPECT_EQ(bus_pump_polls(pump), polls + 1);
    EXPECT_EQ(bus_pump_next_poll_us(pump), -1);

    // An answer 30 ms late: one poll right after the send, the next when it is due.
    sim_bus_device(*sim, 5)->faults.answer_delay_ms = 30;
    polls = bus_pump_polls(pump);
    send(READ_DEVICE_TYPE);
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() == 3; }));
    EXPECT_EQ(bus_pump_polls(pump), polls + 2);
    EXPECT_EQ(bus_pump_next_poll_us(pump), -1);
}

TEST_F(PumpOnSim, FramesNobodyWaitsForComeInBatchesAPeriodApart) {
    // The DAC sends an ADC PDO every 2 ms: 1000 channels per second, two to a frame.
    start("hvdac:1", [](SimBus& bus) {
        sim_bus_advance(bus, 1);
        sim_bus_send(bus, th::frame(0x601, {0x2B, 0x4F, 0x21, 0x00, 0xE8, 0x03, 0, 0}));
        sim_bus_send(bus, th::frame(0x601, {0x2F, 0x23, 0x24, 0x00, 0x01, 0, 0, 0}));
        sim_bus_send(bus, th::frame(0x000, {0x01, 0x01}));
        sim_bus_advance(bus, 0);
        sim_bus_take_frames(bus);
    });
    const unsigned long long polls = bus_pump_polls(pump);
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() >= 200; }));
    EXPECT_LE(bus_pump_polls(pump) - polls, rec.frame_count() / 2 + 1)
        << "a poll every 5 ms at most, not one per frame";
    EXPECT_GE(bus_pump_next_poll_us(pump), 0) << "the next PDO is due";
}

TEST_F(PumpOnSim, ASentFrameMeetsTheDevicesAtTheTimeItIsSent) {
    start("generic:5");
    const gint64 started_us = g_get_monotonic_time();
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() == 1; }));
    // The network sleeps; let some time go by before the master speaks.
    const gint64 until_us = g_get_monotonic_time() + 50 * 1000;
    pump_until([&] { return g_get_monotonic_time() >= until_us; });
    const uint32_t waited_ms = static_cast<uint32_t>((g_get_monotonic_time() - started_us) / 1000);
    send(READ_DEVICE_TYPE);
    ASSERT_EQ(sim->log.back().dir, SIM_TO_DEVICES);
    EXPECT_GE(sim->log.back().time_ms, waited_ms) << "the bus caught up with the clock before the frame";
}

}  // namespace
