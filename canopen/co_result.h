// Result codes of the CANopen library (signed 16-bit; 0 success, negative failure). They do
// not depend on the build, so code that only shows results (transaction texts) needs no
// build of the library.
#pragma once
#include <cstdint>

constexpr int16_t CO_OK = 0;
constexpr int16_t CO_ERR_ARG = -1;           // no buffer or size 0; nothing sent
constexpr int16_t CO_ERR_NODE = -2;          // co_node_id not in 1..127; nothing sent
constexpr int16_t CO_ERR_BUSY = -10;         // SDO channel held by another transfer
constexpr int16_t CO_ERR_CANCELLED = -11;    // channel released before the answer was collected
constexpr int16_t CO_ERR_TIMEOUT = -12;      // no answer in time; abort 0x05040000 sent
constexpr int16_t CO_ERR_NO_RESPONSE = -13;  // the waiting loop ran out
constexpr int16_t CO_ERR_COMMAND = -14;      // unexpected command specifier; abort 0x05040001 sent
constexpr int16_t CO_ERR_SEND = -15;         // request could not be queued
constexpr int16_t CO_ERR_ABORTED = -20;      // server aborted; code in abort_code
constexpr int16_t CO_ERR_MISMATCH = -30;     // initiate answer for another index/subindex
constexpr int16_t CO_ERR_SIZE = -33;         // data does not fit the buffer
constexpr int16_t CO_ERR_TOGGLE = -39;       // wrong toggle bit; abort 0x05030000 sent
constexpr int16_t CO_ERR_TX = -50;           // frame could not be queued or was refused
