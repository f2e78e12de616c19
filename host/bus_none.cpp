// The "none" back-end: frames are accepted and go nowhere; nothing is ever received.
#include "bus.h"

namespace {
int g_dummy;  // a non-null state
}

const BusBackend kBusNone = {
    "none",
    [](const std::string& devices, std::string* err) -> void* {
        if (!devices.empty()) {
            *err = "--sim needs the simulated bus (--bus sim)";
            return nullptr;
        }
        return &g_dummy;
    },
    [](void*, const CanMsg&) { return 1; },
    [](void*, uint32_t, std::vector<CanMsg>*) {},
    [](void*) {},
};
