// The "sim" back-end: the simulated CAN network with the devices given by --sim. Besides
// the device types of the simulation, "sample:NODE" is the walk-through's sample device,
// built from examples/sample_device.eds with the identity of examples/sample_device.dcf.
#include "bus.h"
#include "sim_bus.h"
#include "sim_devices.h"
#include "sim_eds_device.h"

#include <cstdlib>
#include <glib.h>

namespace {

constexpr const char* kSampleType = "sample";

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The installed copy next to the program (bin/../share/quorvel/examples), else the source tree's.
std::string sample_eds_path() {
    // The running program's own path comes from the Linux /proc link. When it can't be read, or no
    // file sits beside it, the two compiled-in paths are tried in turn.
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (exe) {
        gchar* dir = g_path_get_dirname(exe);
        gchar* path = g_build_filename(dir, "..", "share", "quorvel", "examples", "sample_device.eds", nullptr);
        std::string out = path;
        g_free(path);
        g_free(dir);
        g_free(exe);
        if (g_file_test(out.c_str(), G_FILE_TEST_IS_REGULAR)) return out;
    }
    if (g_file_test(QV_SAMPLE_EDS_INSTALLED, G_FILE_TEST_IS_REGULAR)) return QV_SAMPLE_EDS_INSTALLED;
    return QV_SAMPLE_EDS_SOURCE;
}

// Moves the "sample:NODE" items out of `devices` into `nodes`. Returns false with err set
// for a sample item whose node-id is not 1..127.
bool take_sample_items(std::string& devices, std::vector<uint8_t>& nodes, std::string& err) {
    std::string rest;
    size_t start = 0;
    // The `<=` visits an empty final item too. An empty item leaves rest unchanged when rest is
    // still empty, so "" stays "", while "a,,b" is passed on as "a,,b".
    while (start <= devices.size()) {
        size_t comma = devices.find(',', start);
        if (comma == std::string::npos) comma = devices.size();
        const std::string item = devices.substr(start, comma - start);
        const size_t colon = item.find(':');
        // "generic:5, sample:0x20" yields the node 32 and leaves "generic:5" in devices.
        if (colon != std::string::npos && trim(item.substr(0, colon)) == kSampleType) {
            const std::string node = trim(item.substr(colon + 1));
            char* end = nullptr;
            // Base 0 also accepts hexadecimal "0x" and octal forms. The end check rejects trailing
            // text such as "5x", and an empty node-id becomes -1 so that it fails the range test.
            const long id = node.empty() ? -1 : std::strtol(node.c_str(), &end, 0);
            if (id < 1 || id > 127 || (end && *end != '\0')) {
                err = "sample device: node-id '" + node + "' is not a number in 1..127";
                return false;
            }
            nodes.push_back(static_cast<uint8_t>(id));
        } else {
            rest += (rest.empty() ? "" : ",") + item;
        }
        start = comma + 1;
    }
    devices = rest;
    return true;
}

}  // namespace

const BusBackend kBusSim = {
    "sim",
    [](const std::string& list, std::string* err) -> void* {
        auto* bus = new SimBus;
        std::string why;
        std::string devices = list;
        std::vector<uint8_t> samples;
        // Sample items are removed before the rest goes to sim_bus_add_devices, which does not
        // know the "sample" type. They are added after those devices, in the order given, and the
        // ok chain stops at the first failure.
        bool ok = take_sample_items(devices, samples, why);
        if (ok && !devices.empty()) ok = sim_bus_add_devices(*bus, devices, why) == 0;
        for (size_t i = 0; ok && i < samples.size(); ++i) {
            SimDevice dev;
            ok = sim_eds_device_make(sample_eds_path(), samples[i], sim_sample_device_options(), dev, why) == 0 &&
                 sim_bus_add_device(*bus, std::move(dev), why) == 0;
        }
        // Any failure deletes the bus together with the devices already added, and the message
        // names the whole original list.
        if (!ok) {
            *err = "--sim " + list + ": " + why;
            delete bus;
            return nullptr;
        }
        return bus;
    },
    [](void* s, const CanMsg& msg) {
        sim_bus_send(*static_cast<SimBus*>(s), msg);
        // Every frame is reported as accepted, whatever sim_bus_send does with it.
        return 1;
    },
    [](void* s, uint32_t elapsed_ms, std::vector<CanMsg>* received) {
        auto* bus = static_cast<SimBus*>(s);
        // Time is advanced before the frames are taken, so replies that fall due within elapsed_ms
        // are returned by the same poll. They are appended to received, never replacing what it
        // holds.
        sim_bus_advance(*bus, elapsed_ms);
        std::vector<CanMsg> in = sim_bus_take_frames(*bus);
        received->insert(received->end(), in.begin(), in.end());
    },
    [](void* s) { delete static_cast<SimBus*>(s); },
};

std::string bus_sim_device_types() { return sim_device_types() + ", " + kSampleType; }
