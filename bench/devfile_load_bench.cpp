// Load time of the description-file reader: generates an EDS-style file of 20,000 objects
// (about 5 MB, with the names, comments and key lines real files carry) and prints the
// best and median load time and the throughput of this reader build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>
#include "dd_reader.h"

namespace {

// Builds the file in memory: a FileInfo, a DeviceComissioning and a [1000] section, then objects -
// 1 generated sections, so the count includes [1000]. For objects of 1 or less only the header
// sections are written.
std::string generate(int objects) {
    static const char* types[] = {"0x0007", "0x0006", "0x0005", "0x0004", "0x0009", "0x0008", "0x001B"};
    // Types and values are paired by the same index k = i % 7, so every seventh object repeats a
    // data type with the same value form.
    static const char* values[] = {"0x12345678", "$NODEID+0x180",     "0x7F", "-123456", "Vendor text",
                                   "3.14159",    "0x1122334455667788"};
    std::string s;
    // Reserving about 260 bytes per object keeps the appends from reallocating the string over and
    // over.
    s.reserve(static_cast<size_t>(objects) * 260);
    s += "[FileInfo]\nFileName=bench.eds\nFileVersion=1\nDescription=generated for the load benchmark\n\n";
    s += "[DeviceComissioning]\nNodeID=5\nNodeName=Bench\n\n";
    s += "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
         "DefaultValue=0x00020192\nParameterValue=0x00020192\nPDOMapping=0\n\n";
    // snprintf cuts a section at 512 bytes; one generated section stays well below that.
    char line[512];
    for (int i = 0; i < objects - 1; ++i) {
        const int k = i % 7;
        // Index 0x2000 + i / 200 and sub-index i % 200 in hex give 200 sub-indexes per index; i =
        // 450 gives [2002sub32] (450 / 200 = 2, 450 % 200 = 50 = 0x32).
        std::snprintf(line, sizeof line,
                      "[%04Xsub%X]\n"
                      "ParameterName=Generated parameter number %d of the benchmark device, channel %d\n"
                      "Denotation=Channel %d setting\n"
                      "ObjectType=0x7\nDataType=%s\nAccessType=rw\n"
                      "DefaultValue=%s\nParameterValue=%s\nPDOMapping=%d\n"
                      ";StorageLocation=RAM\nLowLimit=0\nHighLimit=0xFFFFFFFF\nObjFlags=0x0\n\n",
                      0x2000 + i / 200, i % 200, i, i % 128, i % 128, types[k], values[k], values[k], i & 1);
        s += line;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi turns a non-numeric argument into 0, which leaves only the header sections.
    const int objects = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string text = generate(objects);
    // mkstemp replaces the XXXXXX in place, so `path` then names the created file, which is loaded
    // and unlinked at the end.
    char path[] = "/tmp/devfile_bench_XXXXXX";
    const int fd = mkstemp(path);
    // A short write counts as a failure too, since a partial file would skew the timing.
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "devfile_load_bench: can not write %s\n", path);
        return 1;
    }
    close(fd);

    constexpr int runs = 15;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // The load's result is not checked; the counts printed below are read after the last run.
        dd_load_file(path);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    // Sorted, the first of the 15 times is the best and ms[7] the median.
    std::sort(ms.begin(), ms.end());
    // Decimal megabytes: 5.2 MB at a 104 ms median prints 50 MB/s.
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("devfile_load_bench (%s build): %d objects, %.2f MB, %d listed, %d errors\n", dd_cfg.file_kind, objects,
                mb, dd_object_count(), dd_error_count());
    std::printf("  load: best %.1f ms, median %.1f ms, %.0f MB/s (median)\n", ms.front(), ms[runs / 2],
                mb / (ms[runs / 2] / 1000.0));
    dd_free();
    unlink(path);
    return 0;
}
