// dd-dump-dcf / dd-dump-eds: parses one file with this build of the reader and prints the
// listed objects (row texts, tab-separated), the DCF identity and the error list. Only the
// reader is linked: nothing here touches a bus.
//
//   dd-dump-dcf --dcf FILE [--node N]      dd-dump-eds --eds FILE [--node N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "dd_reader.h"

namespace {

constexpr const char* file_option = dd_dcf ? "--dcf" : "--eds";

int usage(const char* problem) {
    std::fprintf(stderr, "dd-dump: %s (usage: dd-dump %s FILE [--node N])\n", problem, file_option);
    return 2;
}

void print_row(const DdRowText& t) {
    if constexpr (dd_dcf)
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", t.index, t.subindex, t.name, t.denotation, t.data_type,
                    t.radix, t.access, t.read_value, t.file_value, t.transaction);
    else
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", t.index, t.subindex, t.name, t.data_type, t.radix,
                    t.access, t.pdo, t.default_value, t.read_value, t.file_value, t.transaction);
}

[[maybe_unused]] void print_identity() {
    const DdIdentity& id = dd_file_identity;
    auto field = [](bool present, uint32_t value) {
        if (present)
            std::printf("\t0x%08X", value);
        else
            std::printf("\t-");
    };
    std::printf("identity");
    field(id.node_id != 0, id.node_id);
    field(id.present & DD_ID_DEVICE_TYPE, id.device_type);
    field(id.present & DD_ID_VENDOR, id.vendor_id);
    field(id.present & DD_ID_PRODUCT, id.product_code);
    field(id.present & DD_ID_REVISION, id.revision);
    field(id.present & DD_ID_SERIAL, id.serial);
    std::printf("\t%s\n", id.name);
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    long node = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], file_option) == 0) {
            if (i + 1 >= argc) return usage("missing file name");
            file = argv[++i];
        } else if (std::strcmp(argv[i], "--node") == 0) {
            if (i + 1 >= argc) return usage("missing node-id");
            char* end = nullptr;
            node = std::strtol(argv[++i], &end, 0);
            if (*argv[i] == '\0' || *end != '\0' || node < 0 || node > 255)
                return usage("node-id must be a number 0..255");
        } else {
            return usage("unknown argument");
        }
    }
    if (!file) return usage("missing file");

    dd_load_file(file);
    // As a plug-in selecting that node would show it; node-ids above 127 select nothing.
    if (node >= 0 && node <= 127) dd_shift_node_values(0, static_cast<uint8_t>(node));
    DdRowText t;
    for (int row = 1; dd_row_text(&t, row) == 0; ++row) print_row(t);
    if constexpr (dd_cfg.has_identity) print_identity();
    char text[DD_ERROR_TEXT_SIZE];
    for (int n = 1; n <= dd_error_count(); ++n) {
        dd_error_text(n, text);
        std::printf("error\t%s\n", text);
    }
    dd_free();
    return 0;
}
