// Tick, tick waits and guards: waits count ticks exactly, nested ticks are skipped, ticks
// hitting the SDO guard are replayed, and no wait outlives the tick.
#include <gtest/gtest.h>
#include "canopen.h"
#include "co_bus.h"
#include "test_host.h"

namespace {

struct Tick : testing::Test {
    void SetUp() override { cobus::start(5); }
    void TearDown() override { cobus::stop(); }
};

TEST_F(Tick, WaitOfNTicksEndsRightAfterTheNthTick) {
    for (int n : {1, 2, 6}) {
        const int before = cobus::ticks();
        co_tick_wait(n);
        EXPECT_EQ(cobus::ticks() - before, n) << "wait of " << n;
        EXPECT_EQ(co_wait_ticks, 0);
    }
    const int before = cobus::ticks();
    co_tick_wait(0);
    EXPECT_EQ(cobus::ticks(), before);
}

TEST_F(Tick, GuardedWaitCountsMicrosecondsInTicksAndReturnsAtOnceWhenNested) {
    const int32_t tick_us = static_cast<int32_t>(co_cfg.tick_ms) * 1000;
    int inner_ticks = -1;
    g_idle_add(
        [](gpointer p) -> gboolean {
            const int before = cobus::ticks();
            co_wait_usec(100000);
            *static_cast<int*>(p) = cobus::ticks() - before;
            return FALSE;
        },
        &inner_ticks);
    int before = cobus::ticks();
    co_wait_usec(200000);
    EXPECT_EQ(inner_ticks, 0);
    EXPECT_EQ(cobus::ticks() - before, 200000 / tick_us + 1);  // 11 ticks at 20 ms

    before = cobus::ticks();
    co_wait_usec(-tick_us);  // no ticks to wait
    EXPECT_EQ(cobus::ticks(), before);
}

TEST_F(Tick, TickFiringWhileTheTickBodyRunsIsSkipped) {
    int nested_ticks = -1;
    bool done = false;
    cobus::on_tick([&] {
        if (done) return;
        done = true;
        const int before = cobus::ticks();
        co_tick_wait(3);  // three timer callbacks, no tick body
        nested_ticks = cobus::ticks() - before;
    });
    cobus::run_ticks(2);
    EXPECT_TRUE(done);
    EXPECT_EQ(nested_ticks, 0);
    EXPECT_EQ(co_wait_ticks, 0);
}

TEST_F(Tick, TickHittingTheSdoGuardIsReplayedWhenTheGuardIsLeft) {
    co_sdo_select_cobids();
    SdoExchange x{};
    x.expected_cs = 2;
    x.msg.cs = 2;
    co_sdo_begin(&x);
    ASSERT_EQ(x.status, 1);
    const int32_t start = co_sdo_channel.countdown;
    co_sdo_enter();
    cobus::run_ticks(3);
    EXPECT_EQ(co_sdo_channel.countdown, start);
    EXPECT_EQ(co_sdo_deferred, 3);
    co_sdo_leave();
    EXPECT_EQ(co_sdo_channel.countdown, start - 3);
    EXPECT_EQ(co_sdo_deferred, 0);
    co_sdo_reset();
}

TEST_F(Tick, WaitEndsWhenTheTickSourceIsRemoved) {
    // Removed behind the library's back, as a plug-in's release might do.
    g_idle_add(
        [](gpointer) -> gboolean {
            g_source_remove(co_timer_id);
            return FALSE;
        },
        nullptr);
    co_tick_wait(1000000);
    EXPECT_FALSE(co_tick_running());
    EXPECT_EQ(co_wait_ticks, 0);
    co_stop();  // no second removal of the source
    co_tick_wait(5);
    co_wait_usec(1000000);
}

TEST_F(Tick, InitRestartsTheTickWithoutKeepingTheOldOne) {
    const guint old_id = co_timer_id;
    co_init(nullptr);
    EXPECT_NE(co_timer_id, old_id);
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, old_id), nullptr);
    EXPECT_EQ(co_node_state, CO_STATE_UNKNOWN);
    EXPECT_EQ(co_sdo_cobid_tx, CO_COBID_INVALID);
    EXPECT_EQ(co_sdo_timeout_ms, 600u);
}

