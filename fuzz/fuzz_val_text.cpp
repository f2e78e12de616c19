// Fuzz target: the value-text parsers and formatters on arbitrary text. Byte 0 picks the
// data type, byte 1 the radix and field size, the rest is the text.
#include <cstdint>
#include <cstring>
#include <string>
#include "val_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t type = data[0] & 0x1F;
    const int radix = data[1] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    ValueSlot slot;
    uint16_t used = 0;
    val_from_text(slot, text.c_str(), type, used);
    val_int_from_text(slot, text.c_str(), type, radix, used);
    char name[VAL_NAME_SIZE], out[VAL_TEXT_SIZE];
    val_to_text(type,
                static_cast<uint8_t>(radix % 3 == 0   ? 0
                                     : radix % 3 == 1 ? 10
                                                      : 16),
                slot, nullptr, used, name, out);
    val_real_from_text(slot, text.c_str(), VAL_REAL32, used);
    val_to_text(VAL_REAL32, 0, slot, nullptr, 0, name, out);
    val_real_from_text(slot, text.c_str(), VAL_REAL64, used);
    val_to_text(VAL_REAL64, 0, slot, nullptr, 0, name, out);
    val_bool_from_text(slot, text.c_str(), used);
    // A typed value that is taken must read back as the same value text.
    const bool real = type == VAL_REAL32 || type == VAL_REAL64;
    if (val_from_typed_text(slot, text.c_str(), type) == VAL_OK && !real) {
        val_to_text(type, 10, slot, nullptr, 0, name, out);
        ValueSlot again;
        if (val_from_typed_text(again, out, type) != VAL_OK ||
            std::memcmp(again.bytes, slot.bytes, sizeof slot.bytes) != 0)
            __builtin_trap();
    }
    val_find_nodeid(text.c_str(), used);

    char field[VAL_TEXT_SIZE];
    val_str_from_text(field, text.c_str(), 1 + data[1] % VAL_TEXT_SIZE, used);
    val_to_text(VAL_VISIBLE_STRING, 0, slot, field, 0, name, out);
    uint64_t v;
    std::memcpy(&v, slot.bytes, sizeof v);
    val_to_hex_text(out, 8 << (data[1] & 3), v);
    val_to_dec_text(out, (data[1] & 4 ? -1 : 1) * (8 << (data[1] & 3)), v);
    return 0;
}
