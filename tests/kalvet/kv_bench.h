// Test bench for Kalvet: the real plug-in loaded into the test host, its frames going to a
// simulated bus, and the devices' answers coming back asynchronously from a GLib timeout
// (every 5 ms the bus moves 5 ms on and what the devices sent goes into qvp_ops slot 1).
//
//   KvBench b;
//   b.add_sample_device(5);
//   b.load("fixtures/no_nodeid.dcf");
//   b.click("Device node");
//   EXPECT_EQ(b.status(3), "...");
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "dialog_answer.h"
#include "sim_bus.h"
#include "sim_eds_device.h"
#include "test_host.h"
#include "widget_find.h"

namespace kvt {

std::string source_path(const std::string& rel);  // below the source tree
std::string fixture(const std::string& name);     // tests/kalvet/fixtures/<name>

struct KvBench {
    th::Plugin p;
    GtkWidget* page = nullptr;
    SimBus bus;
    guint timer = 0;
    int advances = 0;           // timer callbacks so far

    KvBench();
    ~KvBench();
    KvBench(const KvBench&) = delete;
    KvBench& operator=(const KvBench&) = delete;

    bool ok() const { return page != nullptr; }
    SimDevice* add_sample_device(uint8_t node);
    SimDevice* device(uint8_t node) { return sim_bus_device(bus, node); }

    // Answers the file chooser with path and presses "Load DCF".
    void load(const std::string& path);
    bool click(const std::string& label, int nth = 0);
    GtkWidget* button(const std::string& label, int nth = 0);
    bool sensitive(const std::string& label, int nth = 0);
    // Runs the main loop until pred holds or `max_advances` bus steps have passed.
    bool run_until(const std::function<bool()>& pred, int max_advances = 400);
    void run_for(int advances);

    std::string status(int row);
    std::string status_colour(int row);
    std::vector<std::vector<std::string>> table();    // object table rows (store columns)
    GtkWidget* table_view();
    GtkWidget* spin(int n);                           // 0 timeout, 1 node, 2 manufacturer
    // Emits "toggled" of the "H/D" cell for table row `row` (0-based).
    void toggle_hd(int row);
    // Frames the plug-in sent from position `from` on, as "ID: b0 b1 ..." texts.
    std::vector<std::string> sent_since(size_t from, bool sdo_only = false);
};

// "%03X: %02X %02X ..." of one frame.
std::string frame_text(const CanMsg& m);

}  // namespace kvt
