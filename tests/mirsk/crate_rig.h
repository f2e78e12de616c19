// Test rig for Mirsk: the real plug-in on the simulated bus (th::SimRig) and the widgets of
// its page by their place in the tool rows and the crate rows.
//
//   CrateRig r;
//   r.add("psu", 5);
//   r.search(1, 10);                        // range spins, then the search button
//   EXPECT_EQ(r.text(r.row(0).node), "  5");
//   EXPECT_EQ(r.stock(r.row(0).error_icon), "gtk-yes");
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

namespace crt {

// The widgets of one crate row, in page order.
struct RowView {
    GtkWidget* node;
    GtkWidget* issue;
    GtkWidget* setpoint;
    GtkWidget* voltage;
    GtkWidget* hv_icon;
    GtkWidget* current;
    GtkWidget* temperature;
    GtkWidget* on;
    GtkWidget* off;
    GtkWidget* state_icon;
    GtkWidget* nmt;
    GtkWidget* nmt_icon;
    GtkWidget* error;
    GtkWidget* error_icon;
};

// The tool rows' widgets.
struct ToolView {
    GtkWidget* read_all;
    GtkWidget* setpoint_mode;
    GtkWidget* all_on;
    GtkWidget* all_off;
    GtkWidget* init_mode;
    GtkWidget* stop;
    GtkWidget* search;
    GtkWidget* search_icon;
    GtkWidget* range_max;
    GtkWidget* range_min;
    GtkWidget* node_selector;
    GtkWidget* ramp_button;
    GtkWidget* ramp_spin;
    GtkWidget* nmt_combo;
    GtkWidget* net_field;
    GtkWidget* net_icon;
    GtkWidget* error_reset;
};

struct CrateRig : th::SimRig {
    ToolView tool{};

    CrateRig();

    using SimRig::add;
    // Adds a simulated device of a --sim type and lets it boot.
    SimDevice* add(const std::string& type, uint8_t node);
    // Frames straight into the plug-in's frames handler.
    void receive(std::vector<CanMsg> frames);

    RowView row(int index);
    // Sets the range spins and clicks the search button (returns when the search has ended).
    void search(int from, int to);
    void select_node(int node);
};

std::string text(GtkWidget* entry_or_button);
std::string stock(GtkWidget* image);
std::string tooltip(GtkWidget* w);  // "" for none
int stock_size(GtkWidget* image);
bool sensitive(GtkWidget* w);
int spin_value(GtkWidget* spin);

}  // namespace crt
