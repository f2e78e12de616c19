// The "none" back-end: frames are accepted and go nowhere; nothing is ever received.
#include "bus.h"

namespace {
int g_dummy;  // a non-null state
}

const BusBackend kBusNone = {
    "none",
    "none",
    [](const std::string&, const BusHooks&, std::string*) -> void* { return &g_dummy; },
    [](void*, const CanMsg&) { return 1; },
    [](void*, uint32_t, std::vector<CanMsg>*) {},
    [](void*) {},
    [](void*) -> std::string { return "none"; },
    nullptr,
};
