// Calibration arithmetic of the supply's measurement paths.
#include "os_calib.h"
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>

bool os_reading_too_small(int32_t measured, int32_t minimum) {
    // Widening before llabs keeps INT32_MIN from overflowing: it becomes 2147483648, never below a
    // minimum.
    return std::llabs(static_cast<long long>(measured)) < minimum;
}

bool os_calibrate_path(int32_t reference, int32_t measured, float stored_gain, int32_t stored_offset, OsPathCal* out) {
    if (out == nullptr || measured == 0) return false;
    // E.g. reference 1000, measured 980, stored gain 1.0, offset 50: r ≈ 1.0204, gain ≈ 1.0204,
    // offset 51.02 truncated to 51.
    const float r = static_cast<float>(static_cast<long double>(reference) / measured);
    const float gain = r * stored_gain;
    // The negated comparison also rejects NaN, which fails every comparison.
    if (!std::isfinite(gain) || !(gain > 0.0f)) return false;
    // 31 bits times 24 bits fit the 64-bit mantissa: the product is exact before truncation.
    const long double offset = std::trunc(static_cast<long double>(stored_offset) * r);
    if (!(offset >= std::numeric_limits<int32_t>::min() && offset <= std::numeric_limits<int32_t>::max())) return false;
    out->gain = gain;
    out->offset = static_cast<int32_t>(offset);
    return true;
}

int32_t os_zero_offset(int32_t reading) {
    // -INT32_MIN has no int32 value, so it saturates at INT32_MAX.
    if (reading == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
    return -reading;
}
