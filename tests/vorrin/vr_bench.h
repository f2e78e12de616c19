// Test bench for Vorrin: the real plug-in loaded into the test host, its frames going to a
// simulated bus with HV DACs, and the devices' frames coming back asynchronously from a
// GLib timeout (every 5 ms the bus moves 5 ms on and what the devices sent goes into
// qvp_ops slot 1).
//
//   VrBench b;
//   b.add_dac(1);                            // an HV DAC on node 1 (SimHvDacOptions to vary it)
//   b.set_channel(0, 17);                    // first row on channel 17
//   ASSERT_TRUE(b.click(VR_FIND));
//   EXPECT_EQ(b.report(VR_ROW_IDENTITY), "Node 1    Device Type 0x000C0191 ...");
//   EXPECT_EQ(b.image(0), "gtk-apply");
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "frame_text.h"
#include "sim_bus.h"
#include "sim_hv_dac.h"
#include "test_host.h"
#include "widget_find.h"

namespace vrt {

constexpr const char* VR_FIND = "     Find     ";
constexpr const char* VR_INITIALIZE = " Initialize  ";
constexpr const char* VR_ENABLE = "Enable TPDO ";
constexpr const char* VR_DISABLE = "Disable TPDO";
constexpr int VR_ROW_NODE = 0, VR_ROW_DEVICE = 1, VR_ROW_ERROR = 2, VR_ROW_IDENTITY = 3;
// Value displays in page order.
enum Input { VREF = 0, VPP, TEMP1, TEMP2, TEMP3, TEMP4 };

struct VrBench {
    th::Plugin p;
    GtkWidget* page = nullptr;
    SimBus bus;
    guint timer = 0;
    int advances = 0;  // timer callbacks so far
    // Sees every frame the devices send, just before the plug-in gets it.
    std::function<void(const CanMsg&)> on_receive;

    VrBench();
    ~VrBench();
    VrBench(const VrBench&) = delete;
    VrBench& operator=(const VrBench&) = delete;

    bool ok() const { return page != nullptr; }
    SimDevice* add_dac(uint8_t node, const SimHvDacOptions& opt = {});
    SimDevice* device(uint8_t node) { return sim_bus_device(bus, node); }
    SimHvDacOptions* dac(uint8_t node) { return device(node) ? sim_hv_dac_options(*device(node)) : nullptr; }

    // The device refuses SDO writes (or reads) of index, sub-index `sub` (-1: any) with
    // `abort`; everything else it handles as before.
    void refuse_write(uint8_t node, uint16_t index, int sub, uint32_t abort);
    void refuse_read(uint8_t node, uint16_t index, int sub, uint32_t abort);

    // The nth button (0-based among those with that text) when it is sensitive: clicked.
    bool click(const std::string& label, int nth = 0);
    GtkWidget* button(const std::string& label, int nth = 0);
    bool sensitive(const std::string& label, int nth = 0);
    bool run_until(const std::function<bool()>& pred, int max_advances = 600);
    void run_for(int advances);

    GtkWidget* node_spin();
    GtkWidget* rate_spin();
    GtkWidget* channel_spin(int row);
    GtkWidget* setpoint_spin(int row);
    GtkWidget* nmt_combo();
    // Finds the device on `node` (the "CAN node" spin set first).
    bool find(uint8_t node);
    void set_channel(int row, int channel) { th::set_spin(channel_spin(row), channel); }
    void set_setpoint(int row, int value) { th::set_spin(setpoint_spin(row), value); }
    bool select_nmt(const std::string& item) { return th::select_combo(nmt_combo(), item); }

    // The display texts: analogue inputs and the ADC value of a row.
    std::string input(Input i);
    std::string adc(int row);
    bool input_sensitive(Input i);
    // Stock id of a row's status image, or of the conversion rate's (row -1), or of the
    // image beside "Find" (row -2).
    std::string image(int row);
    std::string report(int row);
    std::string report_colour(int row);
    // Runs until the report row has this text.
    bool wait_report(int row, const std::string& text, int max_advances = 600);

    // Frames the plug-in sent from position `from` on, as th::frame_text texts.
    std::vector<std::string> sent_since(size_t from, bool sdo_only = false);
    // Hands frames to the plug-in as the host would, then lets a status refresh pass.
    void receive(std::vector<CanMsg> frames);
};

}  // namespace vrt
