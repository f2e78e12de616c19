// Transmit queue: which slots a frame may use, frames the host refuses, and frames queued
// from inside a send.
#include <gtest/gtest.h>
#include <cstring>
#include "canopen.h"
#include "co_bus.h"
#include "test_host.h"

namespace {

struct TxQueue : testing::Test {
    void SetUp() override { cobus::start(5); }
    void TearDown() override { cobus::stop(); }
};

CanMsg tx_frame(uint32_t id) { return cobus::frame(id, {0x11, 0x22}); }

std::vector<uint32_t> sent_ids() {
    std::vector<uint32_t> ids;
    for (const CanMsg& m : th::host().sent) ids.push_back(m.id);
    return ids;
}

constexpr int16_t expected_net_error = co_cfg.keeps_net_error ? CO_ERR_TX : 0;

TEST_F(TxQueue, SlotChoiceFollowsTheCobIdWhileAFlushRuns) {
    std::vector<int16_t> results;
    bool first = true;
    cobus::respond([&](const CanMsg&) {
        if (!first) return;
        first = false;
        for (uint32_t id : {0x101u, 0x180u, 0x100u, 0x181u}) {
            CanMsg m = tx_frame(id);
            results.push_back(co_send_msg(&m));
        }
    });
    CanMsg m = tx_frame(0x200);
    EXPECT_EQ(co_send_msg(&m), CO_OK);
    if constexpr (co_cfg.slot0_reserved) {
        // 0x101 takes slot 0; 0x180 finds slot 0 taken and fails although slots 2..7 are
        // free; 0x100 and 0x181 go to slots 2 and 3 and leave with the running flush.
        EXPECT_EQ(results, (std::vector<int16_t>{0, CO_ERR_TX, 0, 0}));
        EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x200, 0x100, 0x181}));
        EXPECT_EQ(co_tx_slots[0].state, CO_SLOT_READY);
        EXPECT_EQ(co_net_error, expected_net_error);
        cobus::run_ticks(1);  // slot 0 goes out with the next tick's flush
        EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x200, 0x100, 0x181, 0x101}));
    } else {
        // Older build: every frame may use every slot.
        EXPECT_EQ(results, (std::vector<int16_t>{0, 0, 0, 0}));
        EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x200, 0x101, 0x180, 0x100, 0x181}));
        EXPECT_EQ(co_net_error, 0);
    }
    for (const CoTxSlot& s : co_tx_slots) EXPECT_EQ(s.state, CO_SLOT_EMPTY);
}

TEST_F(TxQueue, FrameWaitingForItsSlotIsSentByTheNextPass) {
    if constexpr (!co_cfg.slot0_reserved) GTEST_SKIP() << "the older build has no reserved slot";
    // Leave 0x101 ready in slot 0 (queued from inside a flush, behind the flush position).
    bool first = true;
    cobus::respond([&](const CanMsg&) {
        if (!first) return;
        first = false;
        CanMsg m = tx_frame(0x101);
        co_send_msg(&m);
    });
    CanMsg m = tx_frame(0x200);
    co_send_msg(&m);
    ASSERT_EQ(co_tx_slots[0].state, CO_SLOT_READY);
    // Outside a flush the first pass fails, the queue is flushed and the second pass takes
    // the slot; the paced build waits one tick between the passes.
    const int before = cobus::ticks();
    CanMsg next = tx_frame(0x180);
    EXPECT_EQ(co_send_msg(&next), CO_OK);
    EXPECT_EQ(cobus::ticks() - before, co_cfg.tick_between_tx_passes ? 1 : 0);
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x200, 0x101, 0x180}));
    EXPECT_EQ(co_net_error, 0);
}

TEST_F(TxQueue, RefusedFrameIsDroppedNotRetried) {
    th::host().send_result = 0;
    CanMsg m = tx_frame(0x000);
    EXPECT_EQ(co_send_msg(&m), CO_OK);
    EXPECT_EQ(co_net_error, expected_net_error);
    for (const CoTxSlot& s : co_tx_slots) {
        EXPECT_EQ(s.state, CO_SLOT_EMPTY);
        EXPECT_EQ(s.lock, CO_GUARD_FREE);
    }
    cobus::run_ticks(2);
    EXPECT_EQ(th::host().sent.size(), 1u);
}

TEST_F(TxQueue, SendFromInsideASendGivesUpAfterOnePassWhenNoSlotIsFree) {
    std::vector<int16_t> results;
    int ticks_inside = -1;
    bool first = true;
    cobus::respond([&](const CanMsg&) {
        if (!first) return;
        first = false;
        const int before = cobus::ticks();
        for (int i = 0; i < 9; ++i) {
            CanMsg m = tx_frame(0x102);
            const int16_t rc = co_send_msg(&m);
            results.push_back(rc);
            if (rc != CO_OK) break;
        }
        ticks_inside = cobus::ticks() - before;
    });
    CanMsg m = tx_frame(0x101);
    EXPECT_EQ(co_send_msg(&m), CO_OK);
    EXPECT_EQ(ticks_inside, 0);  // no waiting inside a flush
    // Slot 0 is the only one for 0x101..0x180; the older build fills the other 7 first.
    const size_t queued = co_cfg.slot0_reserved ? 0 : 7;
    ASSERT_EQ(results.size(), queued + 1);
    EXPECT_EQ(results.back(), CO_ERR_TX);
    EXPECT_EQ(th::host().sent.size(), 1 + queued);
    EXPECT_EQ(co_net_error, expected_net_error);
}

TEST_F(TxQueue, NullFrameIsRefusedAndChangesNothing) {
    EXPECT_EQ(co_send_msg(nullptr), CO_ERR_TX);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(co_net_error, 0);
}

TEST_F(TxQueue, WholeRecordIsCopiedAndSentAtOnce) {
    CanMsg m = cobus::frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8});
    m.flags = 0x0010;
    m.ts = 1234;
    EXPECT_EQ(co_send_msg(&m), CO_OK);
    ASSERT_EQ(th::host().sent.size(), 1u);
    EXPECT_EQ(std::memcmp(&th::host().sent[0], &m, sizeof m), 0);
}

}  // namespace
