// Simulated bus timing and the device's NMT state machine, boot-up and heartbeat.
#include "sim_script.h"

using Frames = std::vector<std::string>;

// sim_bus_send only queues the request. Devices answer only when simulated time moves, and
// advancing by 0 ms is enough.
TEST_F(SimFixture, NothingIsAnsweredInsideSendOnlyAfterTimeAdvances) {
    sim_bus_send(bus, frame_from_text(0x605, "40 00 10 00 00 00 00 00"));
    EXPECT_TRUE(sim_bus_take_frames(bus).empty());
    // The fixture's device has already logged its boot-up frame, so the request is the second log
    // entry.
    ASSERT_EQ(bus.log.size(), 2u);  // boot-up, then the request; no answer yet
    EXPECT_EQ(bus.log.back().dir, SIM_TO_DEVICES);

    sim_bus_advance(bus, 0);
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), Frames{"585: 43 00 10 00 91 01 00 00"});
    EXPECT_EQ(bus.log.back().dir, SIM_FROM_DEVICE);
    EXPECT_EQ(frame_text(bus.log.back().msg), "585: 43 00 10 00 91 01 00 00");
}

TEST_F(SimFixture, HeartbeatFollowsNmtCommandsForThisNodeOrAll) {
    // 0x1017 sub 0 takes the heartbeat period as little-endian bytes, here 10 ms. 0x60 confirms
    // the download.
    ASSERT_EQ(write(0x1017, 0, {10, 0}), "60 17 10 00 00 00 00 00");
    struct Case {
        uint8_t cs, node;
        const char* heartbeat;
    };
    const Case cases[] = {
        {0x01, 5, "705: 05"},  // start
        {0x02, 5, "705: 04"},  // stop
        {0x80, 5, "705: 7F"},  // enter pre-operational
        {0x01, 6, "705: 7F"},  // another node's start changes nothing
        {0x01, 0, "705: 05"},  // start all
        {0x02, 0, "705: 04"},  // stop all
        {0x77, 5, "705: 04"},  // unknown command specifier is ignored
        {0x01, 5, "705: 05"},
    };
    // After each NMT command, 10 ms yields exactly one heartbeat. Its byte is the NMT state: 05
    // operational, 04 stopped, 7F pre-operational. Node 0 addresses every node, and unknown
    // specifiers leave the state as it was.
    for (const Case& c : cases) {
        nmt(c.cs, c.node, 0);
        EXPECT_EQ(texts(wait(10)), Frames{c.heartbeat}) << "cs " << int(c.cs) << " node " << int(c.node);
    }
}

TEST_F(SimFixture, StoppedNodeAnswersNoSdoButStillSendsHeartbeats) {
    ASSERT_EQ(write(0x1017, 0, {20, 0}), "60 17 10 00 00 00 00 00");
    nmt(0x02, 5, 0);
    // A stopped node ignores the SDO request entirely, so not even an abort comes back.
    EXPECT_TRUE(sdo("40 00 10 00 00 00 00 00", 18).empty());
    sim_bus_advance(bus, 1);
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), Frames{"705: 04"});
    // Going back to pre-operational makes the node answer SDO at once.
    nmt(0x80, 5, 0);
    EXPECT_EQ(texts(sdo("40 00 10 00 00 00 00 00", 0)), Frames{"585: 43 00 10 00 91 01 00 00"});
}

TEST_F(SimFixture, ResetNodeAndResetCommunicationSendBootUpThenPreOperational) {
    // 0x81 is reset node and 0x82 is reset communication. Each case first starts the node, so the
    // reset visibly drops it to boot-up and then pre-operational.
    for (uint8_t cs : {uint8_t(0x81), uint8_t(0x82)}) {
        nmt(0x01, 0, 0);
        EXPECT_EQ(texts(nmt(cs, 5, 0)), Frames{"705: 00"}) << int(cs);
        // The heartbeat time went back to its stored value (0): no heartbeats, but the node
        // is pre-operational and answers SDO again.
        EXPECT_TRUE(wait(2000).empty());
        // The read answers with 0x4B, a two-byte value, here 0.
        EXPECT_EQ(texts(sdo("40 17 10 00 00 00 00 00")), Frames{"585: 4B 17 10 00 00 00 00 00"});
        ASSERT_EQ(write(0x1017, 0, {10, 0}), "60 17 10 00 00 00 00 00");
        EXPECT_EQ(texts(wait(10)), Frames{"705: 7F"});
        // The period is cleared so the next iteration starts without heartbeats.
        ASSERT_EQ(write(0x1017, 0, {0, 0}), "60 17 10 00 00 00 00 00");
    }
}

