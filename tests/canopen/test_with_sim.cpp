// The library against a simulated CiA 301 device: reset and boot-up, expedited and
// segmented transfers both ways, aborts, heartbeat supervision and injected faults. The
// simulated bus advances one tick's worth of time in every tick; its frames arrive between
// ticks.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "canopen.h"
#include "co_bus.h"
#include "sim_bus.h"
#include "sim_devices.h"
#include "test_host.h"

namespace {

// Each test starts on a fresh bus with one generic simulated device at node 5. Frames the library
// sends go into the simulator, and each tick first advances simulated time and then delivers what
// the device produced, so a reply is only seen on a later tick.
struct WithSim : testing::Test {
    SimBus bus;
    void SetUp() override {
        cobus::start(5);
        std::string err;
        SimDevice dev;
        ASSERT_EQ(sim_make_device("generic", 5, dev, err), 0) << err;
        ASSERT_EQ(sim_bus_add_device(bus, std::move(dev), err), 0) << err;
        // Routes every frame the library sends onto the simulated bus.
        cobus::respond([this](const CanMsg& m) { sim_bus_send(bus, m); });
        cobus::on_tick([this] {
            // Time advances before the frames are taken, so a request sent during the previous
            // tick already has its reply in this tick's batch.
            sim_bus_advance(bus, co_cfg.tick_ms);
            for (const CanMsg& f : sim_bus_take_frames(bus)) cobus::deliver(f);
        });
        // Three ticks let the device's power-on boot-up reach the library before any test body
        // runs.
        cobus::run_ticks(3);  // power-on boot-up
    }
    void TearDown() override { cobus::stop(); }
    // Dereferences without a check, so it is only valid after SetUp has added node 5.
    SimDevice& device() { return *sim_bus_device(bus, 5); }
};

// Little-endian decode: bytes 78 56 34 12 give 0x12345678, the value checked in InjectedFaults.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_F(WithSim, ResetWaitsForTheBootupThenIdentityReads) {
    co_reset_and_wait();
    ASSERT_EQ(co_node_state, CO_STATE_BOOTUP);
    uint8_t buf[4] = {};
    ASSERT_EQ(co_sdo_read(0x1018, 1, buf, 4), CO_OK);
    EXPECT_EQ(le32(buf), 0x00000A5Eu);
    ASSERT_EQ(co_sdo_read(0x1000, 0, buf, 4), CO_OK);
    EXPECT_EQ(le32(buf), 0x00000191u);
    uint32_t id[4];
    EXPECT_EQ(co_read_identity(id), CO_OK);
    EXPECT_EQ(id[3], 0x00010002u);
}

// A device that sends its first heartbeat one short period after its boot-up, as CiA 301
// devices do: the heartbeat arrives inside the first wait of the boot-up watch.
TEST_F(WithSim, ResetFindsADeviceWhoseFirstHeartbeatFollowsItsBootupQuickly) {
    device().boot_heartbeat_ms = 50;
    // Ticks are counted around the reset to show that the wait keeps its full length even though
    // the heartbeat comes early.
    const int before = cobus::ticks();
    co_reset_and_wait();
    const int ended = cobus::ticks();
    EXPECT_EQ(co_node_state, CO_STATE_BOOTUP);
    EXPECT_EQ(ended - before, co_cfg.reset_poll_ticks);
    bool heartbeat_inside = false;
    for (const cobus::Logged& l : cobus::log()) {
        // Only frames the device sent on node 5's heartbeat identifier with state byte 0x7F count,
        // and only strictly between the start and end of the reset wait.
        if (l.dir == 'S' && l.msg.id == 0x705 && l.msg.data[0] == 0x7F && l.tick > before && l.tick < ended)
            heartbeat_inside = true;
    }
    EXPECT_TRUE(heartbeat_inside);
    // After another 100 ms the tracked state follows the heartbeat to pre-operational.
    cobus::run_ticks(co_ticks_for_ms(100));
    EXPECT_EQ(co_node_state, CO_STATE_PREOPERATIONAL);
}

