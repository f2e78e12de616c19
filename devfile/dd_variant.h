// Build configuration of the description-file reader: one source tree, two builds. The
// CMake target sets DD_VARIANT: 1 reads device configuration files (DCF) and lists the
// read-write parameters they give values for; 2 reads electronic data sheets (EDS) and
// lists every VAR object. Everything else asks `dd_cfg`, or `dd_dcf` / `dd_eds`, with
// if constexpr.
#pragma once
#include <cstdint>

#if !defined(DD_VARIANT) || (DD_VARIANT != 1 && DD_VARIANT != 2)
#error "DD_VARIANT must be 1 (DCF) or 2 (EDS); set by the devfile_dcf/devfile_eds target"
#endif

// Both builds define the same names. Each build's names live in an inline namespace of its
// own, so that one program may link both builds (the DCF reader for a configuration file and
// the EDS reader behind a simulated device) without the linker silently taking one build's
// definition for the other's; callers name everything without the namespace.
#if DD_VARIANT == 1
#define DD_BUILD_BEGIN inline namespace dd_dcf_build {
#else
#define DD_BUILD_BEGIN inline namespace dd_eds_build {
#endif
#define DD_BUILD_END }

enum class DdVariant : uint8_t { Dcf = 1, Eds = 2 };

struct DdConfig {
    DdVariant variant;
    const char* file_kind;           // "DCF" or "EDS", used in messages
    uint16_t name_size;              // object name field, terminator included
    const char* real32_format;       // printf format of REAL32 values
    const char* real64_format;       // printf format of REAL64 values
    bool octet_has_text;             // OCTET_STRING has a name text, a value text and a transfer path
    bool keep_only_rw_values;        // list only read-write objects with a value
    bool has_identity;               // fills a DdIdentity from the commissioning section and 0x1000/0x1018
    bool needs_device_type;          // a file without 0x1000 sub 0 value is reported
    bool checks_access_on_transfer;  // refuse reads of unreadable and writes of unwritable objects
    bool transfers_need_node;        // refuse transfers while no node is selected
    bool keeps_node_while_scanning;  // loading during a network scan keeps the selected node
};

constexpr DdConfig dd_config_dcf{
    .variant = DdVariant::Dcf,
    .file_kind = "DCF",
    .name_size = 84,
    .real32_format = "%-12.6f",
    .real64_format = "%-20.10f",
    .octet_has_text = false,
    .keep_only_rw_values = true,
    .has_identity = true,
    .needs_device_type = false,
    .checks_access_on_transfer = true,
    .transfers_need_node = false,
    .keeps_node_while_scanning = false,
};
constexpr DdConfig dd_config_eds{
    .variant = DdVariant::Eds,
    .file_kind = "EDS",
    .name_size = 62,
    .real32_format = "%-12.5f",
    .real64_format = "%-20.8f",
    .octet_has_text = true,
    .keep_only_rw_values = false,
    .has_identity = false,
    .needs_device_type = true,
    .checks_access_on_transfer = false,
    .transfers_need_node = true,
    .keeps_node_while_scanning = true,
};

constexpr DdConfig dd_cfg = DD_VARIANT == 1 ? dd_config_dcf : dd_config_eds;
constexpr bool dd_dcf = dd_cfg.variant == DdVariant::Dcf;
constexpr bool dd_eds = dd_cfg.variant == DdVariant::Eds;
