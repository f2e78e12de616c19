// The loaded file and the bus: loading deselects the node, the node selection moves
// node-relative values, and listed objects are read and written over SDO.
//
// A transfer waits in the main loop, and handlers that run meanwhile may try to load
// another file or free this one. Transfers therefore move the data through a buffer of
// their own, hold the transfer guard (loading refuses, dd_free is deferred), and look the
// object up again by row before they store the outcome.
#include "dd_transfer.h"
#include <cstring>
#include "co_core.h"
#include "co_sdo.h"
#include "dd_state.h"
#include "st_transaction.h"

DD_BUILD_BEGIN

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

DdTransfer refused(int16_t code) { return DdTransfer{code, ST_NOT_TRANSFERRED, 0}; }

// Widens a received signed value of 3, 5, 6 or 7 bytes to the slot's stored width, so it
// shows and compares like the same value taken from a file.
void sign_extend(ValueSlot& slot, uint16_t type, uint16_t size) {
    const bool odd_signed =
        type == VAL_INTEGER24 || type == VAL_INTEGER40 || type == VAL_INTEGER48 || type == VAL_INTEGER56;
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

// Runs one SDO read or write of the selected node through the transfer guard.
SdoRequest run_sdo(uint8_t mode, uint16_t index, uint8_t subindex, uint8_t* data, uint32_t size) {
    SdoRequest r{};
    r.mode = mode;
    r.index = index;
    r.subindex = subindex;
    r.data = data;
    r.size = size;
    transfer_begin();
    co_sdo_request(&r);
    transfer_end();
    return r;
}

}  // namespace

int16_t dd_load(const char* file_name) {
    if (dd_transfer_in_progress()) return DD_ERR_BUSY;
    if (!(dd_cfg.keeps_node_while_scanning && scan_running)) co_node_id = 0;
    return dd_load_file(file_name);
}

void dd_apply_node(uint8_t node_id) {
    if (node_id > 127) return;
    dd_shift_node_values(co_node_id, node_id);
    co_node_id = node_id;
}

DdTransfer dd_read_object(int row) {
    uint16_t size = 0;
    if (int16_t code = check_transfer(row, DD_READ, DD_ERR_NOT_READABLE, size)) return refused(code);
    DdObject* o = object_at(row);
    const uint16_t index = o->index, type = o->data_type;
    const uint8_t subindex = o->subindex;
    const uint32_t generation = dd_generation;
    if constexpr (dd_eds) o->result = 0;

    uint8_t buf[DD_OCTET_MAX] = {};
    uint32_t capacity = size;
    // A text gets one character less than its field, so it stays terminated.
    if (type == VAL_VISIBLE_STRING) capacity = DD_FIELD_SIZE - 1;
    if (type == VAL_OCTET_STRING) capacity = DD_OCTET_MAX;
    const SdoRequest r = run_sdo(CO_SDO_READ, index, subindex, buf, capacity);
    const DdTransfer outcome{0, r.result, r.abort_code};

    // A free requested during the wait happened at its end; otherwise the tables are the
    // same (loading is refused meanwhile), but the row is looked up again.
    if (generation != dd_generation) return DdTransfer{DD_ERR_BUSY, r.result, r.abort_code};
    o = object_at(row);
    if (type == VAL_VISIBLE_STRING) {
        std::memcpy(string_at(row)->read, buf, DD_FIELD_SIZE);
        string_at(row)->read[DD_FIELD_SIZE - 1] = '\0';
    } else if (type == VAL_OCTET_STRING) {
        octet_up_len = r.result == CO_OK ? static_cast<uint16_t>(r.size > DD_OCTET_MAX ? DD_OCTET_MAX : r.size) : 0;
        std::memcpy(octet_up_buf, buf, DD_OCTET_MAX);
    } else {
        ValueSlot& slot = value_at(row)->read;
        std::memset(slot.bytes, 0, sizeof slot.bytes);
        std::memcpy(slot.bytes, buf, size);
        if (r.result == CO_OK) sign_extend(slot, type, size);
    }
    o->result = r.result;
    o->abort_code = r.abort_code;
    return outcome;
}

DdTransfer dd_write_object(int row) {
    uint16_t size = 0;
    if (int16_t code = check_transfer(row, DD_WRITE, DD_ERR_NOT_WRITABLE, size)) return refused(code);
    DdObject* o = object_at(row);
    // A typed write value that was refused leaves the value before it, which the user
    // did not mean to send either.
    if constexpr (dd_eds)
        if (o->write_status != VAL_OK) return refused(o->write_status);
    const uint16_t index = o->index, type = o->data_type;
    const uint8_t subindex = o->subindex;
    const uint32_t generation = dd_generation;

    uint8_t buf[DD_OCTET_MAX] = {};
    uint32_t length = 0;
    constexpr auto source_slot = dd_dcf ? &DdValueRecord::file : &DdValueRecord::write;
    constexpr auto source_text = dd_dcf ? &DdStringRecord::file : &DdStringRecord::write;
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
    if (length == 0) return refused(VAL_ERR_EMPTY);

    const SdoRequest r = run_sdo(CO_SDO_WRITE, index, subindex, buf, length);
    if (type == VAL_OCTET_STRING && r.result != CO_OK) octet_down_len = 0;
    if (generation != dd_generation) return DdTransfer{DD_ERR_BUSY, r.result, r.abort_code};
    o = object_at(row);
    o->result = r.result;
    o->abort_code = r.abort_code;
    return DdTransfer{0, r.result, r.abort_code};
}

DD_BUILD_END