TEST_F(Tick, InitClearsTheLibraryStateButKeepsTheWaitCounterAndHeartbeatPair) {
    co_node_id = 9;
    co_node_state = CO_STATE_OPERATIONAL;
    co_net_error = CO_ERR_TX;
    co_sdo_timeout_ms = 1000;
    co_sdo_result = CO_ERR_TIMEOUT;
    co_sdo_abort_code = 0x05040000;
    co_err_index = 0x2000;
    co_err_subindex = 3;
    co_err_result = CO_ERR_ABORTED;
    co_err_abort_code = 0x06020000;
    co_sdo_cobid_tx = 0x609;
    co_sdo_cobid_rx = 0x589;
    co_sdo_channel.lock = 0;
    co_sdo_channel.claimed = 1;
    co_sdo_channel.countdown = 5;
    co_sdo_channel.x.status = 1;
    co_sdo_channel.x.abort_code = 7;
    co_sdo_guard = 0;
    co_sdo_deferred = 3;
    co_tx_guard = 0;
    co_wait_guard = 0;
    for (CoTxSlot& s : co_tx_slots) {
        s.lock = 0;
        s.state = CO_SLOT_READY;
    }
    co_hb_time_ms = 1200;
    co_hb_countdown = 17;
    co_wait_ticks = 4;

    co_init(nullptr);

    EXPECT_EQ(co_tick_guard, CO_GUARD_FREE);
    EXPECT_EQ(co_node_id, 0);
    EXPECT_EQ(co_node_state, CO_STATE_UNKNOWN);
    EXPECT_EQ(co_net_error, 0);
    EXPECT_EQ(co_sdo_timeout_ms, 600u);
    EXPECT_EQ(co_sdo_result, 0);
    EXPECT_EQ(co_sdo_abort_code, 0u);
    EXPECT_EQ(co_err_index, 0);
    EXPECT_EQ(co_err_subindex, 0);
    EXPECT_EQ(co_err_result, 0);
    EXPECT_EQ(co_err_abort_code, 0u);
    EXPECT_EQ(co_sdo_cobid_tx, CO_COBID_INVALID);
    EXPECT_EQ(co_sdo_cobid_rx, CO_COBID_INVALID);
    EXPECT_EQ(co_sdo_channel.lock, CO_GUARD_FREE);
    EXPECT_EQ(co_sdo_channel.claimed, 0);
    EXPECT_EQ(co_sdo_channel.countdown, co_cfg.tick_ms == 20 ? 31 : 61);
    EXPECT_EQ(co_sdo_channel.x.status, 0);
    EXPECT_EQ(co_sdo_channel.x.abort_code, 0u);
    EXPECT_EQ(co_sdo_guard, CO_GUARD_FREE);
    EXPECT_EQ(co_sdo_deferred, 0);
    EXPECT_EQ(co_tx_guard, CO_GUARD_FREE);
    EXPECT_EQ(co_wait_guard, CO_GUARD_FREE);
    for (const CoTxSlot& s : co_tx_slots) {
        EXPECT_EQ(s.lock, CO_GUARD_FREE);
        EXPECT_EQ(s.state, CO_SLOT_EMPTY);
    }
    // Not the library start's business: the reset-and-wait owns the heartbeat pair.
    EXPECT_EQ(co_hb_time_ms, 1200);
    EXPECT_EQ(co_hb_countdown, 17);
    EXPECT_EQ(co_wait_ticks, 4);
    co_hb_time_ms = 0;
    co_hb_countdown = -1;
    co_wait_ticks = 0;
}

}  // namespace
