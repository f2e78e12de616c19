// Reading and writing listed objects over SDO, the typed write value, radix flips and the
// node adjustment of $NODEID values.
//
// A transfer waits in the main loop, and handlers that run meanwhile may try to load
// another file or free this one. Transfers therefore move the data through a buffer of
// their own, hold the transfer guard (dd_load refuses, dd_free is deferred), and look the
// object up again by row before they store the outcome.
#include <cstring>
#include "co_core.h"
#include "co_sdo.h"
#include "dd_state.h"

uint8_t octet_up_buf[DD_OCTET_MAX];
uint16_t octet_up_len = 0;
uint8_t octet_down_buf[DD_OCTET_MAX];
uint16_t octet_down_len = 0;
bool scan_running = false;

namespace {

DdObject* object_at(int row) { return const_cast<DdObject*>(dd_object(row)); }
DdValueRecord* value_at(int row) { return const_cast<DdValueRecord*>(dd_value_record(row)); }
DdStringRecord* string_at(int row) { return const_cast<DdStringRecord*>(dd_string_record(row)); }

void transfer_begin() { ++dd_transfer_depth; }

void transfer_end() {
    if (--dd_transfer_depth == 0 && dd_free_pending) {
        dd_free_pending = false;
        dd_free_tables();
    }
}

// Widens a received signed value of 3, 5, 6 or 7 bytes to the slot's stored width, so it
// shows and compares like the same value taken from a file.
void sign_extend(ValueSlot& slot, uint16_t type, uint16_t size) {
    const bool odd_signed = type == VAL_INTEGER24 || type == VAL_INTEGER40 ||
                            type == VAL_INTEGER48 || type == VAL_INTEGER56;
    if (!odd_signed || size == 0) return;
    const uint16_t stored = type == VAL_INTEGER24 ? 4 : 8;
    const uint8_t fill = (slot.bytes[size - 1] & 0x80) ? 0xFF : 0x00;
    for (uint16_t i = size; i < stored; ++i) slot.bytes[i] = fill;
}

// Common checks of both directions: node, row, access and size. Returns 0 and the
// transfer size, or a code.
int16_t check_transfer(int row, uint16_t access, int16_t access_code, uint16_t& size) {
    if constexpr (dd_cfg.transfers_need_node)
        if (co_node_id == 0) return DD_ERR_NODE;
    const DdObject* o = dd_object(row);
    if (!o) return DD_ERR_ROW;
    if constexpr (dd_cfg.checks_access_on_transfer)
        if (!(o->flags & access)) return access_code;
    size = val_type_size(o->data_type);
    if (size == 0) return VAL_ERR_EMPTY;
    // An object moves only what its own slot, text field or octet buffer holds. (An
    // OCTET_STRING in a configuration file has no buffer of that size.)
    const bool octets = o->data_type == VAL_OCTET_STRING;
    const bool string = o->data_type == VAL_VISIBLE_STRING;
    if (octets && !dd_cfg.octet_has_text) return VAL_ERR_TYPE;
    if (!octets && !string && size > VAL_SLOT_SIZE) return VAL_ERR_TYPE;
    if (o->value_index < 0) return VAL_ERR_EMPTY;
    return 0;
}

}  // namespace

