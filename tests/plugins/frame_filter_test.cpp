// The received-frames filter every plug-in applies: remote and 29-bit frames skipped, the
// rest normalised in place.
#include <vector>
#include <gtest/gtest.h>
#include "frame_filter.h"
#include "frame_text.h"

namespace {

CanMsg msg(uint32_t id, uint8_t len, uint16_t flags) {
    CanMsg m = th::frame(id, {1, 2, 3, 4, 5, 6, 7, 8});
    m.len = len;
    m.flags = flags;
    return m;
}

TEST(FrameFilter, SkipsRemoteAndExtendedAndNormalisesTheRestInPlace) {
    std::vector<CanMsg> in = {
        msg(0x181, 8, 0),            // kept as is
        msg(0x701, 1, 0x0001),       // remote: skipped
        msg(0x18FF0581, 8, 0x0004),  // 29-bit: skipped
        msg(0x1581, 15, 0x0002),     // other flag bits do not matter: kept, id and len fixed
        msg(0x0FFFF, 9, 0x0008),
    };
    std::vector<CanMsg> routed;
    qv_for_each_received(in.data(), static_cast<int>(in.size()), [&](const CanMsg& m) { routed.push_back(m); });
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_EQ(routed[0].id, 0x181u);
    EXPECT_EQ(routed[0].len, 8);
    EXPECT_EQ(routed[1].id, 0x581u);
    EXPECT_EQ(routed[1].len, 8);
    EXPECT_EQ(routed[2].id, 0x7FFu);
    // Kept frames are rewritten in the caller's array; skipped ones are left alone.
    EXPECT_EQ(in[3].id, 0x581u);
    EXPECT_EQ(in[3].len, 8);
    EXPECT_EQ(in[2].id, 0x18FF0581u);
    EXPECT_EQ(in[1].len, 1);
}

TEST(FrameFilter, CountZeroOrNegativeOrNoArrayDoesNothing) {
    CanMsg m = msg(0x1581, 12, 0);
    int calls = 0;
    auto count = [&](const CanMsg&) { ++calls; };
    qv_for_each_received(&m, 0, count);
    qv_for_each_received(&m, -3, count);
    qv_for_each_received(nullptr, 4, count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m.id, 0x1581u);
    EXPECT_EQ(m.len, 12);
}

}  // namespace