TEST_F(WithSim, ValuesWrittenAreReadBack) {
    const uint16_t rate = 1234;
    ASSERT_EQ(co_sdo_write(0x2001, 0, &rate, 2), CO_OK);
    uint8_t buf[2] = {};
    ASSERT_EQ(co_sdo_read(0x2001, 0, buf, 2), CO_OK);
    EXPECT_EQ(buf[0] | buf[1] << 8, 1234);

    // 252 bytes is well over the four bytes of an expedited transfer, so both directions go
    // segmented, and i * 7 wraps modulo 256 to give a varied pattern.
    uint8_t block[252];
    for (int i = 0; i < 252; ++i) block[i] = uint8_t(i * 7);
    ASSERT_EQ(co_sdo_write(0x2007, 0, block, sizeof block), CO_OK);
    uint8_t back[252] = {};
    ASSERT_EQ(co_sdo_read(0x2007, 0, back, sizeof back), CO_OK);
    EXPECT_EQ(std::memcmp(block, back, sizeof block), 0);
}

TEST_F(WithSim, SegmentedUploadReportsItsLength) {
    char name[84] = {};
    SdoRequest r{};
    r.mode = CO_SDO_READ;
    r.data = reinterpret_cast<uint8_t*>(name);
    // The size starts as the capacity, 83, leaving room for the terminator in the 84-byte buffer,
    // and the transfer replaces it with the received length, 17.
    r.size = 83;
    r.index = 0x1008;
    co_sdo_select_cobids();
    EXPECT_EQ(co_sdo_transfer(&r), CO_OK);
    EXPECT_EQ(r.size, 17u);
    EXPECT_STREQ(name, "QV generic device");
}

TEST_F(WithSim, DeviceAbortsReachTheCaller) {
    uint8_t buf[4] = {};
    EXPECT_EQ(co_sdo_read(0x3000, 0, buf, 4), CO_ERR_ABORTED);
    // The abort code is only compared when the configuration keeps it; otherwise it must read 0.
    EXPECT_EQ(co_sdo_abort_code, co_cfg.keeps_sdo_abort_code ? 0x06020000u : 0u);
    const uint32_t v = 5;
    EXPECT_EQ(co_sdo_write(0x2008, 0, &v, 4), CO_ERR_ABORTED);
    EXPECT_EQ(co_sdo_abort_code, co_cfg.keeps_sdo_abort_code ? 0x06010002u : 0u);
}

TEST_F(WithSim, InjectedFaults) {
    uint8_t buf[16] = {};
    // Each fault is switched off right after its check, so every read faces exactly one fault.
    device().faults.wrong_toggle = true;
    EXPECT_EQ(co_sdo_read(0x2006, 0, buf, sizeof buf), CO_ERR_TOGGLE);
    device().faults.wrong_toggle = false;
    device().faults.oversize_upload = 40;
    EXPECT_EQ(co_sdo_read(0x2006, 0, buf, sizeof buf), CO_ERR_SIZE);
    device().faults.oversize_upload = 0;
    device().faults.wrong_cs = true;
    EXPECT_EQ(co_sdo_read(0x2002, 0, buf, 4), CO_ERR_COMMAND);
    device().faults.wrong_cs = false;
    device().faults.silent = true;
    EXPECT_EQ(co_sdo_read(0x2002, 0, buf, 4), CO_ERR_TIMEOUT);
    device().faults.silent = false;
    // Two idle ticks separate the timed-out read from the one that must succeed.
    cobus::run_ticks(2);
    EXPECT_EQ(co_sdo_read(0x2002, 0, buf, 4), CO_OK);
    EXPECT_EQ(le32(buf), 0x12345678u);
}

TEST_F(WithSim, HeartbeatSupervisionFollowsTheDevice) {
    const uint16_t producer_ms = 100;
    ASSERT_EQ(co_sdo_write(0x1017, 0, &producer_ms, 2), CO_OK);
    // The consumer timeout of 250 ms spans more than two 100 ms producer periods.
    co_hb_time_ms = 250;
    co_nmt_command(CO_NMT_START);
    cobus::run_ticks(co_ticks_for_ms(300));
    EXPECT_EQ(co_node_state, CO_STATE_OPERATIONAL);
    device().faults.silent = true;
    // Silence must last the 250 ms timeout plus one more producer period before the node counts as
    // lost.
    cobus::run_ticks(co_ticks_for_ms(250) + co_ticks_for_ms(100));
    EXPECT_EQ(co_node_state, CO_STATE_LOST);
    device().faults.silent = false;
    // 200 ms leaves room for two heartbeats after the device speaks again.
    cobus::run_ticks(co_ticks_for_ms(200));
    EXPECT_EQ(co_node_state, CO_STATE_OPERATIONAL);
}

}  // namespace
