// The measurement of the SDO speed benchmarks, shared by the library-level one and the one
// through the host's bus: expedited reads per second and the median time of a 252-byte
// segmented upload, against the simulated generic device on node 5.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "canopen.h"

namespace sdo_speed {

struct Figures {
    double reads_per_s;
    double ticks_per_read;
    double upload_ms;  // median of several uploads
    int failures;
};

inline double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes the 252-byte block that the uploads read back; false when the device refused.
inline bool prepare() {
    uint8_t block[252];
    for (int i = 0; i < 252; ++i) block[i] = static_cast<uint8_t>(i);
    return co_sdo_write(0x2007, 0, block, sizeof block) == CO_OK;
}

// `ticks` counts the library's ticks (the caller's status hook).
inline Figures measure(const int& ticks) {
    Figures f{};
    const int reads = 200;
    const int t0 = ticks;
    double start = now_ms();
    for (int i = 0; i < reads; ++i) {
        uint8_t buf[4] = {};
        if (co_sdo_read(0x1000, 0, buf, sizeof buf) != CO_OK) ++f.failures;
    }
    f.reads_per_s = reads / ((now_ms() - start) / 1000.0);
    f.ticks_per_read = double(ticks - t0) / reads;
    std::vector<double> uploads;
    for (int i = 0; i < 7; ++i) {
        uint8_t block[252] = {};
        SdoRequest r{};
        r.mode = CO_SDO_READ;
        r.data = block;
        r.size = sizeof block;
        r.index = 0x2007;
        start = now_ms();
        if (co_sdo_request(&r) != CO_OK || r.size != sizeof block || block[251] != 251) ++f.failures;
        uploads.push_back(now_ms() - start);
    }
    std::sort(uploads.begin(), uploads.end());
    f.upload_ms = uploads[uploads.size() / 2];
    return f;
}

inline void print_header(const char* title) {
    std::printf("%s (tick %u ms)\n", title, co_cfg.tick_ms);
    std::printf("  answer after | expedited reads/s | ticks per read | 252-byte upload (37 steps)\n");
}

inline void print_row(uint32_t delay_ms, const Figures& f) {
    std::printf("  %6u ms    | %17.0f | %14.2f | %8.1f ms%s\n", delay_ms, f.reads_per_s, f.ticks_per_read, f.upload_ms,
                f.failures ? "  (failures!)" : "");
}

}  // namespace sdo_speed
