// The README's Vorrin walk-through, step by step, on the default simulated network's HV DAC
// (node 1) with the sample device on node 5 and nothing on node 2.
#include <cstdlib>
#include "sim_eds_device.h"
#include "tick_count.h"
#include "vorrin_rig.h"

using namespace vrt;

namespace {
int value(const std::string& text) { return text.empty() || text[0] == 'N' ? -999999 : std::atoi(text.c_str()); }

// A value typed into a spin as the user does: only into a spin that takes input.
bool type_into(GtkWidget* spin, int v) {
    if (!gtk_widget_is_sensitive(spin)) return false;
    th::set_spin(spin, v);
    return true;
}
}  // namespace

TEST(VorrinWalkThrough, FindWriteReadPdosEmergencyNmtInitializeAndOtherNodes) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    SimDevice sample;
    std::string err;
    const char* src = std::getenv("QV_SOURCE_DIR");
    ASSERT_EQ(sim_eds_device_make(std::string(src ? src : ".") + "/examples/sample_device.eds", 5,
                                  sim_sample_device_options(), sample, err),
              0)
        << err;
    ASSERT_NE(b.add(std::move(sample)), nullptr);

    // 1. Find on node 1: identity, rate and analogue inputs read, the node started.
    ASSERT_TRUE(b.find(1));
    EXPECT_EQ(b.report(VR_ROW_IDENTITY),
              "Node 1    Device Type 0x000C0191    Vendor ID 0x000004A5    Product Code "
              "0x00910080    Revision 0x00010003    Serial 0x00DAC001");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.rate_spin())), 100);
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    EXPECT_NEAR(value(b.input(VREF)), 2500, 2);
    EXPECT_NEAR(value(b.input(VPP)), 24, 2);
    const int temps[4] = {285, 291, 302, 296};
    for (int t = 0; t < 4; ++t) EXPECT_NEAR(value(b.input(static_cast<Input>(TEMP1 + t))), temps[t], 2);
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-apply");

    // 2. Channels 5, 64 and 128 in the first three rows; Read all reads them.
    ASSERT_TRUE(type_into(b.channel_spin(0), 5));
    ASSERT_TRUE(type_into(b.channel_spin(1), 64));
    ASSERT_TRUE(type_into(b.channel_spin(2), 128));
    const int autosaves = th::host().autosave_requests;
    ASSERT_TRUE(b.click("read-all"));
    EXPECT_GT(th::host().autosave_requests, autosaves);
    for (int row = IMAGE_RATE; row < 3; ++row) EXPECT_EQ(b.image(row), "gtk-apply") << row;
    EXPECT_EQ(b.image(3), "gtk-cdrom");
    const th::SessionPairs saved = b.p.save();
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[1].second + " " + saved[2].second + " " + saved[3].second, "5 64 128");

    // 3. Setpoint 1000 on channel 5; after a round of the ADC, Read all shows about 10000.
    ASSERT_TRUE(type_into(b.setpoint_spin(0), 1000));
    EXPECT_EQ(b.image(0), "gtk-cdrom");
    ASSERT_TRUE(b.click("row0-write"));
    EXPECT_EQ(b.image(0), "gtk-go-forward");
    b.run_for(1300 / 5);
    ASSERT_TRUE(b.click("read-all"));
    EXPECT_TRUE(b.run_until([&] { return std::abs(value(b.adc(0)) - 10000) <= 3; }));

    // 4. ADC PDOs at 1000 channels per second: the rows follow on their own.
    ASSERT_TRUE(b.click("adc-tpdo", VR_ENABLE));
    ASSERT_TRUE(type_into(b.rate_spin(), 1000));
    ASSERT_TRUE(b.click("rate-write"));
    ASSERT_TRUE(type_into(b.setpoint_spin(1), 2000));
    ASSERT_TRUE(b.click("row1-write"));
    EXPECT_TRUE(b.run_until([&] { return std::abs(value(b.adc(1)) - 20000) <= 3; }, 100));

    // 5. CiA 401 PDOs off: the device's emergency on yellow; "Clear errors" empties it.
    ASSERT_TRUE(b.click("cia401-tpdo", VR_DISABLE));
    EXPECT_TRUE(b.wait_report(VR_ROW_DEVICE,
                              "Emergency code 0x0080 received;    Analog input global interrupt "
                              "disabled;    Error register 0x00"));
    EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), "Yellow");
    ASSERT_TRUE(b.click("clear-errors"));
    EXPECT_EQ(b.report(VR_ROW_DEVICE), "");

    // 6. Stop node.
    ASSERT_TRUE(b.select_nmt("Stop node"));
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Stopped", 1000));
    EXPECT_EQ(b.report_colour(VR_ROW_NODE), "Yellow");

    // 7. Initialize node 1; then nodes 2 (nothing there) and 5 (no HV DAC).
    ASSERT_TRUE(b.click("reset"));
    ASSERT_TRUE(b.click("find", VR_INITIALIZE));
    EXPECT_TRUE(b.sensitive("find", VR_FIND));
    EXPECT_TRUE(b.sensitive("read-all"));
    ASSERT_TRUE(b.find(2));
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Index 0x1000   subind 0x00   SDO transaction timeout"));
    ASSERT_TRUE(b.click("reset"));
    ASSERT_TRUE(b.click("find", VR_INITIALIZE));
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "Invalid node-id selected"));
    ASSERT_TRUE(b.find(5));
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "Invalid CANopen device"));
    EXPECT_EQ(b.report(VR_ROW_IDENTITY),
              "Node 5    Device Type 0x00030191    Vendor ID 0x000003A7    Product Code "
              "0x00010203    Revision 0x00020001    Serial 0x12345678");

    // 8. Back on node 1; the device falls silent: "Uncertain" on light blue.
    ASSERT_TRUE(b.find(1));
    ASSERT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational", 1000));
    b.device(1)->faults.silent = true;
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Uncertain", 1000));
    EXPECT_EQ(b.report_colour(VR_ROW_NODE), "LightBlue");
}
