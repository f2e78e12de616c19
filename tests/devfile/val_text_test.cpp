// Value-text rules: parsing of integer, real, boolean and string texts (values, status and
// consumed counts) and the hex, decimal and per-build REAL forms. Built once per reader build.
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include "dd_variant.h"
#include "val_text.h"

namespace {

struct IntCase {
    const char* text;
    uint16_t type;
    int radix;
    int16_t status;
    uint64_t slot;  // all 8 bytes as stored
    uint16_t consumed;
};

// Each row runs val_int_from_text on a fresh slot. Even on VAL_ERR_RANGE the slot keeps what the
// digits produced, and the consumed count still covers them. For example, "0x1FF" as UNSIGNED8
// leaves 0xFF and counts 5, and "-1" as UNSIGNED16 leaves the magnitude 1. Parsing stops at the
// first character that cannot continue the number: "09" in radix 0 stops after the octal "0", and
// "-0x10" stops after "-0".
TEST(ValIntFromText, TableOfTexts) {
    // Radix 0 lets the text choose its base: "0x" means hex, a leading "0" means octal ("032" is
    // 26), and anything else is decimal. An explicit radix takes no prefix, so "0x10" in radix 16
    // stops after "0". Radix 36 reads "zz" as 35*36+35 = 1295. Radixes 1 and 37 give VAL_ERR_RADIX
    // and consume nothing. Non-integer types give VAL_ERR_TYPE yet still count the 2 characters.
    const IntCase cases[] = {
        {"0x1A", VAL_UNSIGNED8, 0, VAL_OK, 0x1A, 4},
        {"032", VAL_UNSIGNED8, 0, VAL_OK, 26, 3},
        {"32", VAL_UNSIGNED8, 0, VAL_OK, 32, 2},
        {"0x100", VAL_UNSIGNED8, 0, VAL_ERR_RANGE, 0x00, 5},
        {"0x1FF", VAL_UNSIGNED8, 0, VAL_ERR_RANGE, 0xFF, 5},
        {"-1", VAL_UNSIGNED16, 0, VAL_ERR_RANGE, 0x0001, 2},
        {"-0", VAL_UNSIGNED16, 0, VAL_OK, 0, 2},
        {"-1", VAL_UNSIGNED64, 0, VAL_ERR_RANGE, 1, 2},
        {"-1", VAL_UNSIGNED40, 0, VAL_ERR_RANGE, 1, 2},
        {"-0x10", VAL_UNSIGNED48, 0, VAL_OK, 0, 2},
        {"0x-10", VAL_UNSIGNED56, 0, VAL_ERR_RANGE, 0x10, 5},
        {"-0", VAL_UNSIGNED64, 0, VAL_OK, 0, 2},
        {"  abc", VAL_UNSIGNED32, 0, VAL_OK, 0, 2},
        {"-0x10", VAL_INTEGER32, 0, VAL_OK, 0, 2},
        {"0x-10", VAL_INTEGER32, 0, VAL_OK, 0xFFFFFFF0, 5},
        {"", VAL_UNSIGNED8, 0, VAL_ERR_EMPTY, 0, 0},
        {"   ", VAL_INTEGER64, 0, VAL_ERR_EMPTY, 0, 3},
        {"0", VAL_UNSIGNED8, 0, VAL_OK, 0, 1},
        {"FALSE", VAL_UNSIGNED8, 0, VAL_OK, 0, 0},
        {"-", VAL_INTEGER8, 0, VAL_OK, 0, 1},
        {"-128", VAL_INTEGER8, 0, VAL_OK, 0x80, 4},
        {"-129", VAL_INTEGER8, 0, VAL_ERR_RANGE, 0x7F, 4},
        {"127", VAL_INTEGER8, 0, VAL_OK, 0x7F, 3},
        {"-32768", VAL_INTEGER16, 0, VAL_OK, 0x8000, 6},
        {"32768", VAL_INTEGER16, 0, VAL_ERR_RANGE, 0x8000, 5},
        {"-1", VAL_INTEGER24, 0, VAL_OK, 0xFFFFFFFF, 2},
        {"0x7FFFFFFF", VAL_INTEGER24, 0, VAL_OK, 0x7FFFFFFF, 10},
        {"-2147483648", VAL_INTEGER32, 0, VAL_OK, 0x80000000, 11},
        {"2147483648", VAL_INTEGER32, 0, VAL_ERR_RANGE, 0x80000000, 10},
        {"4294967295", VAL_UNSIGNED32, 0, VAL_OK, 0xFFFFFFFF, 10},
        {"4294967296", VAL_UNSIGNED32, 0, VAL_ERR_RANGE, 0, 10},
        {"0xFFFFFF", VAL_UNSIGNED24, 0, VAL_OK, 0xFFFFFF, 8},
        {"-1", VAL_INTEGER40, 0, VAL_OK, UINT64_MAX, 2},
        {"0xFFFFFFFFFFFFFFFF", VAL_UNSIGNED64, 0, VAL_OK, UINT64_MAX, 18},
        {"18446744073709551615", VAL_UNSIGNED64, 0, VAL_OK, UINT64_MAX, 20},
        {"-9223372036854775808", VAL_INTEGER64, 0, VAL_OK, 0x8000000000000000, 20},
        {"-9223372036854775809", VAL_INTEGER64, 0, VAL_ERR_RANGE, 0x7FFFFFFFFFFFFFFF, 20},
        {"9223372036854775808", VAL_INTEGER40, 0, VAL_ERR_RANGE, 0x8000000000000000, 19},
        // Digits beyond 64 bits wrap without fault, and every type refuses them.
        {"18446744073709551617", VAL_UNSIGNED8, 0, VAL_ERR_RANGE, 1, 20},
        {"18446744073709551615", VAL_INTEGER8, 0, VAL_ERR_RANGE, 0xFF, 20},
        {"18446744073709551616", VAL_UNSIGNED64, 0, VAL_ERR_RANGE, 0, 20},
        {"99999999999999999999999999999999999999", VAL_UNSIGNED64, 0, VAL_ERR_RANGE, 0 /* wrapped, not compared */, 38},
        {"1000]", VAL_UNSIGNED16, 16, VAL_OK, 0x1000, 4},
        {"1F00sub0A]", VAL_UNSIGNED16, 16, VAL_OK, 0x1F00, 4},
        {"0A]", VAL_UNSIGNED8, 16, VAL_OK, 0x0A, 2},
        {"10001]", VAL_UNSIGNED16, 16, VAL_ERR_RANGE, 0x0001, 5},
        {"0x10", VAL_UNSIGNED16, 16, VAL_OK, 0, 1},
        {"zz", VAL_UNSIGNED16, 36, VAL_OK, 35 * 36 + 35, 2},
        {"12", VAL_UNSIGNED16, 37, VAL_ERR_RADIX, 0, 0},
        {"12", VAL_UNSIGNED16, 1, VAL_ERR_RADIX, 0, 0},
        {"12", VAL_REAL32, 0, VAL_ERR_TYPE, 0, 2},
        {"12", VAL_VISIBLE_STRING, 0, VAL_ERR_TYPE, 0, 2},
        {"12", 0x0017, 0, VAL_ERR_TYPE, 0, 2},
        {"  +0x20 rest", VAL_UNSIGNED8, 0, VAL_OK, 0x20, 7},
        {"09", VAL_UNSIGNED8, 0, VAL_OK, 0, 1},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" type " + std::to_string(c.type) + " radix " +
                     std::to_string(c.radix));
        ValueSlot slot;
        // Filling the slot with 0xAA makes any byte the parser leaves unwritten show up in the
        // 64-bit comparison. An example is the bytes above 32 bits for INTEGER24 "-1", which must
        // read 0xFFFFFFFF and not carry 0xAA.
        std::memset(slot.bytes, 0xAA, sizeof slot.bytes);
        // The call adds to `used` rather than assigning it. Starting at 100 lets the check at the
        // end tell the two apart.
        uint16_t used = 100;
        EXPECT_EQ(val_int_from_text(slot, c.text, c.type, c.radix, used), c.status);
        // Only the 38-digit row is 30 characters or longer. Its wrapped value is not fixed by the
        // table, so only its status and count are checked.
        if (std::string(c.text).size() < 30) {
            EXPECT_EQ(val_slot_get(slot), c.slot);
        }
        EXPECT_EQ(used, 100 + c.consumed);
    }
}

