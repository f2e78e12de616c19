// Test rig for Tessaro: the real plug-in on the simulated bus (th::SimRig) with devices
// built from EDS files, and the widgets and tables its tests look at, found by their names
// ("ts-scan", "ts-objects") and the table's cells by their column titles; a missing name
// fails the test.
//
//   TessaroRig b;
//   b.add_device(5, fixture("every_type.eds"));
//   b.load(fixture("every_type.eds"));
//   b.scan(4, 6);
//   b.activate_node(0);                     // the first listed node, when its row is green
//   b.cell(CELL_READ, b.row_of(0x2005));    // the "R" cell of that row
//   EXPECT_EQ(b.object(b.row_of(0x2005), TC_READ), "0xFE");
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "dialog_answer.h"
#include "frame_text.h"
#include "sim_bus.h"
#include "sim_rig.h"
#include "sim_eds_device.h"
#include "test_host.h"
#include "widget_find.h"
#include "../../plugins/tessaro/ts_columns.h"

namespace tst {

std::string source_path(const std::string& rel);  // below the source tree
std::string fixture(const std::string& name);     // tests/tessaro/fixtures/<name>
std::string sample_eds();                         // examples/sample_device.eds

struct TessaroRig : th::SimRig {
    TessaroRig();

    // A device built from an EDS (its own 0x1000 and 0x1018 unless opt says otherwise).
    SimDevice* add_device(uint8_t node, const std::string& eds, const SimEdsOptions& opt = {});
    SimDevice* add_sample_device(uint8_t node);   // the walk-through's sample device
    SimDevice* add_generic_device(uint8_t node);  // another device type

    // The widget named "ts-<name>".
    GtkWidget* w(const std::string& name) const;
    // The button "ts-<name>" is clicked when it is sensitive.
    bool click(const std::string& name);
    bool sensitive(const std::string& name);
    // Answers the file chooser with path and presses "Load EDS".
    void load(const std::string& path);
    // Sets the range spins and presses "Scan Network".
    void scan(int min, int max);

    GtkWidget* spin_min() { return w("min"); }
    GtkWidget* spin_max() { return w("max"); }
    GtkWidget* spin_delay() { return w("delay"); }
    GtkWidget* reset_toggle() { return w("reset"); }
    GtkWidget* nmt_combo() { return w("nmt"); }
    GtkWidget* object_view() { return w("objects"); }
    GtkWidget* node_view() { return w("nodes"); }

    std::vector<std::vector<std::string>> objects();  // object table rows (store columns)
    std::vector<std::vector<std::string>> nodes();    // node list rows (store columns)
    // Row of the object table with that index and subindex; -1 when none.
    int row_of(uint16_t index, uint8_t subindex = 0);
    std::string object(int row, int column);
    // Emits the cell's signal for a table row, as a click (toggles) or an edit would.
    void cell(TsCell which, int row);
    void edit(int row, const std::string& text);
    // Emits "row-activated" for node list row `row`.
    void activate_node(int row);
};

}  // namespace tst
