// Edits of the loaded values that need no bus: radix flips, the EDS build's typed write
// value, and moving node-relative values to another node-id.
#include "dd_state.h"
#include <cstring>

DD_BUILD_BEGIN

namespace {
DdValueRecord* value_at(int row) { return const_cast<DdValueRecord*>(dd_value_record(row)); }
DdStringRecord* string_at(int row) { return const_cast<DdStringRecord*>(dd_string_record(row)); }
DdObject* object_at(int row) { return const_cast<DdObject*>(dd_object(row)); }
}  // namespace

int16_t dd_flip_radix(int row) {
    DdObject* o = object_at(row);
    if (!o) return DD_ERR_ROW;
    if (o->radix != 0) o->radix = o->radix == 16 ? 10 : 16;
    return 0;
}

int16_t dd_set_write_value(const char* text, int row, bool flip_radix) {
    DdObject* o = object_at(row);
    if (!o) return DD_ERR_ROW;
    if (flip_radix) return dd_flip_radix(row);
    if (!text) text = "";
    // What was typed goes in only when it is a value of the type; otherwise the write value
    // keeps the one before, and the status tells dd_write_object to send nothing.
    int16_t status = VAL_ERR_EMPTY;
    if (o->data_type == VAL_VISIBLE_STRING) {
        DdStringRecord* s = string_at(row);
        char typed[DD_FIELD_SIZE];
        uint16_t used = 0;
        if (s) status = val_str_from_text(typed, text, sizeof typed, used);
        if (status == VAL_OK) std::memcpy(s->write, typed, sizeof typed);
    } else if (DdValueRecord* v = value_at(row)) {
        ValueSlot typed;
        status = val_from_typed_text(typed, text, o->data_type);
        if (status == VAL_ERR_TYPE) return status;  // no typed form (OCTET_STRING): nothing held back
        if (status == VAL_OK) v->write = typed;
    }
    o->write_status = status;
    return status;
}

void dd_shift_node_values(uint8_t from, uint8_t to) {
    const uint32_t delta = static_cast<uint32_t>(to) - from;
    for (int row = 1; row <= dd_object_count(); ++row) {
        DdObject* o = object_at(row);
        DdValueRecord* v = value_at(row);
        if (!(o->flags & DD_NODEREL) || !v) continue;
        // The node-id moves the low 32 bits; the bytes above stay as they were.
        const uint64_t old = val_slot_get(v->file);
        const uint32_t low = static_cast<uint32_t>(old) + delta;
        val_slot_set(v->file, (old & 0xFFFFFFFF00000000ull) | low);
        if constexpr (dd_eds)
            if (o->flags & DD_WRITE) {
                v->write = v->file;
                o->write_status = VAL_OK;
            }
    }
}

DD_BUILD_END
