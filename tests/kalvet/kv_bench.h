// Test bench for Kalvet: the real plug-in on the simulated bus (th::SimRig), with the
// devices, widgets and tables its tests use.
//
//   KvBench b;
//   b.add_sample_device(5);
//   b.load("fixtures/no_nodeid.dcf");
//   b.click("Device node");
//   EXPECT_EQ(b.status(kvt::ROW_DEVICE), "...");
//   EXPECT_EQ(b.table()[0][kvt::COL_PARAMETER], "0x00000085");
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

namespace kvt {

// Columns of the object table's store, as the page fills them.
enum Column : int {
    COL_NUM = 0,         // row number
    COL_HD_CLICKABLE,    // "H/D" toggle: can be clicked ("1" / "0")
    COL_HD_CHECKED,      //   shown checked
    COL_HD_RADIO,        //   drawn as a radio indicator
    COL_INDEX,
    COL_SUB,
    COL_NAME,
    COL_DENOTATION,
    COL_TYPE,
    COL_READ,            // "Read value"
    COL_PARAMETER,       // "Parameter value"
    COL_TRANSACTION,
    COL_RADIX,
    COL_EMPTY,
};

// Rows of the status list.
enum StatusRow : int { ROW_NODE = 0, ROW_RESULT = 1, ROW_DCF = 2, ROW_DEVICE = 3 };

// The spin buttons of the page, in page order.
enum Spin : int { SPIN_TIMEOUT = 0, SPIN_NODE = 1, SPIN_MANUFACTURER = 2 };

// Rows of the sample DCF's table (examples/sample_device.dcf) that tests look at.
constexpr int SAMPLE_COB_ID_EMCY = 0;   // 0x1014, $NODEID+0x80
constexpr int SAMPLE_LABEL = 5;         // 0x2000, a VISIBLE_STRING
constexpr int SAMPLE_FILTER = 6;        // 0x2001, an integer shown in hex ("0x08")
constexpr int SAMPLE_GAIN = 7;          // 0x2002
constexpr int SAMPLE_ROWS = 14;

std::string source_path(const std::string& rel);  // below the source tree
std::string fixture(const std::string& name);     // tests/kalvet/fixtures/<name>

struct KvBench : th::SimRig {
    KvBench();

    SimDevice* add_sample_device(uint8_t node);

    // Answers the file chooser with path and presses "Load DCF".
    void load(const std::string& path);
    bool click(const std::string& label, int nth = 0);
    GtkWidget* button(const std::string& label, int nth = 0);
    bool sensitive(const std::string& label, int nth = 0);

    std::string status(int row);                      // "<no row>" beyond the list
    std::string status_colour(int row);
    std::vector<std::vector<std::string>> table();    // object table rows (store columns)
    GtkWidget* table_view();
    GtkWidget* spin(Spin which);
    // Emits "toggled" of the "H/D" cell for table row `row` (0-based).
    void toggle_hd(int row);

private:
    std::string status_cell(int row, int column);
};

}  // namespace kvt
