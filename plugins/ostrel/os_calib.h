// Calibration arithmetic of the supply's two measurement paths (voltage in mV, current in
// µA): the smallest readings a calibration accepts, the new gain and offset of a path from
// an instrument reference, and the offset that cancels a zero reading. No bus access here.
//
//   if (os_reading_too_small(i_measured, OS_MIN_CAL_CURRENT_UA)) refuse(HV_ST_LOW_CURRENT);
//   OsPathCal c;
//   if (!os_calibrate_path(i_ref, i_measured, stored_gain, stored_offset, &c))
//       refuse(HV_ST_BAD_CURRENT_CAL);                 // nothing may be written
//   write(gain = c.gain, offset = c.offset);
#pragma once
#include <cstdint>

// A path is calibrated only from a reading at least this large (absolute value).
constexpr int32_t OS_MIN_CAL_CURRENT_UA = 50;
constexpr int32_t OS_MIN_CAL_VOLTAGE_MV = 100000;  // 100 V

// New gain (IEEE 754 single) and offset of one measurement path.
struct OsPathCal {
    float gain;
    int32_t offset;
};

// True when |measured| < minimum (also right for the most negative reading).
bool os_reading_too_small(int32_t measured, int32_t minimum);

// The path's new gain and offset so that it reads `reference` where it read `measured`:
// r = reference / measured, computed in extended precision and rounded to a single;
// gain = r x stored gain (single); offset = stored offset x r truncated toward zero.
// Returns false and leaves *out alone when the new gain is not a finite positive number
// (a zero or negative reference, a zero or opposite-signed reading, an unusable stored
// gain) or the new offset does not fit 32 bits: such a value would ruin the path.
bool os_calibrate_path(int32_t reference, int32_t measured, float stored_gain, int32_t stored_offset, OsPathCal* out);

// The offset that makes a path read 0 where it reads `reading` with offset 0: -reading,
// saturated at the most positive offset for the most negative reading.
int32_t os_zero_offset(int32_t reading);

// Results of the calibration checks (status row 1).
constexpr int16_t HV_ST_LOW_CURRENT = -300;       // |current| below OS_MIN_CAL_CURRENT_UA
constexpr int16_t HV_ST_LOW_VOLTAGE = -301;       // |voltage| below OS_MIN_CAL_VOLTAGE_MV
constexpr int16_t HV_ST_ZERO_CURRENT_REF = -302;  // instrument current 0: nothing done
constexpr int16_t HV_ST_ZERO_VOLTAGE_REF = -303;  // instrument voltage 0: nothing done
constexpr int16_t HV_ST_BAD_CURRENT_CAL = -304;   // current gain or offset unusable: not written
constexpr int16_t HV_ST_BAD_VOLTAGE_CAL = -305;   // voltage gain or offset unusable: not written
// Result of the zero offset: the supply is not off (output above the high-voltage level, not
// measured, or reported on), so there is no zero reading to take.
constexpr int16_t HV_ST_OUTPUT_NOT_OFF = -306;
