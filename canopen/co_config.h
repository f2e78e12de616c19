// Build configuration of the CANopen library: one source tree, several builds. The CMake
// target of each build sets QV_CO_BUILD; everything that differs between builds is a
// constexpr value of `co_cfg` and is tested with `if constexpr`, never with #ifdef.
//
//   if constexpr (co_cfg.keeps_net_error) co_net_error = CO_ERR_TX;
//   int32_t n = co_ticks_for_ms(co_hb_time_ms);   // 20 ms ticks, or 10 ms in the older build
#pragma once
#include <cstdint>

enum class CoBuild : int { kalvet = 1, tessaro = 2, vorrin = 3, older = 4 };

struct CoConfig {
    CoBuild build;
    uint32_t tick_ms;              // nominal tick interval
    bool keeps_net_error;          // a refused or unqueued frame sets co_net_error
    bool slot0_reserved;           // ids 0x101..0x180 use slot 0 only, the rest slots 1..7
    bool scan_holds_tx_guard;      // co_send_msg holds the queue guard while it scans
    bool tick_between_tx_passes;   // co_send_msg waits one tick (guarded) between passes
    bool keeps_error_latch;        // co_sdo_read/co_sdo_write latch the first failure
    bool keeps_sdo_abort_code;     // co_sdo_read/co_sdo_write store co_sdo_abort_code
    bool guarded_reset_wait;       // reset-and-wait uses the guarded wait
    int32_t reset_fail_wait_ticks; // pause after a reset frame that could not be sent
    int32_t reset_poll_ticks;      // one wait of the boot-up watch
    int32_t reset_poll_count;      // number of boot-up watch waits
    // Status list (Kalvet and Vorrin): rows, texts and colours that differ.
    int st_node_row;
    int st_error_row;
    const char* st_state_prefix;
    bool st_kalvet_texts;          // store/restore texts, "SDO data write error", error count
};

constexpr CoConfig co_config_table[] = {
    //  build            tick  net_err slot0  scan_g tick_p latch  abort  g_reset fail poll count
    {CoBuild::kalvet,    20,   true,   true,  false, false, true,  true,  false,  51,  6,   11,
     0, 1, "Device state:   ", true},
    {CoBuild::tessaro,   20,   false,  true,  false, false, true,  true,  false,  51,  6,   11,
     0, 1, "Device state:   ", false},
    {CoBuild::vorrin,    20,   true,   true,  false, true,  true,  false, true,   51,  6,   11,
     0, 2, "NMT state:   ", false},
    // older build of Mirsk and Ostrel
    {CoBuild::older,     10,   true,   false, true,  false, false, true,  false,  101, 11,  300,
     0, 2, "NMT state:   ", false},
};

constexpr CoConfig co_config_for(int build) {
    return co_config_table[(build >= 1 && build <= 4) ? build - 1 : 0];
}

#ifndef QV_CO_BUILD
#error "QV_CO_BUILD is set by the canopen_<build> CMake target; link one of them"
#endif
static_assert(QV_CO_BUILD >= 1 && QV_CO_BUILD <= 4, "QV_CO_BUILD must be 1..4");

constexpr CoConfig co_cfg = co_config_for(QV_CO_BUILD);

// Ticks a countdown of `ms` milliseconds lasts in this build: ms / tick + 1 (integer
// division), e.g. 1200 ms -> 61 ticks of 20 ms or 121 ticks of 10 ms.
constexpr int32_t co_ticks_for_ms(uint32_t ms) {
    return static_cast<int32_t>(ms / co_cfg.tick_ms) + 1;
}
