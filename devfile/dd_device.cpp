// Identity read and comparison, read-back check of a listed object, store and restore.
#include "dd_device.h"
#include <cstring>
#include "co_nmt.h"
#include "co_sdo.h"
#include "dd_transfer.h"
#include "le_bytes.h"

DD_BUILD_BEGIN

namespace {

// One SDO upload of the identity; the first failure goes into the error latch when free.
bool read_identity_item(uint16_t index, uint8_t subindex, void* buf, uint32_t size) {
    // Zeroing first means a failed read leaves the field zero and the name empty.
    std::memset(buf, 0, size);
    SdoRequest r{};
    r.mode = CO_SDO_READ;
    r.index = index;
    r.subindex = subindex;
    r.data = static_cast<uint8_t*>(buf);
    r.size = size;
    // Starting from CO_ERR_NODE makes an invalid node-id count as a failed read without any
    // transfer being attempted.
    r.result = CO_ERR_NODE;
    if (co_node_id_valid(co_node_id)) {
        co_sdo_select_cobids();
        co_sdo_transfer(&r);
    }
    // A non-zero co_err_result means the latch is taken, so only the first failure since it was
    // last cleared is kept.
    if (r.result != CO_OK && co_err_result == 0) {
        co_err_index = index;
        co_err_subindex = subindex;
        co_err_result = r.result;
        co_err_abort_code = r.abort_code;
    }
    return r.result == CO_OK;
}

}  // namespace

DdIdentity dd_read_identity() {
    DdIdentity id{};
    id.node_id = co_node_id;
    struct Item {
        uint16_t index;
        uint8_t subindex;
        uint16_t flag;
        uint32_t DdIdentity::*value;
    };
    // Member pointers let one loop fill each field; a field's flag is set only after its own read
    // succeeded, so a failed item stays zero and unflagged.
    static constexpr Item items[] = {
        {0x1000, 0, DD_ID_DEVICE_TYPE, &DdIdentity::device_type}, {0x1018, 1, DD_ID_VENDOR, &DdIdentity::vendor_id},
        {0x1018, 2, DD_ID_PRODUCT, &DdIdentity::product_code},    {0x1018, 3, DD_ID_REVISION, &DdIdentity::revision},
        {0x1018, 4, DD_ID_SERIAL, &DdIdentity::serial},
    };
    for (const Item& i : items) {
        uint8_t bytes[4];
        if (!read_identity_item(i.index, i.subindex, bytes, sizeof bytes)) continue;
        // The four received bytes become the value through le_u32.
        id.*i.value = le_u32(bytes);
        id.present |= i.flag;
    }
    // The name is at most 83 bytes, so the field stays terminated.
    read_identity_item(0x1008, 0, id.name, sizeof id.name - 1);
    id.name[sizeof id.name - 1] = '\0';
    return id;
}

DdIdMatch dd_compare_identity(const DdIdentity& file, const DdIdentity& device) {
    // The device is checked before the file, so when both lack an item the result is
    // device_incomplete; revision and serial are never compared.
    if ((device.present & DD_ID_COMPARED) != DD_ID_COMPARED) return DdIdMatch::device_incomplete;
    if ((file.present & DD_ID_COMPARED) != DD_ID_COMPARED) return DdIdMatch::file_incomplete;
    const bool same = file.device_type == device.device_type && file.vendor_id == device.vendor_id &&
                      file.product_code == device.product_code;
    return same ? DdIdMatch::match : DdIdMatch::differs;
}

DdCheck dd_check_object(int row, DdRowText* text) {
    const DdTransfer read = dd_read_object(row);
    // A refused read keeps its reader code, the row text is then not built and differs stays
    // false.
    DdCheck c{read.code, read.result, read.abort_code, false};
    if (c.code == 0) c.code = dd_row_text(text, row);
    // Only a read that succeeded is compared, over at most DD_FIELD_SIZE characters of the two
    // shown texts.
    if (c.code == 0 && read.result == CO_OK)
        c.differs = std::strncmp(text->read_value, text->file_value, DD_FIELD_SIZE) != 0;
    return c;
}

int16_t dd_store_command(uint16_t index, uint8_t subindex) {
    // "save" / "load" as the four ASCII bytes in bus order.
    static constexpr uint8_t save_sig[4] = {'s', 'a', 'v', 'e'};
    static constexpr uint8_t load_sig[4] = {'l', 'o', 'a', 'd'};
    // The index is checked before any bus traffic; the sub-index is passed on unchecked.
    if (index != DD_STORE && index != DD_RESTORE) return CO_ERR_ARG;
    return co_sdo_write(index, subindex, index == DD_RESTORE ? load_sig : save_sig, 4);
}

DD_BUILD_END
