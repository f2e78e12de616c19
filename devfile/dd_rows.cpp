// Texts of one object-table row: index, names, type, access, value columns, transaction.
#include <cstdio>
#include <cstring>
#include "dd_state.h"
#include "st_transaction.h"

DD_BUILD_BEGIN

namespace {

constexpr char no_data[] = "- NO data -";

void copy_field(char* out, size_t size, const char* text) {
    size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Value text of one role of the object: the slot or text of that role, or the byte count
// of the EDS build's octet-string buffers.
void value_text(const DdObject& o, const DdValueRecord* v, const DdStringRecord* s, ValueSlot DdValueRecord::*slot,
                char (DdStringRecord::*field)[DD_FIELD_SIZE], uint32_t octet_count, char* type_out, char* out) {
    static const ValueSlot empty_slot{};
    const ValueSlot& sl = v ? v->*slot : empty_slot;
    const char* text = s ? s->*field : "";
    val_to_text(o.data_type, o.radix, sl, text, octet_count, type_out, out);
}

}  // namespace

int16_t dd_row_text(DdRowText* out, int row) {
    const DdObject* o = dd_object(row);
    if (!o || !out) return DD_ERR_ROW;
    const DdValueRecord* v = dd_value_record(row);
    const DdStringRecord* s = dd_string_record(row);
    *out = DdRowText{};
    std::snprintf(out->index, sizeof out->index, "0x%04X", o->index);
    std::snprintf(out->subindex, sizeof out->subindex, "0x%02X", o->subindex);
    copy_field(out->name, sizeof out->name, o->name);
    if constexpr (dd_dcf) copy_field(out->denotation, sizeof out->denotation, o->denotation);

    const char* radix = o->radix == 16 ? "Hex" : o->radix == 10 ? "Dec" : "---";
    copy_field(out->radix, sizeof out->radix, radix);
    const bool readable = (o->flags & DD_READ) != 0, writable = (o->flags & DD_WRITE) != 0;
    copy_field(out->access, sizeof out->access, readable && writable ? "RW" : readable ? "R" : writable ? "W" : "");

    char type_name[VAL_NAME_SIZE];
    // The type name comes with every value text; the read value always gives it.
    value_text(*o, v, s, &DdValueRecord::read, &DdStringRecord::read, octet_up_len, type_name, out->read_value);
    copy_field(out->data_type, sizeof out->data_type, type_name);
    if (!readable) copy_field(out->read_value, sizeof out->read_value, no_data);

    // The DCF build's second value column is the file value, the EDS build's the write value.
    constexpr auto second_slot = dd_dcf ? &DdValueRecord::file : &DdValueRecord::write;
    constexpr auto second_field = dd_dcf ? &DdStringRecord::file : &DdStringRecord::write;
    value_text(*o, v, s, second_slot, second_field, octet_down_len, type_name, out->file_value);
    if (!writable) copy_field(out->file_value, sizeof out->file_value, no_data);

    if constexpr (dd_eds) {
        copy_field(out->pdo, sizeof out->pdo, (o->flags & DD_PDO) ? "Yes" : "No");
        if (o->flags & DD_VALUE)
            value_text(*o, v, s, &DdValueRecord::file, &DdStringRecord::file, 0, type_name, out->default_value);
        else
            copy_field(out->default_value, sizeof out->default_value, no_data);
        out->type = o->data_type;
    }
    st_transaction_text(o->result, o->abort_code, out->transaction, sizeof out->transaction);
    out->flags = o->flags;
    out->radix_value = o->radix;
    if constexpr (dd_dcf) {
        out->result = o->result;
        out->abort_code = o->abort_code;
    }
    return 0;
}

DD_BUILD_END
