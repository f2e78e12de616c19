// Calibration arithmetic: the readings a calibration accepts, the new gain and offset of a
// path, and the values that must never reach the supply.
#include <cmath>
#include <cstdint>
#include <limits>
#include <gtest/gtest.h>
#include "os_calib.h"

namespace {

// Checks the calibration helpers on their own: which readings are large enough to calibrate from,
// how a reference and a reading give a path's new gain and offset, and which inputs
// os_calibrate_path refuses without touching its output. The two limits name the int32_t extremes
// used as edge inputs.
constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();

TEST(OstrelCalib, ReadingsBelowTheMinimumAreTooSmallWhateverTheirSign) {
    // Only the size counts: 49 and -49 fall under the current minimum of 50, while 50 and -50
    // pass. INT32_LOWEST passes too, so its size must be taken without overflowing.
    EXPECT_TRUE(os_reading_too_small(49, OS_MIN_CAL_CURRENT_UA));
    EXPECT_TRUE(os_reading_too_small(-49, OS_MIN_CAL_CURRENT_UA));
    EXPECT_TRUE(os_reading_too_small(0, OS_MIN_CAL_CURRENT_UA));
    EXPECT_FALSE(os_reading_too_small(50, OS_MIN_CAL_CURRENT_UA));
    EXPECT_FALSE(os_reading_too_small(-50, OS_MIN_CAL_CURRENT_UA));
    EXPECT_TRUE(os_reading_too_small(99999, OS_MIN_CAL_VOLTAGE_MV));
    EXPECT_FALSE(os_reading_too_small(100000, OS_MIN_CAL_VOLTAGE_MV));
    EXPECT_FALSE(os_reading_too_small(INT32_LOWEST, OS_MIN_CAL_VOLTAGE_MV));
}

TEST(OstrelCalib, GainAndOffsetFollowTheReferenceOverTheReading) {
    struct Case {
        int32_t ref, measured;
        float gain;
        int32_t offset;
        float new_gain;
        int32_t new_offset;
    };
    // The ratio r = ref / measured scales both values. For example, 500/400 gives 1.25, so gain
    // 1.0 becomes 1.25 and offset 80 becomes 100. The scaled offset is truncated toward zero.
    const Case cases[] = {
        {500, 400, 1.0f, 80, 1.25f, 100},
        {2000000, 1600000, 1.0f, 80, 1.25f, 100},
        {2000000, 1600000, 1.25f, 80, 1.5625f, 100},
        {400, 500, 1.0f, -81, 0.8f, -64},    // -64.8 truncated toward zero
        {500, 400, 1.0f, -81, 1.25f, -101},  // -101.25
        {-500, -400, 1.0f, 7, 1.25f, 8},     // both negative: still a positive gain
        {2, 3, 1.0f, 3, 2.0f / 3.0f, 2},     // r is a single first: 3 x 0.6666667 is 2.0000001, not 1.99..
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ref << " / " << c.measured);
        OsPathCal out{};
        ASSERT_TRUE(os_calibrate_path(c.ref, c.measured, c.gain, c.offset, &out));
        EXPECT_EQ(out.gain, c.new_gain);
        EXPECT_EQ(out.offset, c.new_offset);
    }
}

TEST(OstrelCalib, ValuesThatWouldRuinThePathAreRefused) {
    struct Case {
        const char* what;
        int32_t ref, measured;
        float gain;
        int32_t offset;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case must return false and leave the preset 9.0f and 9 in out. The cases are a zero
    // reference, a zero reading or one opposite in sign to the reference, a stored gain that is
    // zero, NaN or infinite, and results too large for a float or an int32_t, such as
    // INT32_HIGHEST times 2.
    const Case cases[] = {
        {"zero reference", 0, 400, 1.0f, 80},
        {"negative reading", 500, -400, 1.0f, 80},
        {"zero reading", 500, 0, 1.0f, 80},
        {"stored gain 0", 500, 400, 0.0f, 80},
        {"stored gain NaN", 500, 400, nan, 80},
        {"stored gain infinite", 500, 400, inf, 80},
        {"gain overflows a single", 3000000, 1, 3.0e38f, 0},
        {"offset overflows 32 bits", 2000000, 1000000, 1.0f, INT32_HIGHEST},
        {"offset underflows 32 bits", 2000000, 1000000, 1.0f, INT32_LOWEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsPathCal out{9.0f, 9};
        EXPECT_FALSE(os_calibrate_path(c.ref, c.measured, c.gain, c.offset, &out));
        EXPECT_EQ(out.gain, 9.0f);
        EXPECT_EQ(out.offset, 9);
    }
}

TEST(OstrelCalib, ZeroOffsetCancelsTheReading) {
    // The offset is the negated reading, except for INT32_LOWEST, whose negation does not fit and
    // is held at INT32_HIGHEST.
    EXPECT_EQ(os_zero_offset(123), -123);
    EXPECT_EQ(os_zero_offset(-5), 5);
    EXPECT_EQ(os_zero_offset(0), 0);
    EXPECT_EQ(os_zero_offset(INT32_HIGHEST), -INT32_HIGHEST);
    EXPECT_EQ(os_zero_offset(INT32_LOWEST), INT32_HIGHEST);
}

}  // namespace
