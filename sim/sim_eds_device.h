// A simulated device whose object dictionary comes from an EDS or DCF, read with the
// project's own description-file reader (its EDS build): every VAR object of the file with
// its DefaultValue ($NODEID values follow the node-id), plus the communication objects every
// simulated device has (0x1000, 0x1001, 0x1010/0x1011, 0x1017, 0x1018) where the file
// leaves them out. Read-write objects keep their values over a reset after a 0x1010 "save".
//
//   SimDevice dev;
//   std::string err;
//   SimEdsOptions opt;
//   opt.identity = SimIdentity{0x00030191, 0x3A7, 0x10203, 0x20001, 0x12345678};
//   opt.has_identity = true;                 // overrides 0x1000 and 0x1018 of the file
//   if (sim_eds_device_make("examples/sample_device.eds", 5, opt, dev, err) != 0) { print err; }
//   sim_bus_add_device(bus, std::move(dev), err);
#pragma once
#include "sim_device.h"
#include "sim_od.h"

#include <cstdint>
#include <string>
#include <vector>

struct SimEdsOptions {
    bool has_identity = false;
    SimIdentity identity{};   // used for 0x1000 and 0x1018 when has_identity
    std::string device_name;  // 0x1008, added when the file has none and this is not empty
};

// The dictionary entries of a file for a device at node_id. Returns 0, or -1 with err set
// when the file can not be read or holds no object.
int sim_eds_entries(const std::string& path, uint8_t node_id, const SimEdsOptions& opt, std::vector<SimOdEntry>& out,
                    std::string& err);

// A device at node_id built from the file. Returns 0, or -1 with err set.
int sim_eds_device_make(const std::string& path, uint8_t node_id, const SimEdsOptions& opt, SimDevice& dev,
                        std::string& err);

// Options of the walk-through's sample device (examples/sample_device.eds): the identity and
// name of examples/sample_device.dcf, so that the sample DCF matches it.
SimEdsOptions sim_sample_device_options();
// The sample EDS: the installed copy next to the program (bin/../share/quorvel/examples),
// else the one of the configured install folder, else the source tree's.
std::string sim_sample_eds_path();
// The "sample" device type of --sim: the sample EDS with the sample options.
int sim_sample_make(uint8_t node_id, SimDevice& dev, std::string& err);
