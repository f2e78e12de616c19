// Build configuration of the description-file reader: one source tree, two builds.
// The CMake target sets DD_VARIANT (1 = Kalvet, reads DCF files; 2 = Tessaro, reads EDS
// files); everything else asks `dd_cfg` or `dd_kalvet` / `dd_tessaro` with if constexpr.
#pragma once
#include <cstdint>

#if !defined(DD_VARIANT) || (DD_VARIANT != 1 && DD_VARIANT != 2)
#error "DD_VARIANT must be 1 (Kalvet, DCF) or 2 (Tessaro, EDS); set by the devfile_dcf/devfile_eds target"
#endif

enum class DdVariant : uint8_t { Kalvet = 1, Tessaro = 2 };

struct DdConfig {
    DdVariant variant;
    const char* file_kind;        // "DCF" or "EDS", used in messages
    uint16_t name_size;           // object name field, terminator included
    const char* real32_format;    // printf format of REAL32 values
    const char* real64_format;    // printf format of REAL64 values
    bool octet_has_text;          // OCTET_STRING has a name text, a value text and a transfer path
    bool keep_only_rw_values;     // list only read-write objects with a value (configuration files)
    bool has_identity;            // fills a DdIdentity from the commissioning section and 0x1000/0x1018
    bool needs_device_type;       // a file without 0x1000 sub 0 value is reported
    bool checks_access_on_transfer; // refuse reads of unreadable and writes of unwritable objects
    bool transfers_need_node;     // refuse transfers while no node is selected
};

constexpr DdConfig dd_config_kalvet{DdVariant::Kalvet, "DCF", 84, "%-12.6f", "%-20.10f",
                                    false, true, true, false, true, false};
constexpr DdConfig dd_config_tessaro{DdVariant::Tessaro, "EDS", 62, "%-12.5f", "%-20.8f",
                                     true, false, false, true, false, true};

constexpr DdConfig dd_cfg = DD_VARIANT == 1 ? dd_config_kalvet : dd_config_tessaro;
constexpr bool dd_kalvet = dd_cfg.variant == DdVariant::Kalvet;
constexpr bool dd_tessaro = dd_cfg.variant == DdVariant::Tessaro;