// A 5000-digit text must end in VAL_ERR_RANGE with every digit counted, and 5000 still fits the
// 16-bit counter. The second call reuses `used` without resetting it and checks only the status.
TEST(ValIntFromText, LongDigitStringsAreOutOfRangeWithoutFault) {
    std::string digits(5000, '9');
    ValueSlot slot;
    uint16_t used = 0;
    EXPECT_EQ(val_int_from_text(slot, digits.c_str(), VAL_INTEGER64, 0, used), VAL_ERR_RANGE);
    EXPECT_EQ(used, 5000);
    EXPECT_EQ(val_int_from_text(slot, digits.c_str(), VAL_INTEGER32, 0, used), VAL_ERR_RANGE);
}

// A typed value must be one whole value of its type that fits what the bus carries.
TEST(ValFromTypedText, WholeValuesThatFitTheirType) {
    // val_from_typed_text returns no count. The whole text, apart from surrounding blanks or tabs,
    // must be one value, so "12x", "1 2", "+5", "-", "0x" and "09" are all refused. The slot is
    // left 0 on every refusal, clearing the 0xAA fill.
    const struct {
        const char* text;
        uint16_t type;
        int16_t status;
        uint64_t slot;  // all 8 bytes; 0 whenever refused
    } cases[] = {
        {"-56", VAL_INTEGER8, VAL_OK, 0xC8},
        {" 127\t", VAL_INTEGER8, VAL_OK, 0x7F},
        {"200", VAL_INTEGER8, VAL_ERR_RANGE, 0},
        {"0xC8", VAL_INTEGER8, VAL_ERR_RANGE, 0},
        {"70000", VAL_UNSIGNED16, VAL_ERR_RANGE, 0},
        {"12x", VAL_UNSIGNED16, VAL_ERR_RANGE, 0},
        {"1 2", VAL_UNSIGNED16, VAL_ERR_RANGE, 0},
        {"abc", VAL_UNSIGNED32, VAL_ERR_RANGE, 0},
        {"+5", VAL_UNSIGNED8, VAL_ERR_RANGE, 0},
        {"-", VAL_INTEGER8, VAL_ERR_RANGE, 0},
        {"0x", VAL_UNSIGNED8, VAL_ERR_RANGE, 0},
        {"09", VAL_UNSIGNED8, VAL_ERR_RANGE, 0},
        {"-0x10", VAL_INTEGER32, VAL_ERR_RANGE, 0},
        {"", VAL_UNSIGNED8, VAL_ERR_EMPTY, 0},
        {" \t ", VAL_REAL32, VAL_ERR_EMPTY, 0},
        {"0", VAL_UNSIGNED8, VAL_OK, 0},
        {"032", VAL_UNSIGNED8, VAL_OK, 26},
        {"0x1A", VAL_UNSIGNED8, VAL_OK, 0x1A},
        {"0x-10", VAL_INTEGER32, VAL_OK, 0xFFFFFFF0},
        {"-1", VAL_UNSIGNED64, VAL_ERR_RANGE, 0},
        {"-0", VAL_UNSIGNED64, VAL_OK, 0},
        {"18446744073709551615", VAL_UNSIGNED64, VAL_OK, UINT64_MAX},
        {"18446744073709551616", VAL_UNSIGNED64, VAL_ERR_RANGE, 0},
        // Types that move fewer bytes than they are stored in.
        {"8388607", VAL_INTEGER24, VAL_OK, 0x7FFFFF},
        {"-8388608", VAL_INTEGER24, VAL_OK, 0xFF800000},
        {"8388608", VAL_INTEGER24, VAL_ERR_RANGE, 0},
        {"0xFFFFFF", VAL_UNSIGNED24, VAL_OK, 0xFFFFFF},
        {"0x1000000", VAL_UNSIGNED24, VAL_ERR_RANGE, 0},
        {"-549755813888", VAL_INTEGER40, VAL_OK, 0xFFFFFF8000000000},
        {"549755813888", VAL_INTEGER40, VAL_ERR_RANGE, 0},
        {"0xFFFFFFFFFF", VAL_UNSIGNED40, VAL_OK, 0xFFFFFFFFFF},
        {"0x10000000000", VAL_UNSIGNED40, VAL_ERR_RANGE, 0},
        {"0xFFFFFFFFFFFFFF", VAL_UNSIGNED56, VAL_OK, 0xFFFFFFFFFFFFFF},
        {"0x100000000000000", VAL_UNSIGNED56, VAL_ERR_RANGE, 0},
        // Booleans as the table shows them, or as 1 and 0.
        {"TRUE", VAL_BOOLEAN, VAL_OK, 1},
        {"false", VAL_BOOLEAN, VAL_OK, 0},
        {"1", VAL_BOOLEAN, VAL_OK, 1},
        {"off", VAL_BOOLEAN, VAL_ERR_RANGE, 0},
        {"2", VAL_BOOLEAN, VAL_ERR_RANGE, 0},
        {"text", VAL_VISIBLE_STRING, VAL_ERR_TYPE, 0},
        {"1", VAL_OCTET_STRING, VAL_ERR_TYPE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" type " + std::to_string(c.type));
        ValueSlot slot;
        // The 0xAA fill proves that refusals zero all 8 bytes and that accepted values overwrite
        // every byte.
        std::memset(slot.bytes, 0xAA, sizeof slot.bytes);
        EXPECT_EQ(val_from_typed_text(slot, c.text, c.type), c.status);
        EXPECT_EQ(val_slot_get(slot), c.slot);
    }
}