TEST_F(SimFixture, HeartbeatPeriodAfterBootUpStartsOnePeriodAfterTheBootUpFrame) {
    // A boot-up period of 50 ms replaces the stored 0 at every reset. The first heartbeat comes
    // exactly 50 ms after the boot-up frame.
    dev->boot_heartbeat_ms = 50;
    EXPECT_EQ(texts(nmt(0x81, 5, 0)), Frames{"705: 00"});
    EXPECT_TRUE(wait(49).empty());
    EXPECT_EQ(texts(wait(1)), Frames{"705: 7F"});
    EXPECT_EQ(texts(wait(50)), Frames{"705: 7F"});
    // 0x32 is the 50 ms period read back.
    EXPECT_EQ(texts(sdo("40 17 10 00 00 00 00 00", 0)), Frames{"585: 4B 17 10 00 32 00 00 00"});
    // A written period holds until the next reset brings the boot-up period back.
    ASSERT_EQ(write(0x1017, 0, {0, 0}), "60 17 10 00 00 00 00 00");
    EXPECT_TRUE(wait(200).empty());
    // A written 0 silences the node only until the next reset restores the 50 ms boot period.
    EXPECT_EQ(texts(nmt(0x82, 5, 0)), Frames{"705: 00"});
    EXPECT_EQ(texts(wait(50)), Frames{"705: 7F"});
}

TEST_F(SimFixture, ResetOfAllNodesBootsEveryDeviceAndBootTimeDelaysBootUp) {
    std::string err;
    SimDevice second;
    ASSERT_EQ(sim_make_device("generic", 6, second, err), 0) << err;
    // boot_ms delays the boot-up frame after the device is added: nothing comes at 49 ms, and 706
    // comes at 50.
    second.boot_ms = 50;
    ASSERT_EQ(sim_bus_add_device(bus, std::move(second), err), 0) << err;
    EXPECT_TRUE(wait(49).empty());
    EXPECT_EQ(texts(wait(1)), Frames{"706: 00"});

    // A reset of all nodes boots node 5 at once. Node 6 needs its 50 ms boot time again, so its
    // boot-up comes only with the last millisecond.
    EXPECT_EQ(texts(nmt(0x81, 0, 49)), Frames{"705: 00"});
    // While booting the device answers nothing.
    EXPECT_TRUE(exchange(frame_from_text(0x606, "40 00 10 00 00 00 00 00"), 0).empty());
    EXPECT_EQ(texts(wait(1)), Frames{"706: 00"});
}

TEST_F(SimFixture, HeartbeatPeriodCountsInSimulatedMilliseconds) {
    // {0xF4, 0x01} is little-endian 500 ms.
    ASSERT_EQ(write(0x1017, 0, {0xF4, 0x01}), "60 17 10 00 00 00 00 00");  // 500 ms
    std::vector<uint32_t> times;
    sim_bus_advance(bus, 2000);
    for (const SimLogEntry& e : bus.log)
        if (e.msg.id == 0x705 && e.msg.data[0] == 0x7F) times.push_back(e.time_ms);
    // Over 2000 ms at a 500 ms period, exactly four heartbeats are logged, each 500 ms after the
    // previous one.
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 500u);
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), Frames(4, "705: 7F"));
    // A new period takes effect at once; 0 ends the heartbeat.
    ASSERT_EQ(write(0x1017, 0, {100, 0}), "60 17 10 00 00 00 00 00");
    sim_bus_advance(bus, 1000);
    // At 100 ms, 1000 ms gives ten heartbeats.
    EXPECT_EQ(sim_bus_take_frames(bus).size(), 10u);
    ASSERT_EQ(write(0x1017, 0, {0, 0}), "60 17 10 00 00 00 00 00");
    sim_bus_advance(bus, 1000);
    EXPECT_TRUE(sim_bus_take_frames(bus).empty());
}

