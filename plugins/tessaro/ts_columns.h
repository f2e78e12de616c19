// Columns of Tessaro's two list stores (the object table and the node list) and the cells
// of the object table that start operations. Shared by the page, the operations and tests.
#pragma once

// Columns of the object table's store. The toggles of the table act as push buttons: their
// "active" columns only change for "Sel".
enum TsObjectColumn : int {
    TC_NUM = 0,          // int: object number, 1-based position in the reader's object list
    TC_TYPE,             // int: data type code
    TC_R_ACTIVATABLE,    // bool: readable
    TC_R_ACTIVE,         // bool: readable
    TC_R_RADIO,          // bool: the row is being read
    TC_W_EDITABLE,       // bool: writable and not OCTET_STRING
    TC_W_ACTIVATABLE,    // bool: writable
    TC_W_ACTIVE,         // bool: writable
    TC_W_RADIO,          // bool: the row is being written
    TC_HD_ACTIVATABLE,   // bool: the object has a radix
    TC_HD_ACTIVE,        // bool: the object has a radix
    TC_HD_RADIO,         // bool: the radix is being flipped
    TC_SEL_ACTIVATABLE,  // bool: always true
    TC_SEL,              // bool: selected for "Read sel" and "H/D"
    TC_UNUSED_BOOL,      // bool: never set
    TC_NODE,             // decimal node-ID of the selected node, "0" when none
    TC_INDEX,            // "0x%04X"
    TC_SUB,              // "0x%02X"
    TC_NAME,
    TC_TYPE_NAME,
    TC_ACCESS,  // "RW", "R" or "W"
    TC_READ,    // read value text
    TC_WRITE,   // write value text
    TC_TRANSACTION,
    TC_DEFAULT,  // default value text
    TC_PDO,      // "Yes" or "No"
    TC_RADIX,    // "Hex", "Dec" or "---"
    TC_EMPTY,    // never set; bound to the last, untitled view column
    TC_COUNT
};

// Columns of the node list's store.
enum TsNodeColumn : int {
    NC_NODE = 0,     // int: node-ID
    NC_NODE_TEXT,    // decimal node-ID
    NC_DEVICE_TYPE,  // int: object 0x1000 sub 0 as read from the node
    NC_IDENTITY,     // device type, vendor ID, product code, revision in hex
    NC_COLOUR,       // "LightGreen" or "Orange"; unset on the cursor row
    NC_COUNT
};

// The five cell renderers of the object table whose signals start operations.
enum TsCell : int { CELL_READ = 0, CELL_WRITE_VALUE, CELL_WRITE, CELL_HD, CELL_SEL, CELL_COUNT };