// Reals accept a point or a comma as the separator and allow a leading or trailing separator. An
// exponent, a second point, a leading word, a bare "-" or "." are refused. A refusal stores 0 in
// both widths.
TEST(ValFromTypedText, RealsAreWholeAndFinite) {
    const struct {
        std::string text;
        int16_t status;
        double value;
    } cases[] = {
        {"3,25", VAL_OK, 3.25},
        {" -2.5 ", VAL_OK, -2.5},
        {".5", VAL_OK, 0.5},
        {"-,5", VAL_OK, -0.5},
        {"7.", VAL_OK, 7.0},
        {"1e5", VAL_ERR_RANGE, 0},
        {"1.2.3", VAL_ERR_RANGE, 0},
        {"abc 12.5", VAL_ERR_RANGE, 0},
        {"-", VAL_ERR_RANGE, 0},
        {".", VAL_ERR_RANGE, 0},
        {std::string(400, '9'), VAL_ERR_RANGE, 0},  // infinite in both widths
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ValueSlot s32, s64;
        EXPECT_EQ(val_from_typed_text(s32, c.text.c_str(), VAL_REAL32), c.status);
        EXPECT_EQ(val_from_typed_text(s64, c.text.c_str(), VAL_REAL64), c.status);
        float f;
        double d;
        std::memcpy(&f, s32.bytes, 4);
        std::memcpy(&d, s64.bytes, 8);
        // The expected value is cast to float because REAL32 stores a single. The accepted rows
        // are all exactly representable as a single.
        EXPECT_EQ(f, static_cast<float>(c.value));
        EXPECT_EQ(d, c.value);
    }
    // Finite as a double, not as a single.
    ValueSlot slot;
    // 10^39 exceeds FLT_MAX (about 3.4e38), so REAL32 refuses it, while a double holds it
    // finitely.
    EXPECT_EQ(val_from_typed_text(slot, ("1" + std::string(39, '0')).c_str(), VAL_REAL32), VAL_ERR_RANGE);
    EXPECT_EQ(val_from_typed_text(slot, ("1" + std::string(39, '0')).c_str(), VAL_REAL64), VAL_OK);
}

