// Value text -> value: integers with radix prefixes, reals with '.' or ',', booleans,
// visible strings, and the $NODEID token of node-relative values.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include "le_bytes.h"
#include "val_text.h"
#include "val_types.h"

DD_BUILD_BEGIN

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Worth of c as a digit, or 99 when it is none.
int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 99;
}

void store_low(ValueSlot& slot, uint64_t value, int bytes) {
    le_put_uint(slot.bytes, value, static_cast<size_t>(bytes));
}

}  // namespace

int16_t val_int_from_text(ValueSlot& slot, const char* text, uint16_t type, int radix, uint16_t& consumed) {
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    const char* p = text;
    while (*p && *p != '-' && !is_digit(*p) && !is_letter(*p)) ++p;
    consumed = static_cast<uint16_t>(consumed + (p - text));
    if (*p == '\0') return VAL_ERR_EMPTY;

    if (radix == 0) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            radix = 16;
            p += 2;
            consumed = static_cast<uint16_t>(consumed + 2);
        } else if (p[0] == '0') {
            radix = 8;
            ++p;
            ++consumed;
        } else {
            radix = 10;
        }
    } else if (radix < 2 || radix > 36) {
        return VAL_ERR_RADIX;
    }

    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
        ++consumed;
    }

    // Unsigned accumulation wraps instead of overflowing; `overflow` remembers that the
    // digits did not fit 64 bits, so that every type refuses them.
    uint64_t magnitude = 0;
    bool overflow = false;
    for (int d; (d = digit_value(*p)) < radix; ++p) {
        if (magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix)) overflow = true;
        magnitude = magnitude * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
        ++consumed;
    }

    const uint64_t result_bits = negative ? 0 - magnitude : magnitude;
    const int64_t result = static_cast<int64_t>(result_bits);
    // The signed result is only meaningful for range checks when it fits 64 bits.
    const bool fits = !overflow && (negative ? magnitude <= (uint64_t{1} << 63) : magnitude < (uint64_t{1} << 63));
    auto in_range = [&](int64_t lo, int64_t hi) { return fits && result >= lo && result <= hi; };

    switch (type) {
    case VAL_INTEGER8:
        store_low(slot, result_bits, 1);
        return in_range(-128, 127) ? VAL_OK : VAL_ERR_RANGE;
    case VAL_INTEGER16:
        store_low(slot, result_bits, 2);
        return in_range(-32768, 32767) ? VAL_OK : VAL_ERR_RANGE;
    case VAL_INTEGER24:
    case VAL_INTEGER32:
        store_low(slot, result_bits, 4);
        return in_range(INT32_MIN, INT32_MAX) ? VAL_OK : VAL_ERR_RANGE;
    case VAL_UNSIGNED8:
        store_low(slot, magnitude, 1);
        return in_range(0, 255) ? VAL_OK : VAL_ERR_RANGE;
    case VAL_UNSIGNED16:
        store_low(slot, magnitude, 2);
        return in_range(0, 65535) ? VAL_OK : VAL_ERR_RANGE;
    case VAL_UNSIGNED24:
    case VAL_UNSIGNED32:
        store_low(slot, magnitude, 4);
        return in_range(0, UINT32_MAX) ? VAL_OK : VAL_ERR_RANGE;
    case VAL_INTEGER40:
    case VAL_INTEGER48:
    case VAL_INTEGER56:
    case VAL_INTEGER64:
        store_low(slot, result_bits, 8);
        return fits ? VAL_OK : VAL_ERR_RANGE;
    case VAL_UNSIGNED40:
    case VAL_UNSIGNED48:
    case VAL_UNSIGNED56:
    case VAL_UNSIGNED64:
        // As for the narrower unsigned types, a negative number is out of range ("-0" is 0).
        store_low(slot, magnitude, 8);
        return !overflow && (!negative || magnitude == 0) ? VAL_OK : VAL_ERR_RANGE;
    default:
        return VAL_ERR_TYPE;
    }
}

