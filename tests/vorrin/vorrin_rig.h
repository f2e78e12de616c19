// Test rig for Vorrin: the real plug-in on the simulated bus (th::SimRig) with HV DACs, and
// the widgets and report lines its tests look at, found by their names ("vr-find",
// "vr-row0-write"); a missing name fails the test.
//
//   VorrinRig b;
//   b.add_dac(1);                            // an HV DAC on node 1 (SimHvDacOptions to vary it)
//   b.set_channel(0, 17);                    // first row on channel 17
//   ASSERT_TRUE(b.find(1));
//   EXPECT_EQ(b.report(VR_ROW_IDENTITY), "Node 1    Device Type 0x000C0191 ...");
//   ASSERT_TRUE(b.click("adc-tpdo", VR_ENABLE));   // "vr-adc-tpdo", which reads "Enable TPDO "
//   EXPECT_EQ(b.image(0), "gtk-apply");
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "frame_text.h"
#include "sim_hv_dac.h"
#include "sim_rig.h"
#include "test_host.h"
#include "widget_find.h"

namespace vrt {

constexpr const char* VR_FIND = "     Find     ";
constexpr const char* VR_INITIALIZE = " Initialize  ";
constexpr const char* VR_ENABLE = "Enable TPDO ";
constexpr const char* VR_DISABLE = "Disable TPDO";
// Rows of the "CANopen Device" list.
constexpr int VR_ROW_NODE = 0, VR_ROW_DEVICE = 1, VR_ROW_ERROR = 2, VR_ROW_IDENTITY = 3;
// Value displays in page order.
enum Input { VREF = 0, VPP, TEMP1, TEMP2, TEMP3, TEMP4 };
// Images that are not in a channel row.
constexpr int IMAGE_RATE = -1, IMAGE_FIND = -2;

struct VorrinRig : th::SimRig {
    VorrinRig() : SimRig("vorrin") {}

    SimDevice* add_dac(uint8_t node, const SimHvDacOptions& opt = {});
    SimHvDacOptions* dac(uint8_t node) { return device(node) ? sim_hv_dac_options(*device(node)) : nullptr; }
    // The device refuses SDO writes (or reads) of index, sub-index `sub` (-1: any) with
    // `abort`; everything else it handles as before.
    void refuse_write(uint8_t node, uint16_t index, int sub, uint32_t abort);
    void refuse_read(uint8_t node, uint16_t index, int sub, uint32_t abort);

    // The widget named "vr-<name>", and "vr-row<row>-<what>" of a channel row.
    GtkWidget* w(const std::string& name) const;
    GtkWidget* row(int row, const std::string& what) const;
    // The button "vr-<name>" is clicked when it is sensitive and, given a label, shows it.
    bool click(const std::string& name, const char* label = nullptr);
    // True when the button "vr-<name>" is sensitive and, given a label, shows it.
    bool sensitive(const std::string& name, const char* label = nullptr);
    std::string label(const std::string& name);

    GtkWidget* node_spin() { return w("node"); }
    GtkWidget* rate_spin() { return w("rate"); }
    GtkWidget* channel_spin(int r) { return row(r, "channel"); }
    GtkWidget* setpoint_spin(int r) { return row(r, "setpoint"); }
    GtkWidget* nmt_combo() { return w("nmt"); }
    // Finds the device on `node` (the "CAN node" spin set first).
    bool find(uint8_t node);
    void set_channel(int row, int channel) { th::set_spin(channel_spin(row), channel); }
    void set_setpoint(int row, int value) { th::set_spin(setpoint_spin(row), value); }
    bool select_nmt(const std::string& item) { return th::select_combo(nmt_combo(), item); }

    // The display texts: analogue inputs and the ADC value of a row.
    std::string input(Input i);
    std::string adc(int row);
    bool input_sensitive(Input i);
    // Stock id of a row's status image, or of IMAGE_RATE or IMAGE_FIND.
    std::string image(int row);
    std::string report(int row);
    std::string report_colour(int row);
    // Runs until the report row has this text.
    bool wait_report(int row, const std::string& text, int max_advances = 600);
    // Hands frames to the plug-in as the host would, then lets a status refresh pass.
    void receive(std::vector<CanMsg> frames);
};

}  // namespace vrt