struct RealCase {
    const char* text;
    int16_t status;
    double value;
    uint16_t consumed;
};

// val_real_from_text is lenient. It skips leading characters that cannot start a number ("abc
// 12.5x" gives 12.5, counting 8) and stops at a second point or an 'e'. If no digit is found it
// gives VAL_ERR_EMPTY with the scanned characters counted, so "xyz" counts 3. A bare "-" yields
// -0.0. Per the table, ".5" reads as 5.0 here, unlike val_from_typed_text.
TEST(ValRealFromText, TableOfTexts) {
    const RealCase cases[] = {
        {"3,25", VAL_OK, 3.25, 4},
        {"1.2.3", VAL_OK, 1.2, 3},
        {"-2.5", VAL_OK, -2.5, 4},
        {"1e5", VAL_OK, 1.0, 1},
        {"abc 12.5x", VAL_OK, 12.5, 8},
        {"", VAL_ERR_EMPTY, 0.0, 0},
        {"xyz", VAL_ERR_EMPTY, 0.0, 3},
        {"0.0", VAL_OK, 0.0, 3},
        {"-", VAL_OK, -0.0, 1},
        {".5", VAL_OK, 5.0, 2},
        {"5.", VAL_OK, 5.0, 2},
        // Leading zeros of a long fraction keep their weight.
        {"0.000000000000000000000000000001234", VAL_OK, 1.234e-30, 35},
        {"0.1234567890123456789012345678901234567890", VAL_OK, 0.123456789012345678, 42},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        ValueSlot s32, s64;
        uint16_t used32 = 0, used64 = 0;
        EXPECT_EQ(val_real_from_text(s32, c.text, VAL_REAL32, used32), c.status);
        EXPECT_EQ(val_real_from_text(s64, c.text, VAL_REAL64, used64), c.status);
        float f;
        double d;
        std::memcpy(&f, s32.bytes, 4);
        std::memcpy(&d, s64.bytes, 8);
        EXPECT_EQ(f, static_cast<float>(c.value));
        // After a REAL32 parse, bytes 4..7 of the slot must be zero; only the low four bytes hold
        // the single.
        EXPECT_EQ(s32.bytes[4] | s32.bytes[5] | s32.bytes[6] | s32.bytes[7], 0);
        // EXPECT_DOUBLE_EQ allows a few units in the last place. That is enough for the
        // long-fraction rows; exact rounding is checked by the next test.
        EXPECT_DOUBLE_EQ(d, c.value);
        EXPECT_EQ(used32, c.consumed);
        EXPECT_EQ(used64, c.consumed);
    }
}

