// "Transaction" column text of an object-table row: the row's last SDO result and abort
// code as at most 31 characters.
//
//   char text[ST_TRANSACTION_SIZE];
//   st_transaction_text(row.result, row.abort_code, text, sizeof text);
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t ST_TRANSACTION_SIZE = 32;
constexpr int16_t ST_NOT_TRANSFERRED = 1;  // a row's result before its first transfer

// Writes the text (always terminated, cut to out_size - 1) and returns out.
char* st_transaction_text(int16_t result, uint32_t abort_code, char* out, size_t out_size);
