// Fuzz target: one build of the reader loads arbitrary bytes as a description file, then
// every row text, error text and a node adjustment are produced from it.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include "dd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader opens files by name: hand it an in-memory file.
    static int fd = memfd_create("dd_fuzz", 0);
    static char path[64];
    if (fd < 0) return 0;
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

    dd_load(path);
    dd_apply_node(size > 0 ? data[0] : 1);
    DdRowText row;
    for (int r = 1; dd_row_text(&row, r) == 0; ++r) dd_flip_radix(r);
    char text[DD_ERROR_TEXT_SIZE];
    for (int n = 0; n <= dd_error_count() + 1; ++n) dd_error_text(n, text);
    if (dd_object_count() > 0) dd_set_write_value(row.name, 1, false);
    dd_free();
    return 0;
}
