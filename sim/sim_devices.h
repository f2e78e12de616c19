// Device lists for the --sim option (quorvel, quorvel-dcf, quorvel-sim), and the factory
// that builds each device type.
//
// Syntax of DEVICES:   TYPE:NODE[,TYPE:NODE]...
//   TYPE  a device type: "generic" (a CiA 301 device with a few parameters of several types),
//         "hvdac" (a 128-channel HV DAC with ADC readback, sim_hv_dac.h),
//         "psu" (a high-voltage power supply of a crate, sim_hv_supply.h),
//         "sample" (the walk-through's sample device, sim_eds_device.h)
//   NODE  node-id 1..127, decimal or 0x-prefixed hexadecimal; each node-id at most once
//   Spaces around items and around ':' are allowed. Examples:
//     --sim generic:5
//     --sim "generic:5, generic:0x10"
//
// Usage:
//   std::vector<SimDeviceChoice> list;
//   std::string err;
//   if (sim_parse_devices("generic:5,generic:6", list, err) != 0) { print err; }
//   SimDevice dev;
//   sim_make_device(list[0].type, list[0].node_id, dev, err);
#pragma once
#include "sim_device.h"

#include <cstdint>
#include <string>
#include <vector>

struct SimDeviceChoice {
    std::string type;
    uint8_t node_id;
};

// The devices of --sim when the option is not given: the walk-through's sample device, a
// generic device, an HV DAC, and a crate of three high-voltage supplies (127 is their
// factory node-ID).
constexpr const char* SIM_DEFAULT_DEVICES = "sample:5,generic:6,hvdac:1,psu:125,psu:126,psu:127";

// Returns 0 with the chosen devices in out, or -1 with a one-line error text in err
// (out is then empty). An empty list or an empty item is an error.
int sim_parse_devices(const std::string& text, std::vector<SimDeviceChoice>& out, std::string& err);

// Builds a device of a known type. Returns 0, or -1 with err set for an unknown type or a
// bad node-id.
int sim_make_device(const std::string& type, uint8_t node_id, SimDevice& dev, std::string& err);

// The known type names, comma-separated, for help texts.
std::string sim_device_types();
