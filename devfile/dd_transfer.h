// The loaded description file and the bus: loading resets the node selection, the node
// selection moves the node-relative values, and listed objects are read from and written
// to the selected node (co_node_id) by SDO.
//
//   dd_load("device.dcf");                    // dd_load_file, and no node selected
//   dd_apply_node(5);                         // $NODEID values follow node 5; co_node_id = 5
//   DdTransfer t = dd_write_object(1);        // SDO download of row 1
//   if (t.code != 0) { /* refused, nothing sent */ }
//   else if (t.result != CO_OK) { /* failed on the bus; also in the object's row texts */ }
#pragma once
#include <cstdint>
#include "dd_reader.h"

DD_BUILD_BEGIN

// Outcome of one transfer of a listed object.
struct DdTransfer {
    int16_t code;         // 0 when the transfer ran and its outcome is stored in the object;
                          // else a reader code (DD_ERR_ROW, DD_ERR_NODE, access, size, busy)
    int16_t result;       // SDO result of the transfer; 1 when none ran
    uint32_t abort_code;  // SDO abort code of the transfer, else 0
};

// dd_load_file, after deselecting the node (co_node_id = 0; the EDS build keeps it while
// scan_running is set), so the first dd_apply_node adds the full node-id. DD_ERR_BUSY
// (nothing changed) while a transfer is in progress.
int16_t dd_load(const char* file_name);
// Moves every node-relative value from co_node_id to node_id and selects node_id. Nothing
// happens for a node_id above 127.
void dd_apply_node(uint8_t node_id);
// Reads a listed object from the selected node into its read value, or writes its file
// (DCF) or write (EDS) value to it.
DdTransfer dd_read_object(int row);
DdTransfer dd_write_object(int row);

// EDS build: set while a network scan runs; loading a file then keeps the selected node.
extern bool scan_running;

DD_BUILD_END