int16_t dd_read_object(int row) {
    uint16_t size = 0;
    if (int16_t code = check_transfer(row, DD_READ, DD_ERR_NOT_READABLE, size)) return code;
    DdObject* o = object_at(row);
    const uint16_t index = o->index, type = o->data_type;
    const uint8_t subindex = o->subindex;
    const uint32_t generation = dd_generation;
    if constexpr (dd_tessaro) o->result = 0;

    uint8_t buf[DD_OCTET_MAX] = {};
    uint32_t received = 0;
    transfer_begin();
    if (type == VAL_VISIBLE_STRING) {
        // One character less than the field, so the text stays terminated.
        co_sdo_read(index, subindex, buf, DD_FIELD_SIZE - 1);
    } else if (type == VAL_OCTET_STRING) {
        received = DD_OCTET_MAX;
        co_sdo_read_len(index, subindex, buf, &received);
    } else {
        co_sdo_read(index, subindex, buf, size);
    }
    const int16_t result = co_sdo_result;
    const uint32_t abort_code = co_sdo_abort_code;
    transfer_end();

    // A free requested during the wait happened at its end; otherwise the tables are the
    // same (loading is refused meanwhile), but the row is looked up again.
    if (generation != dd_generation) return DD_ERR_BUSY;
    o = object_at(row);
    if (type == VAL_VISIBLE_STRING) {
        std::memcpy(string_at(row)->read, buf, DD_FIELD_SIZE);
        string_at(row)->read[DD_FIELD_SIZE - 1] = '\0';
    } else if (type == VAL_OCTET_STRING) {
        octet_up_len = result == 0 ? static_cast<uint16_t>(received > DD_OCTET_MAX ? DD_OCTET_MAX : received) : 0;
        std::memcpy(octet_up_buf, buf, DD_OCTET_MAX);
    } else {
        ValueSlot& slot = value_at(row)->read;
        std::memset(slot.bytes, 0, sizeof slot.bytes);
        std::memcpy(slot.bytes, buf, size);
        if (result == 0) sign_extend(slot, type, size);
    }
    o->result = result;
    o->abort_code = abort_code;
    return 0;
}

int16_t dd_write_object(int row) {
    uint16_t size = 0;
    if (int16_t code = check_transfer(row, DD_WRITE, DD_ERR_NOT_WRITABLE, size)) return code;
    DdObject* o = object_at(row);
    const uint16_t index = o->index, type = o->data_type;
    const uint8_t subindex = o->subindex;
    const uint32_t generation = dd_generation;

    uint8_t buf[DD_OCTET_MAX] = {};
    uint32_t length = 0;
    constexpr auto source_slot = dd_kalvet ? &DdValueRecord::file : &DdValueRecord::write;
    constexpr auto source_text = dd_kalvet ? &DdStringRecord::file : &DdStringRecord::write;
    if (type == VAL_VISIBLE_STRING) {
        const char* text = string_at(row)->*source_text;
        while (length < DD_FIELD_SIZE && text[length] >= 0x20 && text[length] <= 0x7E) ++length;
        std::memcpy(buf, text, length);
    } else if (type == VAL_OCTET_STRING) {
        length = octet_down_len > DD_OCTET_MAX ? DD_OCTET_MAX : octet_down_len;
        std::memcpy(buf, octet_down_buf, length);
    } else {
        length = size;
        std::memcpy(buf, (value_at(row)->*source_slot).bytes, length);
    }
    if (length == 0) return VAL_ERR_EMPTY;

    transfer_begin();
    co_sdo_write(index, subindex, buf, length);
    const int16_t result = co_sdo_result;
    const uint32_t abort_code = co_sdo_abort_code;
    transfer_end();

    if (type == VAL_OCTET_STRING && result != 0) octet_down_len = 0;
    if (generation != dd_generation) return DD_ERR_BUSY;
    o = object_at(row);
    o->result = result;
    o->abort_code = abort_code;
    return 0;
}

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
    uint16_t used = 0;
    if (o->data_type == VAL_VISIBLE_STRING) {
        DdStringRecord* s = string_at(row);
        return s ? val_str_from_text(s->write, text, DD_FIELD_SIZE, used) : VAL_ERR_EMPTY;
    }
    DdValueRecord* v = value_at(row);
    if (!v) return VAL_ERR_EMPTY;
    return val_from_text(v->write, text, o->data_type, used);
}

void dd_apply_node(uint8_t node_id) {
    if (node_id > 127) return;
    const uint32_t delta = static_cast<uint32_t>(node_id) - co_node_id;
    for (int row = 1; row <= dd_object_count(); ++row) {
        const DdObject* o = dd_object(row);
        DdValueRecord* v = value_at(row);
        if (!(o->flags & DD_NODEREL) || !v) continue;
        // The node-id moves the low 32 bits; the bytes above stay as they were.
        const uint64_t old = val_slot_get(v->file);
        const uint32_t low = static_cast<uint32_t>(old) + delta;
        val_slot_set(v->file, (old & 0xFFFFFFFF00000000ull) | low);
        if constexpr (dd_tessaro)
            if (o->flags & DD_WRITE) v->write = v->file;
    }
    co_node_id = node_id;
}
