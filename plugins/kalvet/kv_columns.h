// Columns of Kalvet's object table store and rows of its status list. Shared by the page,
// the workflows and the tests.
#pragma once
#include <cstdint>

// Object table store columns.
enum KvColumn : int {
    KV_COL_NUM = 0,         // int: row number, 1-based position in the object list
    KV_COL_HD_ACTIVATABLE,  // bool: the "H/D" toggle can be clicked
    KV_COL_HD_ACTIVE,       // bool: shown checked
    KV_COL_HD_RADIO,        // bool: drawn as a radio indicator
    KV_COL_INDEX,           // "0x%04X"
    KV_COL_SUB,             // "0x%02X"
    KV_COL_NAME,
    KV_COL_DENOTATION,
    KV_COL_TYPE,       // data type name
    KV_COL_READ,       // "Read value"
    KV_COL_PARAMETER,  // "Parameter value"
    KV_COL_TRANSACTION,
    KV_COL_RADIX,  // "Hex", "Dec" or "---"
    KV_COL_EMPTY,  // always empty
    KV_COL_COUNT
};

// Status list rows.
constexpr int KV_ROW_NODE = 0;    // device state and node errors; "%-1i objects loaded"
constexpr int KV_ROW_RESULT = 1;  // result of the last operation; transfer failures
constexpr int KV_ROW_DCF = 2;     // identity line of the DCF
constexpr int KV_ROW_DEVICE = 3;  // identity line of the device
constexpr int KV_STATUS_ROWS = 4;