int16_t val_real_from_text(ValueSlot& slot, const char* text, uint16_t type, uint16_t& consumed) {
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    if (type != VAL_REAL32 && type != VAL_REAL64) return VAL_ERR_TYPE;
    const char* p = text;
    while (*p && *p != '-' && !is_digit(*p)) ++p;
    if (*p == '\0') {
        consumed = static_cast<uint16_t>(consumed + (p - text));
        return VAL_ERR_EMPTY;
    }
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // The digits go into one 64-bit integer with a decimal exponent, so "3.25" is 325
    // divided by 100 and rounds only at the end. Once the integer holds 18 digits, further
    // integer digits only raise the exponent and further fraction digits are read but
    // ignored. Leading zeros of the fraction always count: 0.000...0123 keeps its magnitude.
    constexpr uint64_t digits_limit = 1000000000000000000ull;  // 10^18
    uint64_t digits = 0;
    int exponent = 0;
    bool in_fraction = false;
    for (;; ++p) {
        if (is_digit(*p)) {
            if (digits < digits_limit) {
                digits = digits * 10 + static_cast<uint64_t>(*p - '0');
                if (in_fraction && exponent > -100000) --exponent;
            } else if (!in_fraction && exponent < 100000) {
                ++exponent;
            }
        } else if ((*p == '.' || *p == ',') && !in_fraction) {
            in_fraction = true;
        } else {
            break;
        }
    }
    consumed = static_cast<uint16_t>(consumed + (p - text));
    // Powers of ten up to 1e22 are exact doubles.
    constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(digits);
    if (digits != 0) {
        for (; exponent > 22; exponent -= 22) value *= 1e22;
        for (; exponent < -22; exponent += 22) value /= 1e22;
        if (exponent >= 0)
            value *= exact_powers[exponent];
        else
            value /= exact_powers[-exponent];
    }
    if (negative) value = -value;

    if (type == VAL_REAL32) {
        // Out-of-range values become infinities explicitly (a plain conversion would be
        // undefined); those less than half a unit above the largest single round to it.
        constexpr double float_limit = static_cast<double>(FLT_MAX) + 0x1p103;
        float f;
        if (value >= float_limit)
            f = std::numeric_limits<float>::infinity();
        else if (value <= -float_limit)
            f = -std::numeric_limits<float>::infinity();
        else if (value > FLT_MAX)
            f = FLT_MAX;
        else if (value < -FLT_MAX)
            f = -FLT_MAX;
        else
            f = static_cast<float>(value);
        std::memcpy(slot.bytes, &f, sizeof f);
    } else {
        std::memcpy(slot.bytes, &value, sizeof value);
    }
    return VAL_OK;
}

int16_t val_bool_from_text(ValueSlot& slot, const char* text, uint16_t& consumed) {
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    const char* p = text;
    while (*p && !std::strchr("FfTt01", *p)) ++p;
    if (*p == '\0') {
        consumed = static_cast<uint16_t>(consumed + (p - text));
        return VAL_ERR_EMPTY;
    }
    slot.bytes[0] = (*p == 'T' || *p == 't' || *p == '1') ? 1 : 0;
    consumed = static_cast<uint16_t>(consumed + (p - text) + 1);
    return VAL_OK;
}

