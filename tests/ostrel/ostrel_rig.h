// Test rig for Ostrel: the real plug-in on the simulated bus (th::SimRig) and the widgets of
// its page by their names ("os-filter", "os-filter-result").
//
//   osr::OstrelRig r;
//   r.add_supply(5);
//   r.connect(5);                               // connect spin, then "Номер CAN узла"
//   EXPECT_EQ(r.status(osr::ROW_NODE), "NMT статус CANopen узла:   Операционный (Operational)");
//   r.guarded(r.w("filter"));                   // answers "Да" to the question
//   EXPECT_EQ(osr::stock(r.w("filter-result")), "gtk-apply");
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dialog_answer.h"
#include "sim_bus.h"
#include "sim_hv_supply.h"
#include "sim_rig.h"
#include "test_host.h"
#include "widget_find.h"

namespace osr {

// Rows of the status list.
enum StatusRow : int { ROW_NODE = 0, ROW_STATUS = 1, ROW_ERROR = 2, ROW_IDENTITY = 3 };

struct OstrelRig : th::SimRig {
    OstrelRig();

    // A widget of the page by its name without the prefix: w("filter-spin") is the widget named
    // "os-filter-spin". A missing name fails the test.
    GtkWidget* w(const std::string& name) const;

    // Adds a simulated supply (default options unless given) and lets it boot.
    SimDevice* add_supply(uint8_t node, const SimPsuOptions* opt = nullptr);
    // Frames straight into the plug-in's frames handler.
    void receive(std::vector<CanMsg> frames);

    // Sets the connect spin and presses the connect button (returns when the connect ended).
    void connect(int node);
    // Clicks a button; false when it is insensitive.
    bool click(GtkWidget* button);
    // Answers the next question with `response` and clicks the button; false when the
    // button is insensitive (nothing asked).
    bool guarded(GtkWidget* button, int response = GTK_RESPONSE_YES);

    std::string status(int row) const;
    std::string colour(int row) const;
    // The buttons the control rule sets that are sensitive now, as the tests call them
    // ("connect", "read all", "node-ID", "bit rate", "filter", "PWM", "zero", "calibrate",
    // "EEPROM", "on", "off", "set voltage"), in that order.
    std::vector<std::string> usable() const;
};

// The widget helpers of tests/support under the names the tests use.
inline std::string text(GtkWidget* entry_or_button) { return th::shown_text(entry_or_button); }
using th::sensitive;
using th::spin_value;
using th::stock;
using th::stock_size;
using th::tooltip;
float as_float(uint32_t bits);
// Value of an object of the simulated device (little-endian, up to 4 bytes).
uint32_t od_value(SimDevice& dev, uint16_t index, uint8_t subindex);

}  // namespace osr
