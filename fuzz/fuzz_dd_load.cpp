// Fuzz target: one build of the reader parses arbitrary bytes as a description file, then
// every row text, error text and a node shift are produced from it.
#include <cstddef>
#include <cstdint>
#include "dd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dd_load_text(reinterpret_cast<const char*>(data), size);
    dd_shift_node_values(0, size > 0 ? data[0] & 0x7F : 1);
    DdRowText row;
    for (int r = 1; dd_row_text(&row, r) == 0; ++r) dd_flip_radix(r);
    char text[DD_ERROR_TEXT_SIZE];
    for (int n = 0; n <= dd_error_count() + 1; ++n) dd_error_text(n, text);
    if (dd_object_count() > 0) dd_set_write_value(row.name, 1, false);
    dd_free();
    return 0;
}