TEST(ValRealFromText, Real64TextsRoundToTheNearestDouble) {
    for (const auto& c : {std::pair<const char*, double>{"123456789.123456789", 123456789.123456789},
                          {"0.1", 0.1},
                          {"2.675", 2.675},
                          {"-1234.5678", -1234.5678},
                          {"98765432109876543210", 98765432109876543210.0}}) {
        SCOPED_TRACE(c.first);
        ValueSlot slot;
        uint16_t used = 0;
        // Each text must round to the same double the compiler gives the matching literal.
        // EXPECT_EQ allows no tolerance.
        ASSERT_EQ(val_real_from_text(slot, c.first, VAL_REAL64, used), VAL_OK);
        double d;
        std::memcpy(&d, slot.bytes, 8);
        EXPECT_EQ(d, c.second);
    }
}

TEST(ValRealFromText, HugeTextsStayFinitelyHandled) {
    std::string big(400, '9');
    ValueSlot slot;
    uint16_t used = 0;
    // Unlike val_from_typed_text, this call gives VAL_OK for 400 nines and stores infinity in the
    // single.
    EXPECT_EQ(val_real_from_text(slot, big.c_str(), VAL_REAL32, used), VAL_OK);
    float f;
    std::memcpy(&f, slot.bytes, 4);
    EXPECT_TRUE(f > 3e38f);  // infinity
    std::string fraction = "1." + std::string(500, '0') + "1";
    EXPECT_EQ(val_real_from_text(slot, fraction.c_str(), VAL_REAL64, used), VAL_OK);
    double d;
    std::memcpy(&d, slot.bytes, 8);
    EXPECT_DOUBLE_EQ(d, 1.0);
    // Just above the largest single, but nearer to it than to the next power: rounds down.
    EXPECT_EQ(val_real_from_text(slot, "340282350000000000000000000000000000000", VAL_REAL32, used), VAL_OK);
    std::memcpy(&f, slot.bytes, 4);
    EXPECT_EQ(f, FLT_MAX);
    EXPECT_EQ(val_real_from_text(slot, "-340282357000000000000000000000000000000", VAL_REAL32, used), VAL_OK);
    std::memcpy(&f, slot.bytes, 4);
    EXPECT_TRUE(std::isinf(f) && f < 0);
}

