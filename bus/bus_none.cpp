// The "none" back-end: frames are accepted and go nowhere; nothing is ever received.
#include "bus.h"

namespace {
int g_dummy;  // a non-null state
}

const BusBackend BUS_NONE = {
    "none",
    "none",
    BusArg::none,
    BusReach::program,
    [](const std::string&, const BusHooks&, std::string*) -> void* { return &g_dummy; },
    [](void*, const CanMsg&) { return 1; },
    [](void*, uint32_t, std::vector<CanMsg>*) {},
    [](void*) {},
    [](void*) -> std::string { return "none"; },
    nullptr,
    nullptr,
    [](void*) { return BUS_NOTHING_DUE; },
};