int16_t val_from_text(ValueSlot& slot, const char* text, uint16_t type, uint16_t& consumed) {
    if (type == VAL_BOOLEAN) return val_bool_from_text(slot, text, consumed);
    if (type == VAL_REAL32 || type == VAL_REAL64) return val_real_from_text(slot, text, type, consumed);
    return val_int_from_text(slot, text, type, 0, consumed);
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A typed integer is one number in the prefix, sign and digit rules of the file texts:
// it starts with a sign or a digit, every character takes part, and it has a digit that
// is not the "0x" of its prefix (so "-" and "0x" alone are no number).
bool whole_integer(const std::string& v, uint16_t consumed) {
    if (consumed != v.size() || (v[0] != '-' && !is_digit(v[0]))) return false;
    const size_t from = (v.size() > 1 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) ? 2 : 0;
    return v.find_first_not_of('-', from) != std::string::npos;
}

// A type that moves fewer bytes than it is stored in (INTEGER24 and UNSIGNED24 in 4,
// INTEGER40..56 and UNSIGNED40..56 in 8) holds only numbers those bytes can carry.
bool fits_transfer_size(const ValueSlot& slot, uint16_t type) {
    const unsigned bits = 8u * val_type_size(type);
    const uint64_t v = val_slot_get(slot);
    switch (type) {
    case VAL_INTEGER24:
    case VAL_INTEGER40:
    case VAL_INTEGER48:
    case VAL_INTEGER56: {
        const int64_t sv =
            type == VAL_INTEGER24 ? static_cast<int32_t>(static_cast<uint32_t>(v)) : static_cast<int64_t>(v);
        const int64_t limit = int64_t{1} << (bits - 1);
        return sv >= -limit && sv < limit;
    }
    case VAL_UNSIGNED24:
    case VAL_UNSIGNED40:
    case VAL_UNSIGNED48:
    case VAL_UNSIGNED56:
        return v < (uint64_t{1} << bits);
    default:
        return true;  // moves every byte it is stored in; the range check has done the rest
    }
}

bool equals_ignoring_case(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

int16_t val_from_typed_text(ValueSlot& slot, const char* text, uint16_t type) {
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    if (text == nullptr) text = "";
    const char* begin = text;
    while (is_blank(*begin)) ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && is_blank(end[-1])) --end;
    if (begin == end) return VAL_ERR_EMPTY;
    // The parsers count what they consume in 16 bits; no value is that long.
    if (end - begin > 1000) return VAL_ERR_RANGE;
    std::string v(begin, end);
    uint16_t used = 0;
    int16_t status = VAL_ERR_RANGE;

    if (type == VAL_BOOLEAN) {
        for (const char* word : {"TRUE", "FALSE", "T", "F", "1", "0"})
            if (equals_ignoring_case(v, word)) status = val_bool_from_text(slot, v.c_str(), used);
    } else if (type == VAL_REAL32 || type == VAL_REAL64) {
        const bool has_digit = v.find_first_of("0123456789") != std::string::npos;
        // ".5" is 0.5 (the file rule would skip the point).
        const size_t sign = v[0] == '-' ? 1 : 0;
        if (sign < v.size() && (v[sign] == '.' || v[sign] == ',')) v.insert(sign, "0");
        const bool starts_right = v[0] == '-' || is_digit(v[0]);
        status = val_real_from_text(slot, v.c_str(), type, used);
        if (status == VAL_OK && (!starts_right || !has_digit || used != v.size())) status = VAL_ERR_RANGE;
        if (status == VAL_OK) {
            double d;
            if (type == VAL_REAL32) {
                float f;
                std::memcpy(&f, slot.bytes, sizeof f);
                d = f;
            } else {
                std::memcpy(&d, slot.bytes, sizeof d);
            }
            if (std::isinf(d)) status = VAL_ERR_RANGE;
        }
    } else if (val_type_size(type) != 0 && val_type_size(type) <= VAL_SLOT_SIZE) {
        status = val_int_from_text(slot, v.c_str(), type, 0, used);
        if (status == VAL_OK && (!whole_integer(v, used) || !fits_transfer_size(slot, type))) status = VAL_ERR_RANGE;
    } else {
        status = VAL_ERR_TYPE;
    }
    if (status != VAL_OK) std::memset(slot.bytes, 0, sizeof slot.bytes);
    return status;
}

int16_t val_str_from_text(char* field, const char* text, size_t field_size, uint16_t& consumed) {
    if (field_size == 0) return VAL_ERR_EMPTY;
    std::memset(field, 0, field_size);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && (*p <= 0x20 || *p > 0x7E)) ++p;
    if (*p == '\0') {
        consumed = static_cast<uint16_t>(consumed + (p - reinterpret_cast<const unsigned char*>(text)));
        return VAL_ERR_EMPTY;
    }
    size_t n = 0;
    for (; n + 1 < field_size && *p; ++n, ++p) field[n] = (*p < 0x20 || *p > 0x7E) ? ' ' : static_cast<char>(*p);
    consumed = static_cast<uint16_t>(consumed + (p - reinterpret_cast<const unsigned char*>(text)));
    return VAL_OK;
}

int16_t val_find_nodeid(const char* text, uint16_t& consumed) {
    static constexpr char token[] = "$NODEID";
    constexpr size_t token_len = sizeof token - 1;
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < token_len && upper(p[i]) == token[i]) ++i;
        if (i == token_len) {
            consumed = static_cast<uint16_t>(consumed + (p - text) + token_len);
            return VAL_OK;
        }
    }
    return VAL_NO_NODEID;
}

DD_BUILD_END
