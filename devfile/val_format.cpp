// Value -> text: hex and decimal forms of integers, REAL texts cut to a digit count,
// booleans, strings and octet-string byte counts, as the object tables show them.
#include <cstdio>
#include <cstring>
#include "dd_variant.h"
#include "val_text.h"
#include "val_types.h"

DD_BUILD_BEGIN

namespace {

uint64_t low_bits(uint64_t value, int w) { return w >= 64 ? value : value & ((uint64_t{1} << w) - 1); }

// Copies as much of text as fits, always terminated.
void copy_text(char* out, size_t size, const char* text) {
    size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// printf of a REAL with the build's format, then cut right after the max_digits-th
// decimal digit; shorter texts keep their padding.
void real_text(char* out, double value, const char* format, int max_digits) {
    char wide[512];  // %f of the largest double needs about 320 characters
    std::snprintf(wide, sizeof wide, format, value);
    int digits = 0;
    for (char* p = wide; *p; ++p) {
        if (*p >= '0' && *p <= '9' && ++digits == max_digits) {
            p[1] = '\0';
            break;
        }
    }
    copy_text(out, VAL_TEXT_SIZE, wide);
}

}  // namespace

void val_to_hex_text(char* out, int w, uint64_t value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    if (w != 8 && w != 16 && w != 32) w = 64;
    out[0] = '0';
    out[1] = 'x';
    const int n = w / 4;
    for (int i = 0; i < n; ++i) out[2 + i] = hex[(value >> (4 * (n - 1 - i))) & 0xF];
    out[2 + n] = '\0';
}

void val_to_dec_text(char* out, int w, uint64_t value) {
    const bool is_signed = w < 0;
    int bits = is_signed ? -w : w;
    if (bits != 8 && bits != 16 && bits != 32) bits = 64;
    uint64_t v = low_bits(value, bits);
    char digits[24];
    int n = 0;
    char* o = out;
    if (is_signed && (v >> (bits - 1)) & 1) {
        *o++ = '-';
        v = low_bits(0 - v, bits);  // two's-complement magnitude; 2^(bits-1) for the minimum
    }
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *o++ = digits[--n];
    *o = '\0';
}

void val_to_text(uint16_t type, uint8_t radix, const ValueSlot& slot, const char* field, uint32_t octet_count,
                 char name_out[VAL_NAME_SIZE], char text_out[VAL_TEXT_SIZE]) {
    name_out[0] = '\0';
    text_out[0] = '\0';
    const ValTypeInfo* t = val_type_info(type);
    if (!t || t->name[0] == '\0') return;
    copy_text(name_out, VAL_NAME_SIZE, t->name);
    switch (t->kind) {
    case ValKind::Boolean:
        copy_text(text_out, VAL_TEXT_SIZE, slot.bytes[0] ? "TRUE" : "FALSE");
        break;
    case ValKind::Signed:
    case ValKind::Unsigned:
        if (radix == 16)
            val_to_hex_text(text_out, t->width, val_slot_get(slot));
        else
            val_to_dec_text(text_out, t->kind == ValKind::Signed ? -t->width : t->width, val_slot_get(slot));
        break;
    case ValKind::Real:
        if (type == VAL_REAL32) {
            float f;
            std::memcpy(&f, slot.bytes, sizeof f);
            real_text(text_out, f, dd_cfg.real32_format, 8);
        } else {
            double d;
            std::memcpy(&d, slot.bytes, sizeof d);
            real_text(text_out, d, dd_cfg.real64_format, 16);
        }
        break;
    case ValKind::String:
        if (field) {
            // The field may be full without a terminator; never read past it.
            size_t n = strnlen(field, VAL_TEXT_SIZE - 1);
            std::memcpy(text_out, field, n);
            text_out[n] = '\0';
        }
        break;
    case ValKind::Octets:
        if (octet_count != 0) std::snprintf(text_out, VAL_TEXT_SIZE, "%-1u byte(s) processed", octet_count);
        break;
    case ValKind::None:
        break;
    }
}

DD_BUILD_END
