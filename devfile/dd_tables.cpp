// The loaded file's tables and the row accessors over them.
#include "dd_state.h"

DD_BUILD_BEGIN

DdTable<DdObject> dd_objects;
DdTable<DdValueRecord> dd_values;
DdTable<DdStringRecord> dd_strings;
int dd_transfer_depth = 0;
bool dd_free_pending = false;
uint32_t dd_generation = 0;

DdIdentity dd_file_identity{};
bool dd_device_type_defined = false;
uint32_t dd_device_type = 0;
uint8_t octet_up_buf[DD_OCTET_MAX];
uint16_t octet_up_len = 0;
uint8_t octet_down_buf[DD_OCTET_MAX];
uint16_t octet_down_len = 0;

// Bumps the generation before freeing, so a transfer that noted the earlier generation sees the
// change after its wait and stores nothing into the freed tables.
void dd_free_tables() {
    ++dd_generation;
    dd_table_free(dd_objects);
    dd_table_free(dd_values);
    dd_table_free(dd_strings);
}

// During a transfer this only marks the free as pending; the transfer's end frees the tables once
// the depth is back to zero.
int16_t dd_free() {
    if (dd_transfer_depth > 0) {
        dd_free_pending = true;
        return DD_ERR_BUSY;
    }
    dd_free_tables();
    return 0;
}

bool dd_transfer_in_progress() { return dd_transfer_depth > 0; }

// Freed or unloaded tables have null items and give zero rows; otherwise last is -1 when empty, so
// last + 1 counts rows.
int dd_object_count() { return dd_objects.items ? dd_objects.last + 1 : 0; }

const DdObject* dd_object(int row) {
    if (row < 1 || row > dd_object_count()) return nullptr;
    return &dd_objects.items[row - 1];
}

const DdValueRecord* dd_value_record(int row) {
    const DdObject* o = dd_object(row);
    // A VISIBLE_STRING row's value_index points into the string table instead, and an index
    // outside the table's used entries gives nullptr.
    if (!o || o->data_type == VAL_VISIBLE_STRING || o->value_index < 0 || o->value_index > dd_values.last)
        return nullptr;
    return &dd_values.items[o->value_index];
}

const DdStringRecord* dd_string_record(int row) {
    const DdObject* o = dd_object(row);
    if (!o || o->data_type != VAL_VISIBLE_STRING || o->value_index < 0 || o->value_index > dd_strings.last)
        return nullptr;
    return &dd_strings.items[o->value_index];
}

DD_BUILD_END
