// Test rig for Kalvet: the real plug-in on the simulated bus (th::SimRig) with sample
// devices, and the widgets, table and status lines its tests look at, found by their names
// ("kv-read", "kv-store-all"); a missing name fails the test.
//
//   KalvetRig b;
//   b.add_sample_device(5);
//   b.load(fixture("no_nodeid.dcf"));
//   ASSERT_TRUE(b.click("device-node"));          // "kv-device-node", when sensitive
//   th::set_spin(b.w("node"), 6);
//   EXPECT_EQ(b.status(KV_ROW_DEVICE), "...");
//   EXPECT_EQ(b.table()[0][KV_COL_PARAMETER], "0x00000085");
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "dialog_answer.h"
#include "sim_bus.h"
#include "sim_rig.h"
#include "sim_eds_device.h"
#include "test_host.h"
#include "widget_find.h"
#include "../../plugins/kalvet/kv_columns.h"

namespace kvt {

// Rows of the sample DCF's table (examples/sample_device.dcf) that tests look at.
constexpr int SAMPLE_COB_ID_EMCY = 0;  // 0x1014, $NODEID+0x80
constexpr int SAMPLE_LABEL = 5;        // 0x2000, a VISIBLE_STRING
constexpr int SAMPLE_FILTER = 6;       // 0x2001, an integer shown in hex ("0x08")
constexpr int SAMPLE_GAIN = 7;         // 0x2002
constexpr int SAMPLE_ROWS = 14;

std::string source_path(const std::string& rel);  // below the source tree
std::string fixture(const std::string& name);     // tests/kalvet/fixtures/<name>

struct KalvetRig : th::SimRig {
    KalvetRig();

    SimDevice* add_sample_device(uint8_t node);

    // The widget named "kv-<name>".
    GtkWidget* w(const std::string& name) const;
    // The button "kv-<name>" is clicked when it is sensitive.
    bool click(const std::string& name);
    bool sensitive(const std::string& name);
    // Answers the file chooser with path and presses "Load DCF".
    void load(const std::string& path);

    std::string status(int row);  // "<no row>" beyond the list
    std::string status_colour(int row);
    std::vector<std::vector<std::string>> table();  // object table rows (store columns)
    GtkWidget* table_view() { return w("table"); }
    GtkWidget* status_view() { return w("status"); }
    // Emits "toggled" of the "H/D" cell for table row `row` (0-based).
    void toggle_hd(int row);

  private:
    std::string status_cell(int row, int column);
};

}  // namespace kvt
