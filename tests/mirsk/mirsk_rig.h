// Test rig for Mirsk: the real plug-in on the simulated bus (th::SimRig) and the widgets of
// its page by their names ("mk-search", "mk-row0-error"); a missing name fails the test.
//
//   mkr::MirskRig r;
//   r.add("psu", 5);
//   r.search(1, 10);                        // range spins, then the search button
//   EXPECT_EQ(mkr::text(r.row(0)("node")), "  5");
//   EXPECT_EQ(mkr::stock(r.tool("net-icon")), "gtk-yes");
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dialog_answer.h"
#include "frame_text.h"
#include "sim_bus.h"
#include "sim_rig.h"
#include "test_host.h"
#include "widget_find.h"

namespace mkr {

// The widgets of one crate row: row("error") is the widget named "mk-row<index>-error".
struct Row {
    GtkWidget* page;
    int index;
    GtkWidget* operator()(const std::string& what) const;
};

struct MirskRig : th::SimRig {
    MirskRig();

    using SimRig::add;
    // Adds a simulated device of a --sim type and lets it boot.
    SimDevice* add(const std::string& type, uint8_t node);
    // Frames straight into the plug-in's frames handler.
    void receive(std::vector<CanMsg> frames);

    // A widget of the tool rows: tool("search") is the widget named "mk-search".
    GtkWidget* tool(const std::string& what) const;
    Row row(int index) const { return Row{page, index}; }
    // Sets the range spins and clicks the search button (returns when the search has ended).
    void search(int from, int to);
    void select_node(int node);
};

// The widget helpers of tests/support under the names the tests use.
inline std::string text(GtkWidget* entry_or_button) { return th::shown_text(entry_or_button); }
using th::sensitive;
using th::spin_value;
using th::stock;
using th::stock_size;
using th::tooltip;

}  // namespace mkr
