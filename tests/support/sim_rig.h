// A real plug-in library in the test host, its frames going to a simulated bus, and the
// devices' answers coming back asynchronously: every 5 ms a GLib timeout moves the bus 5 ms
// on and hands what the devices sent to the plug-in's frames handler (qvp_ops slot 1).
// Plug-in test benches build on it and add their plug-in's widgets.
//
//   th::SimRig rig("mirsk");
//   rig.add(std::move(device));               // powered on, boot-up frame sent
//   th::click(button);                        // the plug-in waits on the bus inside
//   rig.run_until([&] { return done(); });    // or rig.run_for(10) bus steps
//   EXPECT_EQ(rig.sent_since(from), (std::vector<std::string>{"000: 81 05"}));
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <gtk/gtk.h>
#include "sim_bus.h"
#include "test_host.h"

namespace th {

struct SimRig {
    Plugin p;
    GtkWidget* page = nullptr;  // the plug-in's page, referenced until the rig goes
    SimBus bus;
    guint timer = 0;
    int advances = 0;  // bus steps so far
    // Sees every frame the devices send, just before the plug-in gets it (to note when a
    // heartbeat or PDO arrived, say).
    std::function<void(const CanMsg&)> on_receive;

    // Resets the test host and its dialog answerer, loads lib<plugin>.so and builds its page.
    explicit SimRig(const std::string& plugin);
    // Releases the plug-in, destroys the page and unloads the library.
    ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    bool ok() const { return page != nullptr; }
    // Puts a device on the bus and lets it boot; nullptr (and a test failure) when refused.
    SimDevice* add(SimDevice dev);
    SimDevice* device(uint8_t node) { return sim_bus_device(bus, node); }
    // Runs the main loop until pred holds (true) or `max_advances` bus steps have passed.
    bool run_until(const std::function<bool()>& pred, int max_advances = 400);
    void run_for(int advances);
    // Frames the plug-in sent from position `from` on, as frame_text texts; with
    // `sdo_only` only its SDO requests (0x600..0x67F).
    std::vector<std::string> sent_since(size_t from, bool sdo_only = false) const;
    size_t sent_count() const { return host().sent.size(); }
};

}  // namespace th
