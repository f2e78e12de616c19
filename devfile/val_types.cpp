// Supported CANopen data types and their sizes and names.
#include "val_types.h"
#include "dd_variant.h"
#include "le_bytes.h"
#include "val_text.h"

DD_BUILD_BEGIN

namespace {

// Each entry gives code, name, bytes on the bus, width kept in the slot, and kind; 24-bit types
// are kept 32 bits wide and 40- to 56-bit types 64 bits wide. In the DCF build OCTET_STRING has an
// empty name, so val_to_text leaves both its name and its text empty.
constexpr ValTypeInfo val_types[] = {
    {VAL_BOOLEAN, "BOOLEAN", 1, 8, ValKind::Boolean},
    {VAL_INTEGER8, "INTEGER8", 1, 8, ValKind::Signed},
    {VAL_INTEGER16, "INTEGER16", 2, 16, ValKind::Signed},
    {VAL_INTEGER32, "INTEGER32", 4, 32, ValKind::Signed},
    {VAL_UNSIGNED8, "UNSIGNED8", 1, 8, ValKind::Unsigned},
    {VAL_UNSIGNED16, "UNSIGNED16", 2, 16, ValKind::Unsigned},
    {VAL_UNSIGNED32, "UNSIGNED32", 4, 32, ValKind::Unsigned},
    {VAL_REAL32, "REAL32", 4, 32, ValKind::Real},
    {VAL_VISIBLE_STRING, "Vis-string", 84, 0, ValKind::String},
    {VAL_OCTET_STRING, dd_cfg.octet_has_text ? "Octet-string" : "", 252, 0, ValKind::Octets},
    {VAL_INTEGER24, "INTEGER24", 3, 32, ValKind::Signed},
    {VAL_REAL64, "REAL64", 8, 64, ValKind::Real},
    {VAL_INTEGER40, "INTEGER40", 5, 64, ValKind::Signed},
    {VAL_INTEGER48, "INTEGER48", 6, 64, ValKind::Signed},
    {VAL_INTEGER56, "INTEGER56", 7, 64, ValKind::Signed},
    {VAL_INTEGER64, "INTEGER64", 8, 64, ValKind::Signed},
    {VAL_UNSIGNED24, "UNSIGNED24", 3, 32, ValKind::Unsigned},
    {VAL_UNSIGNED40, "UNSIGNED40", 5, 64, ValKind::Unsigned},
    {VAL_UNSIGNED48, "UNSIGNED48", 6, 64, ValKind::Unsigned},
    {VAL_UNSIGNED56, "UNSIGNED56", 7, 64, ValKind::Unsigned},
    {VAL_UNSIGNED64, "UNSIGNED64", 8, 64, ValKind::Unsigned},
};

}  // namespace

// Linear search of the table by code; an unsupported code gives nullptr, which makes val_type_size
// return 0 and val_type_name return "".
const ValTypeInfo* val_type_info(uint16_t type) {
    for (const ValTypeInfo& t : val_types)
        if (t.code == type) return &t;
    return nullptr;
}

uint16_t val_type_size(uint16_t type) {
    const ValTypeInfo* t = val_type_info(type);
    return t ? t->size : 0;
}

const char* val_type_name(uint16_t type) {
    const ValTypeInfo* t = val_type_info(type);
    return t ? t->name : "";
}

// A code missing from the table falls through to the index check, like any integer type. Example:
// index 0x1017 with UNSIGNED16 gives 10, and 0x1018 with UNSIGNED32 gives 16.
uint8_t val_default_radix(uint16_t index, uint16_t type) {
    const ValTypeInfo* t = val_type_info(type);
    if (t && (t->kind == ValKind::Boolean || t->kind == ValKind::Real || t->kind == ValKind::String ||
              t->kind == ValKind::Octets))
        return 0;
    // Times, cycle periods and the life-time factor read better in decimal.
    constexpr uint16_t decimal_objects[] = {0x1006, 0x1007, 0x100C, 0x100D, 0x1013, 0x1015, 0x1016, 0x1017};
    for (uint16_t i : decimal_objects)
        if (i == index) return 10;
    return 16;
}

// Reads all eight bytes, so a narrow type's value is correct only because the parsers clear the
// slot before storing its low bytes.
uint64_t val_slot_get(const ValueSlot& slot) { return le_uint(slot.bytes, sizeof slot.bytes); }

void val_slot_set(ValueSlot& slot, uint64_t value) { le_put_uint(slot.bytes, value, sizeof slot.bytes); }

DD_BUILD_END
