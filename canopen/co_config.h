// Build configuration of the CANopen library: one source tree, several builds. The CMake
// target of each build sets QV_CO_BUILD; everything that differs between builds is a
// constexpr capability value of `co_cfg` and is tested with `if constexpr`, never with #ifdef.
//
//   if constexpr (co_cfg.keeps_net_error) co_net_error = CO_ERR_TX;
//   int32_t n = co_ticks_for_ms(co_hb_time_ms);   // 20 ms ticks, or 10 ms in the older build
#pragma once
#include <cstdint>

// The builds, each named by what sets it apart; the CMake target canopen_<name> picks one.
enum class CoBuild : int {
    standard = 1,  // 20 ms tick; failed sends set the network error; SDO outcome and error latch kept
    quiet = 2,     // as standard, but a frame the host refuses is dropped silently
    paced = 3,     // as standard, plus a tick between transmit passes and guarded waits;
                   // reads and writes keep no co_sdo_abort_code
    older = 4,     // 10 ms tick, all eight transmit slots for every frame, no error latch
};

// Capabilities of one build. The defaults are the standard build; every other build names
// only the fields in which it differs.
struct CoConfig {
    uint32_t tick_ms = 20;                // nominal tick interval
    bool keeps_net_error = true;          // a refused or unqueued frame sets co_net_error
    bool slot0_reserved = true;           // ids 0x101..0x180 use slot 0 only, the rest slots 1..7
    bool scan_holds_tx_guard = false;     // co_send_msg holds the queue guard while it scans
    bool tick_between_tx_passes = false;  // co_send_msg waits one tick (guarded) between passes
    bool keeps_error_latch = true;        // co_sdo_read/co_sdo_write latch the first failure
    bool keeps_sdo_abort_code = true;     // co_sdo_read/co_sdo_write store co_sdo_abort_code
    bool guarded_reset_wait = false;      // reset-and-wait uses the guarded wait
    int32_t reset_fail_wait_ticks = 51;   // pause after a reset frame that could not be sent
    int32_t reset_poll_ticks = 6;         // one wait of the boot-up watch
    int32_t reset_poll_count = 11;        // number of boot-up watch waits
};

constexpr CoConfig co_config_standard{};
constexpr CoConfig co_config_quiet{.keeps_net_error = false};
constexpr CoConfig co_config_paced{
    .tick_between_tx_passes = true,
    .keeps_sdo_abort_code = false,
    .guarded_reset_wait = true,
};
constexpr CoConfig co_config_older{
    .tick_ms = 10,
    .slot0_reserved = false,
    .scan_holds_tx_guard = true,
    .keeps_error_latch = false,
    .reset_fail_wait_ticks = 101,
    .reset_poll_ticks = 11,
    .reset_poll_count = 300,
};

constexpr CoConfig co_config_for(CoBuild build) {
    switch (build) {
    case CoBuild::quiet:
        return co_config_quiet;
    case CoBuild::paced:
        return co_config_paced;
    case CoBuild::older:
        return co_config_older;
    case CoBuild::standard:
        break;
    }
    return co_config_standard;
}

#ifndef QV_CO_BUILD
#error "QV_CO_BUILD is set by the canopen_<build> CMake target; link one of them"
#endif
static_assert(QV_CO_BUILD >= 1 && QV_CO_BUILD <= 4, "QV_CO_BUILD must be 1..4");

constexpr CoBuild co_build = static_cast<CoBuild>(QV_CO_BUILD);
constexpr CoConfig co_cfg = co_config_for(co_build);

// Ticks a countdown of `ms` milliseconds lasts in this build: ms / tick + 1 (integer
// division), e.g. 1200 ms -> 61 ticks of 20 ms or 121 ticks of 10 ms.
constexpr int32_t co_ticks_for_ms(uint32_t ms) { return static_cast<int32_t>(ms / co_cfg.tick_ms) + 1; }
