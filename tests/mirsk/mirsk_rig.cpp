// Mirsk test rig: plug-in, simulated bus and the page's widgets by name.
#include "mirsk_rig.h"
#include "sim_devices.h"

namespace mkr {

// Maps the tests' short names onto the page's widget names and wraps the simulated bus. tool
// prefixes "mk-", a Row adds "mk-row<index>-", receive hands frames straight to the plug-in's
// frames handler, and search and select_node drive the spins and the button as a user would.
GtkWidget* Row::operator()(const std::string& what) const {
    return th::named(page, "mk-row" + std::to_string(index) + "-" + what);
}

MirskRig::MirskRig() : SimRig("mirsk") {}

GtkWidget* MirskRig::tool(const std::string& what) const { return th::named(page, "mk-" + what); }

SimDevice* MirskRig::add(const std::string& type, uint8_t node) {
    SimDevice dev;
    std::string err;
    // On a nonzero return the error text is recorded as a test failure and nullptr is returned, so
    // callers must check the result before using the device.
    if (sim_make_device(type, node, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return SimRig::add(std::move(dev));
}

void MirskRig::receive(std::vector<CanMsg> frames) { p.frames(std::move(frames)); }

void MirskRig::search(int from, int to) {
    th::set_spin(tool("range-min"), from);
    th::set_spin(tool("range-max"), to);
    EXPECT_TRUE(sensitive(tool("search")));
    th::click(tool("search"));
}

void MirskRig::select_node(int node) { th::set_spin(tool("node-selector"), node); }

}  // namespace mkr
