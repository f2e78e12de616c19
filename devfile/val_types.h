// The table of supported data types: transfer size, name text, stored width and how a
// value of each type is parsed and shown. Internal to the value-text module.
#pragma once
#include <cstdint>
#include "dd_variant.h"

DD_BUILD_BEGIN

enum class ValKind : uint8_t { None, Boolean, Signed, Unsigned, Real, String, Octets };

struct ValTypeInfo {
    uint16_t code;
    const char* name;
    uint16_t size;  // bytes on the bus
    uint8_t width;  // bits kept in the slot and shown (8, 16, 32, 64)
    ValKind kind;
};

// The entry of a supported code, or nullptr.
const ValTypeInfo* val_type_info(uint16_t type);

DD_BUILD_END
