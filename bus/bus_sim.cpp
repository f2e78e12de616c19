// The "sim" back-end: the simulated CAN network with the devices given by --sim. Besides
// the device types of the simulation, "sample:NODE" is the walk-through's sample device,
// built from examples/sample_device.eds with the identity of examples/sample_device.dcf.
#include "bus.h"
#include "sim_bus.h"
#include "sim_devices.h"
#include "sim_eds_device.h"

#include <glib.h>

namespace {

constexpr const char* kSampleType = "sample";

// The installed copy next to the program (bin/../share/quorvel/examples), else the source tree's.
std::string sample_eds_path() {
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

// One device of the list: the sample device is built here, the others by the simulation.
int make_device(const SimDeviceChoice& choice, SimDevice& dev, std::string& why) {
    if (choice.type == kSampleType)
        return sim_eds_device_make(sample_eds_path(), choice.node_id, sim_sample_device_options(), dev, why);
    return sim_make_device(choice.type, choice.node_id, dev, why);
}

}  // namespace

const BusBackend kBusSim = {
    "sim",
    "sim",
    [](const std::string& list, const BusHooks&, std::string* err) -> void* {
        std::vector<SimDeviceChoice> choices;
        std::string why;
        if (sim_parse_devices(list, choices, why, {kSampleType}) != 0) {
            *err = "--sim " + list + ": " + why;
            return nullptr;
        }
        auto* bus = new SimBus;
        for (const SimDeviceChoice& c : choices) {
            SimDevice dev;
            if (make_device(c, dev, why) != 0 || sim_bus_add_device(*bus, std::move(dev), why) != 0) {
                *err = "--sim " + list + ": " + why;
                delete bus;
                return nullptr;
            }
        }
        return bus;
    },
    [](void* s, const CanMsg& msg) {
        sim_bus_send(*static_cast<SimBus*>(s), msg);
        return 1;
    },
    [](void* s, uint32_t elapsed_ms, std::vector<CanMsg>* received) {
        auto* bus = static_cast<SimBus*>(s);
        sim_bus_advance(*bus, elapsed_ms);
        std::vector<CanMsg> in = sim_bus_take_frames(*bus);
        received->insert(received->end(), in.begin(), in.end());
    },
    [](void* s) { delete static_cast<SimBus*>(s); },
    [](void*) -> std::string { return "sim"; },
    nullptr,
};

std::string bus_sim_device_types() { return sim_device_types() + ", " + kSampleType; }
