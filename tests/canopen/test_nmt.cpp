// Node supervision: state from error-control frames, heartbeat loss, NMT frames, reset
// with boot-up wait, and the SDO COB-IDs of the selected node.
#include <gtest/gtest.h>
#include "canopen.h"
#include "co_bus.h"
#include "test_host.h"

namespace {

// Every test starts the bus for node 5 and stops it afterwards, so library globals and bus
// callbacks begin from start()'s values.
struct Nmt : testing::Test {
    void SetUp() override { cobus::start(5); }
    void TearDown() override { cobus::stop(); }
};

// Frames go straight to co_on_frame without the main loop, and the state carries over between
// rows: 0x706 and 0x700 leave the 0x04 of the row before, and 0x605 is not consumed and leaves the
// 0x00 of the boot-up.
TEST_F(Nmt, ErrorControlFramesOfTheSelectedNodeSetItsState) {
    struct Case {
        uint32_t id;
        uint8_t byte0;
        uint8_t state_after;
        bool consumed;
    };
    const Case cases[] = {
        {0x705, 0x85, 0x05, true},  // toggle bit dropped
        {0x705, 0x7F, 0x7F, true},  {0x705, 0x04, 0x04, true},
        {0x706, 0x05, 0x04, false},                             // other node: nothing changes
        {0x700, 0x05, 0x04, false}, {0x705, 0x00, 0x00, true},  // boot-up
        {0x605, 0x05, 0x00, false},
    };
    for (const Case& c : cases) {
        CanMsg m = cobus::frame(c.id, {c.byte0});
        EXPECT_EQ(co_on_frame(&m), c.consumed) << std::hex << c.id;
        EXPECT_EQ(co_node_state, c.state_after) << std::hex << c.id;
    }
    // Taking in error-control frames sends nothing.
    EXPECT_TRUE(th::host().sent.empty());
}

TEST_F(Nmt, HeartbeatLossAfterTheComputedNumberOfTicks) {
    co_hb_time_ms = 1200;
    // 61 is one tick more than 1200 / 20 = 60, and 121 one more than 1200 / 10 = 120.
    const int expected = co_ticks_for_ms(1200);  // 61 ticks of 20 ms, 121 of 10 ms
    EXPECT_EQ(expected, co_cfg.tick_ms == 20 ? 61 : 121);
    int delivered_at = -1;
    int lost_at = -1;
    bool sent = false;
    // The heartbeat is queued inside tick 2 and arrives from an idle source before tick 3; loss is
    // measured in ticks from the tick that queued it.
    cobus::on_tick([&] {
        if (!sent && cobus::ticks() == 2) {
            sent = true;
            cobus::deliver(cobus::frame(0x705, {0x05}));
            delivered_at = cobus::ticks();
        }
        if (lost_at < 0 && co_node_state == CO_STATE_LOST) lost_at = cobus::ticks();
    });
    // Five spare ticks so that the loss tick falls inside the run.
    cobus::run_ticks(expected + 5);
    ASSERT_GE(lost_at, 0);
    EXPECT_EQ(lost_at - delivered_at, expected);
    EXPECT_EQ(co_hb_countdown, 0);

    // The next heartbeat makes the node alive again and re-arms the countdown.
    cobus::deliver(cobus::frame(0x705, {0x05}));
    cobus::run_ticks(1);
    EXPECT_EQ(co_node_state, CO_STATE_OPERATIONAL);
    // The heartbeat reloads the countdown to the full count, and the one tick run since then takes
    // one off.
    EXPECT_EQ(co_hb_countdown, expected - 1);
}

TEST_F(Nmt, WithoutSupervisionTheNodeIsNeverLost) {
    co_hb_time_ms = 0;
    cobus::deliver(cobus::frame(0x705, {0x05}));
    cobus::run_ticks(70);
    EXPECT_EQ(co_node_state, CO_STATE_OPERATIONAL);
}

TEST_F(Nmt, NmtCommandGoesOutOnlyForAValidNode) {
    // 0, 128 and 255 fall outside 1..127, so no NMT frame goes out; for 127 the frame is id 0 with
    // command 0x80 and node 0x7F.
    for (uint8_t node : {0, 128, 255}) {
        co_node_id = node;
        co_nmt_command(CO_NMT_START);
    }
    EXPECT_TRUE(th::host().sent.empty());
    co_node_id = 127;
    co_nmt_command(CO_NMT_PREOPERATIONAL);
    ASSERT_EQ(th::host().sent.size(), 1u);
    EXPECT_EQ(th::frame_text(th::host().sent[0]), "000: 80 7F");
}

TEST_F(Nmt, ResetAndWaitEndsSoonAfterTheBootup) {
    co_hb_time_ms = 1200;
    co_net_error = CO_ERR_TX;
    int bootup_at = -1;
    // Answers the reset-node frame with this node's boot-up 10 ticks later; the heartbeat time and
    // network error set before it must be cleared by the reset.
    cobus::respond([&](const CanMsg& m) {
        if (m.id == 0 && m.data[0] == CO_NMT_RESET_NODE) cobus::deliver(cobus::frame(0x705, {0x00}), 10);
    });
    cobus::on_tick([&] {
        if (bootup_at < 0 && co_node_state == CO_STATE_BOOTUP) bootup_at = cobus::ticks();
    });
    co_reset_and_wait();
    ASSERT_EQ(co_node_state, CO_STATE_BOOTUP);
    ASSERT_GE(bootup_at, 0);
    EXPECT_LE(cobus::ticks() - bootup_at, co_cfg.reset_poll_ticks - 1);
    EXPECT_EQ(th::frame_text(th::host().sent.at(0)), "000: 81 05");
    EXPECT_EQ(co_hb_time_ms, 0);  // supervision is off until the plug-in sets it again
    EXPECT_EQ(co_hb_countdown, -1);
    EXPECT_EQ(co_net_error, 0);
}

// A node whose first heartbeat follows its boot-up within one wait of the boot-up watch:
// the state the wait finds is pre-operational, but the boot-up was seen on intake.
TEST_F(Nmt, BootupFollowedByAHeartbeatInTheSameWaitStillEndsTheResetWait) {
    // Queues another node's boot-up, then this node's boot-up, pre-operational and operational
    // heartbeats, one per tick on the next four ticks.
    cobus::respond([](const CanMsg& m) {
        if (m.id != 0 || m.data[0] != CO_NMT_RESET_NODE) return;
        cobus::deliver(cobus::frame(0x706, {0x00}), 1);  // another node's boot-up
        cobus::deliver(cobus::frame(0x705, {0x00}), 2);
        cobus::deliver(cobus::frame(0x705, {0x7F}), 3);
        cobus::deliver(cobus::frame(0x705, {0x05}), 4);
    });
    const int before = cobus::ticks();
    co_reset_and_wait();
    EXPECT_EQ(co_node_state, CO_STATE_BOOTUP);
    EXPECT_EQ(cobus::ticks() - before, co_cfg.reset_poll_ticks);  // the first wait, in full
    // The frames that follow update the state as before.
    cobus::deliver(cobus::frame(0x705, {0x7F}));
    cobus::run_ticks(1);
    EXPECT_EQ(co_node_state, CO_STATE_PREOPERATIONAL);
}

TEST_F(Nmt, HeartbeatsWithoutABootupDoNotEndTheResetWait) {
    // co_cfg is constexpr, so the skip is decided at compile time; at 20 ms the full boot-up watch
    // is 66 ticks.
    if constexpr (co_cfg.tick_ms != 20) GTEST_SKIP() << "33 s of boot-up watch in the older build";
    cobus::respond([](const CanMsg& m) {
        if (m.id != 0 || m.data[0] != CO_NMT_RESET_NODE) return;
        // No boot-up of node 5 comes, only another node's boot-up, a pre-operational heartbeat and
        // an SDO frame, so the wait runs its full 66 ticks and leaves the heartbeat's state.
        cobus::deliver(cobus::frame(0x706, {0x00}), 1);
        cobus::deliver(cobus::frame(0x705, {0x7F}), 2);
        cobus::deliver(cobus::frame(0x585, {0x00}), 3);
    });
    const int before = cobus::ticks();
    co_reset_and_wait();
    EXPECT_EQ(cobus::ticks() - before, 66);
    EXPECT_EQ(co_node_state, CO_STATE_PREOPERATIONAL);
}

// The latch follows the node given to co_bootup_arm, not co_node_id; 0x80 counts as boot-up once
// the toggle bit is dropped, and once seen the latch stays set for later frames until armed again
// or disarmed. Nodes 0 and 128 can be armed but never latch.
TEST_F(Nmt, BootupLatchWatchesTheArmedNodeWhateverNodeIsSelected) {
    struct Step {
        CanMsg frame;
        bool seen_after;
    };
    co_bootup_arm(7);  // node 5 stays selected
    const Step steps[] = {
        {cobus::frame(0x705, {0x00}), false},  // the selected node, not the awaited one
        {cobus::frame(0x707, {0x7F}), false}, {cobus::frame(0x587, {0x00}), false},
        {cobus::frame(0x707, {0x80}), true},  // boot-up with the toggle bit set
        {cobus::frame(0x707, {0x05}), true},  // whatever follows
    };
    for (const Step& s : steps) {
        CanMsg m = s.frame;
        co_handle_frames(&m, 1);
        EXPECT_EQ(co_bootup_seen(), s.seen_after) << th::frame_text(s.frame);
    }
    co_bootup_arm(7);  // arming again starts over
    EXPECT_FALSE(co_bootup_seen());
    co_bootup_on_frame(&steps[3].frame);  // the step for handlers with their own routing
    EXPECT_TRUE(co_bootup_seen());
    co_bootup_disarm();
    EXPECT_FALSE(co_bootup_seen());
    for (uint8_t node : {0, 128}) {
        co_bootup_arm(node);
        CanMsg m = cobus::frame(0x700u + node, {0x00});
        co_handle_frames(&m, 1);
        EXPECT_FALSE(co_bootup_seen()) << int(node);
    }
}

// Only reset commands are accepted: start sends nothing and keeps the state, while reset
// communication sends 82 05 and the responder's immediate boot-up ends the wait.
TEST_F(Nmt, ResetCommunicationIsAcceptedOtherCommandsAreNot) {
    co_node_state = CO_STATE_OPERATIONAL;
    co_reset_and_wait(CO_NMT_START);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(co_node_state, CO_STATE_OPERATIONAL);
    cobus::respond([](const CanMsg& m) {
        if (m.id == 0) cobus::deliver(cobus::frame(0x705, {0x00}));
    });
    co_reset_and_wait(CO_NMT_RESET_COMM);
    EXPECT_EQ(th::frame_text(th::host().sent.at(0)), "000: 82 05");
    EXPECT_EQ(co_node_state, CO_STATE_BOOTUP);
}

TEST_F(Nmt, ResetWhoseFrameIsRefusedPausesAndReturns) {
    if constexpr (!co_cfg.keeps_net_error) GTEST_SKIP() << "this build keeps no network error";
    // send_result 0 makes the test host refuse the frame; the wait then pauses
    // reset_fail_wait_ticks and returns without a known state.
    th::host().send_result = 0;
    const int before = cobus::ticks();
    co_reset_and_wait();
    EXPECT_EQ(cobus::ticks() - before, co_cfg.reset_fail_wait_ticks);  // 51, or 101 at 10 ms
    EXPECT_EQ(co_node_state, CO_STATE_UNKNOWN);
    EXPECT_EQ(co_net_error, CO_ERR_TX);  // left for the status line
}

TEST_F(Nmt, ResetWithoutValidNodeSendsNothingAndWaitsForNothing) {
    if constexpr (co_cfg.tick_ms != 20) GTEST_SKIP() << "33 s of boot-up watch in the older build";
    // Node 0 sends nothing, yet the boot-up watch still runs its 66 ticks.
    co_node_id = 0;
    const int before = cobus::ticks();
    co_reset_and_wait();
    EXPECT_EQ(cobus::ticks() - before, 66);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(co_node_state, CO_STATE_UNKNOWN);
}

// The pair is 0x600 + node and 0x580 + node; an invalid node leaves the previous pair in place,
// and both are CO_COBID_INVALID only before any valid node.
TEST_F(Nmt, SdoCobIdsFollowTheNodeAndSurviveAnInvalidOne) {
    co_node_id = 0;
    co_sdo_select_cobids();
    EXPECT_EQ(co_sdo_cobid_tx, CO_COBID_INVALID);  // nothing selected yet
    EXPECT_EQ(co_sdo_cobid_rx, CO_COBID_INVALID);
    co_node_id = 5;
    co_sdo_select_cobids();
    EXPECT_EQ(co_sdo_cobid_tx, 0x605);
    EXPECT_EQ(co_sdo_cobid_rx, 0x585);
    for (uint8_t node : {0, 128, 200}) {
        co_node_id = node;
        co_sdo_select_cobids();
        EXPECT_EQ(co_sdo_cobid_tx, 0x605);
        EXPECT_EQ(co_sdo_cobid_rx, 0x585);
    }
    co_node_id = 127;
    co_sdo_select_cobids();
    EXPECT_EQ(co_sdo_cobid_tx, 0x67F);
    EXPECT_EQ(co_sdo_cobid_rx, 0x5FF);
}

// Kind 1 accepts 0x601..0x67F and kind 2 accepts 0x581..0x5FF, tested on the low 11 bits:
// 0x80000605 masks to 0x605 and 0x1585 to 0x585, so neither is bad; kinds 0 and 3 are not bad in
// these rows.
TEST_F(Nmt, CobIdRangeTestLooksAtTheLow11Bits) {
    struct Case {
        int kind;
        int32_t cobid;
        bool bad;
    };
    const Case cases[] = {
        {1, 0x601, false},  {1, 0x67F, false}, {1, 0x600, true},
        {1, 0x680, true},   {2, 0x581, false}, {2, 0x5FF, false},
        {2, 0x580, true},   {2, 0x600, true},  {1, static_cast<int32_t>(0x80000605u), false},
        {2, 0x1585, false}, {0, 0x000, false}, {3, 0x7FF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(co_sdo_cobid_bad(c.kind, c.cobid), c.bad) << c.kind << " " << std::hex << c.cobid;
}

}  // namespace
