// Kalvet's workflows: the operations behind the page's buttons and the "H/D" cell. Each
// runs to its end inside its handler and waits on the bus by iterating the main loop,
// inside a busy bracket of the page (kv_operation_busy or kv_file_busy). "Load DCF" and
// "Device node" are insensitive while any of them runs, so neither can replace the object
// list or reset the node under a running operation.
//
//   kv_load_dcf();                    // "Load DCF": file chooser, reader, table, identity line
//   kv_connect_node();                // "Device node": reset, identity, comparison
//   kv_store_restore(0x1010, 1);      // "Store" next to "All", after a yes/no question
//
// The life cycle is the declaration's (kv_plugin.cpp): run state reset, the library started
// with the kit's status step as its tick hook, the page built, and at the release the
// library stopped and the DCF freed. Kalvet drives no device protocol: its frames handler is
// the library's intake.
#pragma once
#include <cstdint>
#include "can_msg.h"

// One received frame: error control of the selected node and SDO answers; nothing else.
void kv_frame(const CanMsg& m);

void kv_load_dcf();
void kv_connect_node();
void kv_read_all();
void kv_write_all();
void kv_check_stored();
// index 0x1010 (store) or 0x1011 (restore defaults), sub-index 1..127.
void kv_store_restore(uint16_t index, uint8_t subindex);
// The "H/D" cell of the table row at `path` (a tree path text).
void kv_flip_radix(const char* path);