// Through val_from_text, a boolean accepts TRUE/FALSE in any case, 1/0, and, per the table, "off"
// as 0 (counting 2) and "on t" as 1 (counting 4). Leading blanks before an unknown word give
// VAL_ERR_EMPTY with 5 counted.
TEST(ValBoolFromText, TableOfTexts) {
    const struct {
        const char* text;
        int16_t status;
        uint8_t byte0;
        uint16_t consumed;
    } cases[] = {
        {"TRUE", VAL_OK, 1, 1}, {"false", VAL_OK, 0, 1},        {"1", VAL_OK, 1, 1},       {"0", VAL_OK, 0, 1},
        {"off", VAL_OK, 0, 2},  {"  yes", VAL_ERR_EMPTY, 0, 5}, {"", VAL_ERR_EMPTY, 0, 0}, {"on t", VAL_OK, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ValueSlot slot;
        std::memset(slot.bytes, 0xAA, 8);
        uint16_t used = 0;
        EXPECT_EQ(val_from_text(slot, c.text, VAL_BOOLEAN, used), c.status);
        // Comparing the whole slot with 0 or 1 shows that the 0xAA fill is replaced in all 8
        // bytes, including on VAL_ERR_EMPTY.
        EXPECT_EQ(val_slot_get(slot), c.byte0);
        EXPECT_EQ(used, c.consumed);
    }
}

// Type codes 0..0x1B are tried. Codes whose val_type_size is 0 are skipped, and so is
// VISIBLE_STRING, whose 84-byte field is checked through val_str_from_text instead.
TEST(ValFromText, EmptyTextIsEmptyForEveryType) {
    for (uint16_t type = 0; type <= 0x1B; ++type) {
        if (val_type_size(type) == 0 || type == VAL_VISIBLE_STRING) continue;
        ValueSlot slot;
        uint16_t used = 0;
        EXPECT_EQ(val_from_text(slot, "", type, used), VAL_ERR_EMPTY) << type;
    }
    char field[84];
    uint16_t used = 0;
    EXPECT_EQ(val_str_from_text(field, "", sizeof field, used), VAL_ERR_EMPTY);
    EXPECT_STREQ(field, "");
}

// val_str_from_text drops leading blanks and keeps trailing ones. It stores at most size-1
// characters and pads with NUL up to `size`. Per the table, leading control and high bytes are
// skipped, and \x7F inside the text is stored as a blank. "  rww extra" with size 4 stores "rww"
// and counts 5: two blanks and three letters.
TEST(ValStrFromText, LeadingBlanksDroppedTrailingKeptAndCut) {
    const struct {
        std::string text;
        size_t size;
        int16_t status;
        std::string stored;
        uint16_t consumed;
    } cases[] = {
        {"   two words  ", 84, VAL_OK, "two words  ", 14},
        {std::string(100, 'x'), 84, VAL_OK, std::string(83, 'x'), 83},
        {"rwr", 4, VAL_OK, "rwr", 3},
        {"  rww extra", 4, VAL_OK, "rww", 5},
        {"\x01\xFF name\x7F!", 84, VAL_OK, "name !", 9},
        {" \t \xC3", 84, VAL_ERR_EMPTY, "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char field[84];
        // The 'Q' fill lets the loop below prove that every byte from the end of the stored text
        // up to `size` was set to NUL.
        std::memset(field, 'Q', sizeof field);
        uint16_t used = 0;
        EXPECT_EQ(val_str_from_text(field, c.text.c_str(), c.size, used), c.status);
        EXPECT_EQ(std::string(field), c.stored);
        for (size_t i = c.stored.size(); i < c.size; ++i) EXPECT_EQ(field[i], '\0');
        EXPECT_EQ(used, c.consumed);
    }
}

// "$NODEID" is found in any letter case and anywhere in the text. The count is the offset just
// past it: 6+7 = 13 for "0x180+$nodeid". Without the '$', or with the word cut short, the result
// is VAL_NO_NODEID with 0 counted.
TEST(ValFindNodeid, AnyCaseAnyPosition) {
    const struct {
        const char* text;
        int16_t status;
        uint16_t consumed;
    } cases[] = {
        {"$NODEID+0x180", VAL_OK, 7},   {"0x180+$nodeid", VAL_OK, 13}, {"$NodeID + 0x200", VAL_OK, 7},
        {"NODEID+1", VAL_NO_NODEID, 0}, {"$NODEI", VAL_NO_NODEID, 0},  {"", VAL_NO_NODEID, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t used = 0;
        EXPECT_EQ(val_find_nodeid(c.text, used), c.status);
        EXPECT_EQ(used, c.consumed);
    }
}

// Sizes are in bytes, and unsupported codes give 0. The entries of 84 and 252 bytes are the field
// sizes used for the string-like codes 9 and 0xA.
TEST(ValTypeSize, SupportedAndUnsupportedCodes) {
    const struct {
        uint16_t type, size;
    } cases[] = {{0, 0},    {1, 1},    {2, 1},     {3, 2},    {4, 4},    {5, 1},     {6, 2},    {7, 4},
                 {8, 4},    {9, 84},   {0xA, 252}, {0xB, 0},  {0xC, 0},  {0xD, 0},   {0xF, 0},  {0x10, 3},
                 {0x11, 8}, {0x12, 5}, {0x13, 6},  {0x14, 7}, {0x15, 8}, {0x16, 3},  {0x17, 0}, {0x18, 5},
                 {0x19, 6}, {0x1A, 7}, {0x1B, 8},  {0x1C, 0}, {0x40, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(val_type_size(c.type), c.size) << c.type;
}

// val_to_hex_text prints w/4 hex digits with a "0x" prefix, padded with zeros and masked to w
// bits, so UINT64_MAX at width 8 gives 0xFF. In val_to_dec_text a negative w means signed: bit
// |w|-1 is the sign, so -8 with 0x80 gives -128. 0xFFFFFF at -32 stays positive because bit 31 is
// clear. The 24-byte buffer fits the longest outputs, which are 20 and 18 characters.
TEST(ValToHexDecText, WidthsAndSigns) {
    char out[24];
    const struct {
        int w;
        uint64_t v;
        const char* hex;
    } hex_cases[] = {{8, 0x7F, "0x7F"},
                     {16, 0x7F, "0x007F"},
                     {8, UINT64_MAX, "0xFF"},
                     {32, 0xFFFFFFFF, "0xFFFFFFFF"},
                     {64, 0x123, "0x0000000000000123"}};
    for (const auto& c : hex_cases) {
        val_to_hex_text(out, c.w, c.v);
        EXPECT_STREQ(out, c.hex);
    }
    const struct {
        int w;
        uint64_t v;
        const char* dec;
    } dec_cases[] = {{-8, 0x80, "-128"},
                     {8, 0x80, "128"},
                     {-8, 0x7F, "127"},
                     {-16, 0xFFFF, "-1"},
                     {-32, 0xFFFFFFFF, "-1"},
                     {32, 0xFFFFFFFF, "4294967295"},
                     {64, UINT64_MAX, "18446744073709551615"},
                     {-64, UINT64_MAX, "-1"},
                     {-64, 0x8000000000000000, "-9223372036854775808"},
                     {-32, 0xFFFFFF, "16777215"},
                     {8, 0, "0"}};
    for (const auto& c : dec_cases) {
        val_to_dec_text(out, c.w, c.v);
        EXPECT_STREQ(out, c.dec);
    }
}

// Parses `text` with val_from_text, ignoring its status, and renders the slot with val_to_text. It
// passes no string field and an octet count of 0, which only the string types use.
std::string shown(uint16_t type, uint8_t radix, const char* text, std::string* name = nullptr) {
    ValueSlot slot;
    uint16_t used = 0;
    val_from_text(slot, text, type, used);
    char n[VAL_NAME_SIZE], t[VAL_TEXT_SIZE];
    val_to_text(type, radix, slot, nullptr, 0, n, t);
    if (name) *name = n;
    return t;
}

TEST(ValToText, IntegersBooleansAndNames) {
    std::string name;
    // The INTEGER24 slot holds the 32-bit sign extension, and hex output uses 32 bits for it. In
    // the same way, UNSIGNED40 below is shown with 16 digits. Radix 0 prints decimal.
    EXPECT_EQ(shown(VAL_INTEGER24, 16, "-1", &name), "0xFFFFFFFF");
    EXPECT_EQ(name, "INTEGER24");
    EXPECT_EQ(shown(VAL_INTEGER24, 10, "-1"), "-1");
    EXPECT_EQ(shown(VAL_UNSIGNED8, 16, "0x7F"), "0x7F");
    EXPECT_EQ(shown(VAL_UNSIGNED16, 16, "0x7F"), "0x007F");
    EXPECT_EQ(shown(VAL_INTEGER8, 16, "-1"), "0xFF");
    EXPECT_EQ(shown(VAL_INTEGER8, 0, "-128"), "-128");
    EXPECT_EQ(shown(VAL_UNSIGNED64, 10, "0xFFFFFFFFFFFFFFFF"), "18446744073709551615");
    EXPECT_EQ(shown(VAL_INTEGER64, 10, "0xFFFFFFFFFFFFFFFF"), "-1");
    EXPECT_EQ(shown(VAL_UNSIGNED40, 16, "1"), "0x0000000000000001");
    EXPECT_EQ(shown(VAL_BOOLEAN, 0, "t", &name), "TRUE");
    EXPECT_EQ(name, "BOOLEAN");
    EXPECT_EQ(shown(VAL_BOOLEAN, 0, "0"), "FALSE");
    // An unsupported type code gives both an empty name and an empty text.
    EXPECT_EQ(shown(0x0F, 16, "1", &name), "");
    EXPECT_EQ(name, "");
}

TEST(ValToText, RealFormsOfEachBuild) {
    // dd_dcf picks the build at compile time. The expected strings differ per build, trailing
    // blanks included. Only the non-dcf branch checks that a comma input is shown with a point.
    if constexpr (dd_dcf) {
        EXPECT_EQ(shown(VAL_REAL32, 0, "1.5"), "1.500000    ");
        EXPECT_EQ(shown(VAL_REAL32, 0, "123.456"), "123.45600");
        EXPECT_EQ(shown(VAL_REAL32, 0, "1234567"), "1234567.0");
        EXPECT_EQ(shown(VAL_REAL32, 0, "-2.5"), "-2.500000   ");
        EXPECT_EQ(shown(VAL_REAL64, 0, "1.5"), "1.5000000000        ");
        EXPECT_EQ(shown(VAL_REAL64, 0, "123456.789"), "123456.7890000000");
    } else {
        EXPECT_EQ(shown(VAL_REAL32, 0, "1.5"), "1.50000     ");
        EXPECT_EQ(shown(VAL_REAL32, 0, "123.456"), "123.45600");
        EXPECT_EQ(shown(VAL_REAL32, 0, "3,25"), "3.25000     ");
        EXPECT_EQ(shown(VAL_REAL64, 0, "1.5"), "1.50000000          ");
        EXPECT_EQ(shown(VAL_REAL64, 0, "123456789.5"), "123456789.5000000");
    }
    // The largest values do not overrun the text field.
    EXPECT_EQ(shown(VAL_REAL64, 0, std::string(300, '9').c_str()).size(), 16u);
}

TEST(ValToText, StringsAndOctetStrings) {
    ValueSlot slot{};
    char name[VAL_NAME_SIZE], text[VAL_TEXT_SIZE];
    char field[84];
    // The 84-byte field has no NUL, and the text shows only its first 83 characters.
    std::memset(field, 'z', sizeof field);  // unterminated: shown up to 83 characters
    val_to_text(VAL_VISIBLE_STRING, 0, slot, field, 0, name, text);
    EXPECT_STREQ(name, "Vis-string");
    EXPECT_EQ(std::string(text), std::string(83, 'z'));
    val_to_text(VAL_OCTET_STRING, 0, slot, nullptr, 17, name, text);
    // The octet-string name and the "N byte(s) processed" text appear only in the dd_eds build,
    // and a count of 0 gives empty text. The other build gives an empty name and text.
    if constexpr (dd_eds) {
        EXPECT_STREQ(name, "Octet-string");
        EXPECT_STREQ(text, "17 byte(s) processed");
        val_to_text(VAL_OCTET_STRING, 0, slot, nullptr, 0, name, text);
        EXPECT_STREQ(text, "");
    } else {
        EXPECT_STREQ(name, "");
        EXPECT_STREQ(text, "");
    }
}

// Booleans, reals and strings get radix 0 at any index. UNSIGNED16 at each listed index gets
// decimal, while the other integer rows here get hex.
TEST(ValDefaultRadix, ByTypeAndIndex) {
    EXPECT_EQ(val_default_radix(0x2000, VAL_BOOLEAN), 0);
    EXPECT_EQ(val_default_radix(0x2000, VAL_REAL32), 0);
    EXPECT_EQ(val_default_radix(0x1017, VAL_REAL64), 0);
    EXPECT_EQ(val_default_radix(0x1008, VAL_VISIBLE_STRING), 0);
    EXPECT_EQ(val_default_radix(0x2000, VAL_OCTET_STRING), 0);
    for (uint16_t i : {0x1006, 0x1007, 0x100C, 0x100D, 0x1013, 0x1015, 0x1016, 0x1017})
        EXPECT_EQ(val_default_radix(i, VAL_UNSIGNED16), 10) << i;
    EXPECT_EQ(val_default_radix(0x1005, VAL_UNSIGNED32), 16);
    EXPECT_EQ(val_default_radix(0x6000, VAL_INTEGER8), 16);
}

}  // namespace