TEST(SimBus, DevicesAreAddedOncePerNodeIdAndFramesAreLoggedBothWays) {
    SimBus bus;
    std::string err;
    ASSERT_EQ(sim_bus_add_devices(bus, "generic:5", err), 0) << err;
    // A list with a node ID already on the bus fails as a whole, so node 7 is not added either.
    EXPECT_EQ(sim_bus_add_devices(bus, "generic:7,generic:5", err), -1);
    EXPECT_NE(err.find("already on the bus"), std::string::npos) << err;
    EXPECT_EQ(sim_bus_device(bus, 7), nullptr) << "a failed list adds nothing";

    // The log keeps only the newest entries. Of the five frames 00 to 04, the three kept are 02 to
    // 04.
    bus.log_limit = 3;
    for (int i = 0; i < 5; ++i) sim_bus_send(bus, sim_frame(0x123, {uint8_t(i)}));
    ASSERT_EQ(bus.log.size(), 3u);
    EXPECT_EQ(frame_text(bus.log.front().msg), "123: 02");
}

TEST(SimBus, HooksAddPdosEmergenciesFrameIntakeAndValueChecks) {
    SimBus bus;
    std::string err;
    SimDevice dev;
    ASSERT_EQ(sim_make_device("generic", 9, dev, err), 0) << err;
    // Every 100 ms the tick hook sends the value of 0x2000 as a one-byte PDO on 0x189. At exactly
    // 250 ms it raises one emergency.
    dev.hooks.on_tick = [](SimDevice& d, uint32_t now) {
        const uint8_t mode = uint8_t(sim_od_get_uint(d.od, 0x2000, 0));
        if (now % 100 == 0) sim_dev_pdo(d, 0x180 + d.node_id, &mode, 1);
        if (now == 250) sim_dev_emcy(d, 0x8130, 0x11, {1, 2, 3, 4, 5});
    };
    // Writing a value above 3 to 0x2000 is refused with a value-range abort.
    dev.hooks.on_sdo_write = [](SimDevice&, SimOdEntry& e) -> uint32_t {
        return e.index == 0x2000 && e.cur[0] > 3 ? SIM_ABORT_VALUE_RANGE : 0;
    };
    std::vector<std::string> seen;
    dev.hooks.on_frame = [&seen](SimDevice&, const CanMsg& m) { seen.push_back(frame_text(m)); };
    ASSERT_EQ(sim_bus_add_device(bus, std::move(dev), err), 0) << err;
    sim_bus_advance(bus, 200);
    // During the first 200 ms, before any NMT start, only the boot-up frame appears: no PDO.
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), Frames{"709: 00"});

    sim_bus_send(bus, frame_from_text(0x609, "2F 00 20 00 09 00 00 00"));
    sim_bus_send(bus, frame_from_text(0x609, "2F 00 20 00 02 00 00 00"));
    sim_bus_send(bus, sim_frame(0x000, {0x01, 9}));
    sim_bus_send(bus, sim_frame(0x209, {1, 2}));
    sim_bus_advance(bus, 100);
    // The value 9 is refused with abort 0x06090030 in little-endian order, and 2 is accepted, so
    // the PDO at 300 ms carries 02. The emergency frame carries code 0x8130, error register 0x11,
    // and the five extra bytes. It comes before the PDO because it is sent at 250 ms.
    EXPECT_EQ(texts(sim_bus_take_frames(bus)), (Frames{"589: 80 00 20 00 30 00 09 06", "589: 60 00 20 00 00 00 00 00",
                                                       "089: 30 81 11 01 02 03 04 05", "189: 02"}));
    // Only the 0x209 frame reaches on_frame. The SDO and NMT frames sent to the node do not.
    EXPECT_EQ(seen, Frames{"209: 01 02"});
    // Raising the emergency also stored its error register in 0x1001.
    EXPECT_EQ(sim_od_get_uint(sim_bus_device(bus, 9)->od, 0x1001, 0), 0x11u);
}
