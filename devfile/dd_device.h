// The steps of commissioning a device from its configuration file that need no widgets,
// on the selected node (co_node_id): its identity read by SDO and compared with the file's,
// a listed object read back and compared with its file value, and the store / restore
// commands. Programs with and without a window run the same steps.
//
//   DdIdentity device = dd_read_identity();             // 1000h, 1018h subs 1..4, 1008h
//   if (dd_compare_identity(dd_file_identity, device) != DdIdMatch::match) { /* refuse */ }
//   DdRowText t;
//   DdCheck c = dd_check_object(row, &t);               // t.read_value against t.file_value
//   dd_store_command(DD_STORE, 1);                      // "save" to 1010h sub 1
#pragma once
#include <cstdint>
#include "dd_reader.h"

DD_BUILD_BEGIN

// The identity items a comparison needs: device type, vendor-ID and product code.
constexpr uint16_t DD_ID_COMPARED = DD_ID_DEVICE_TYPE | DD_ID_VENDOR | DD_ID_PRODUCT;

// Reads the identity of the selected node: device type (1000h), vendor-ID, product code,
// revision and serial number (1018h subs 1..4), each flagged in `present` when it was read,
// and the device name (1008h; at most 83 bytes as the device sent them, terminated). The
// first failing read goes into the library's error latch when the latch is free.
DdIdentity dd_read_identity();

enum class DdIdMatch {
    match,              // device type, vendor-ID and product code are equal
    differs,            // both identities are complete and one of the three differs
    device_incomplete,  // the device did not give all three
    file_incomplete,    // the file does not give all three (the device did)
};
DdIdMatch dd_compare_identity(const DdIdentity& file, const DdIdentity& device);

// Outcome of reading a listed object back.
struct DdCheck {
    int16_t code;    // 0, or the reader code that refused the read or its row text
    int16_t result;  // SDO result of the read (ST_NOT_TRANSFERRED when none ran)
    uint32_t abort_code;
    bool differs;  // read and the value as shown differs from the file's (DCF) or
                   // write value (EDS) as shown, both in the row's type and radix
};
// Reads a listed object from the selected node and compares it; *text gets the row's texts
// afterwards (when code is 0).
DdCheck dd_check_object(int row, DdRowText* text);

// The store command (1010h, "save") and the restore-defaults command (1011h, "load").
constexpr uint16_t DD_STORE = 0x1010;
constexpr uint16_t DD_RESTORE = 0x1011;
// Writes the command's signature to sub-index subindex (1 all, 2 communication, 3
// application, 4 and above manufacturer areas) of the selected node, as co_sdo_write does:
// the result, the abort code and the error latch as the library keeps them. Any other index
// is refused with CO_ERR_ARG.
int16_t dd_store_command(uint16_t index, uint8_t subindex);

DD_BUILD_END
