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

int polls = 0;
gint counting_poll(GPollFD* fds, guint n, gint timeout) {
    ++polls;
    return g_poll(fds, n, timeout);
}

// A tick without a wait in its body leaves the main loop asleep until the next one.
TEST_F(Tick, EachTickWakesTheMainLoopOnce) {
    GPollFunc before = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, counting_poll);
    polls = 0;
    cobus::run_ticks(20);
    g_main_context_set_poll_func(nullptr, before);
    EXPECT_LE(polls, 22);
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

int init_ticks = 0;
void count_init_tick() { ++init_ticks; }

// A run left in the middle of everything: channel held with a request pending, every
// transmit slot filled behind a held queue guard, SDO and wait guards held, COB-IDs, node,
// timeout and results of another session. co_init must leave none of it behind.
void leave_everything_held() {
    co_node_id = 9;
    co_sdo_select_cobids();
    SdoExchange x{};
    x.expected_cs = CO_SDO_SCS_UP_INI;
    x.msg.cs = CO_SDO_CCS_UP_INI;
    co_sdo_begin(&x);
    ASSERT_EQ(x.status, 1);
    ASSERT_TRUE(co_guard_enter(co_tx_guard));
    int queued = 0;
    for (uint32_t id : {0x101u, 0x201u, 0x202u, 0x203u, 0x204u, 0x205u, 0x206u, 0x207u}) {
        const CanMsg stale = cobus::frame(id, {1});
        queued += co_send_msg(&stale) == CO_OK;
    }
    ASSERT_EQ(queued, 8);
    const CanMsg one_more = cobus::frame(0x208, {1});
    ASSERT_EQ(co_send_msg(&one_more), CO_ERR_TX);
    co_sdo_enter();
    ASSERT_TRUE(co_guard_enter(co_wait_guard));
    co_sdo_timeout_ms = 5000;
    co_node_state = CO_STATE_OPERATIONAL;
    co_err_index = 0x3000;
    co_err_result = CO_ERR_ABORTED;
    co_err_abort_code = 0x06020000;
    th::host().sent.clear();
}

TEST_F(Tick, AfterInitAReadGoesOutByteForByteWhateverTheLastRunLeftHeld) {
    leave_everything_held();
    init_ticks = 0;
    co_init(count_init_tick);

    // Nothing of the old queue goes out, and the public state is that of a fresh start.
    co_tick_wait(2);
    EXPECT_EQ(init_ticks, 2);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(co_node_state, CO_STATE_UNKNOWN);
    EXPECT_EQ(co_net_error, 0);
    uint8_t buf[4] = {};
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_ERR_NODE);  // no node selected
    if constexpr (co_cfg.keeps_error_latch) {
        // The latch is open again: the first failure since the start is the one it holds.
        EXPECT_EQ(co_err_index, 0x2000);
        EXPECT_EQ(co_err_result, CO_ERR_NODE);
    }
    SdoRequest direct{};
    direct.mode = CO_SDO_READ;
    direct.data = buf;
    direct.size = sizeof buf;
    EXPECT_EQ(co_sdo_transfer(&direct), CO_ERR_SEND);  // the old COB-IDs are gone
    EXPECT_TRUE(th::host().sent.empty());

    // The guarded wait waits again.
    int before = init_ticks;
    co_wait_usec(static_cast<int32_t>(co_cfg.tick_ms) * 1000 * 2);
    EXPECT_EQ(init_ticks - before, 3);

    // A read of node 5 is exactly one request and its answer.
    co_err_result = 0;  // as the status line does once it has shown the failure
    co_node_id = 5;
    cobus::respond([](const CanMsg& m) {
        if (m.id == 0x605) cobus::deliver(cobus::frame(0x585, {0x43, 0x00, 0x20, 0x01, 1, 2, 3, 4}));
    });
    EXPECT_EQ(co_sdo_read(0x2000, 1, buf, sizeof buf), CO_OK);
    ASSERT_EQ(th::host().sent.size(), 1u);
    EXPECT_EQ(th::frame_text(th::host().sent[0]), "605: 40 00 20 01 00 00 00 00");
    EXPECT_EQ(buf[3], 4);

    // An unanswered one times out after the default 600 ms.
    cobus::respond(nullptr);
    before = init_ticks;
    EXPECT_EQ(co_sdo_read(0x2001, 2, buf, sizeof buf), CO_ERR_TIMEOUT);
    EXPECT_EQ(init_ticks - before, co_cfg.tick_ms == 20 ? 31 : 61);
    ASSERT_EQ(th::host().sent.size(), 3u);
    EXPECT_EQ(th::frame_text(th::host().sent[2]), "605: 80 01 20 02 00 00 04 05");
}

TEST_F(Tick, InitLeavesHeartbeatSupervisionToTheResetAndWait) {
    co_hb_time_ms = 1200;
    co_hb_countdown = 3;
    init_ticks = 0;
    co_init(count_init_tick);
    co_tick_wait(3);
    EXPECT_EQ(co_node_state, CO_STATE_LOST);
    co_hb_time_ms = 0;
    co_hb_countdown = -1;
}

}  // namespace
