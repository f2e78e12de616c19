// Vorrin with a simulated HV DAC: Find and Initialize with a right and a wrong identity and
// with no device, "Read all (SDO)", the writes, the TPDO buttons, the NMT commands and
// heartbeat loss, with the frames on the bus byte for byte where they matter.
#include "vr_bench.h"
#include "tick_count.h"

using namespace vrt;

TEST(VorrinDevice, FindIdentifiesConfiguresReadsAndStartsTheDevice) {
    VrBench b;
    ASSERT_TRUE(b.ok());
    b.add_dac(3);
    b.set_channel(0, 17);
    b.set_channel(1, 128);
    const size_t from = th::host().sent.size();
    ASSERT_TRUE(b.find(3));
    const std::vector<std::string> expected = {
        "000: 80 03",
        "603: 40 00 10 00 00 00 00 00",  // device type
        "603: 40 18 10 01 00 00 00 00",  // vendor
        "603: 40 18 10 02 00 00 00 00",  // product
        "603: 40 18 10 03 00 00 00 00",  // revision (identity read)
        "603: 40 18 10 03 00 00 00 00",  // revision (identity line)
        "603: 40 18 10 04 00 00 00 00",  // serial
        "603: 2B 17 10 00 E8 03 00 00",  // heartbeat 1000 ms
        "603: 2F 23 64 00 01 00 00 00",  // analogue input PDOs on
        "603: 40 23 24 00 00 00 00 00",  // ADC PDO enable read
        "603: 40 4F 21 00 00 00 00 00",  // conversion rate
        "603: 40 02 24 11 00 00 00 00",  // row 0: ADC and setpoint of channel 17
        "603: 40 11 24 11 00 00 00 00",
        "603: 40 02 24 80 00 00 00 00",  // row 1: channel 128
        "603: 40 11 24 80 00 00 00 00",
        "603: 40 02 64 01 00 00 00 00",  "603: 40 02 64 02 00 00 00 00", "603: 40 02 64 03 00 00 00 00",
        "603: 40 02 64 04 00 00 00 00",  "603: 40 02 64 05 00 00 00 00", "603: 40 02 64 06 00 00 00 00",
        "000: 01 03",
    };
    EXPECT_EQ(b.sent_since(from), expected);
    EXPECT_EQ(b.report(VR_ROW_IDENTITY), "Node 3    Device Type 0x000C0191    Vendor ID 0x000004A5    Product Code "
                                         "0x00910080    Revision 0x00010003    Serial 0x00DAC003");
    EXPECT_EQ(b.report_colour(VR_ROW_IDENTITY), "gray100");
    EXPECT_EQ(b.report(VR_ROW_ERROR), "");
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_FALSE(th::host().load_release_disabled);
    // Everything is live for node 3, with the values read back.
    for (const char* on : {VR_FIND, "Read all (SDO)", "Chans per Sec", "Setpoint"}) EXPECT_TRUE(b.sensitive(on)) << on;
    EXPECT_TRUE(b.sensitive(VR_DISABLE));
    EXPECT_TRUE(b.sensitive(VR_ENABLE));
    EXPECT_TRUE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.rate_spin())), 100);
    EXPECT_EQ(b.image(-1), "gtk-apply");
    EXPECT_EQ(b.image(0), "gtk-apply");
    EXPECT_EQ(b.image(1), "gtk-apply");
    EXPECT_EQ(b.image(2), "gtk-cdrom");  // unused row
    EXPECT_TRUE(b.run_until([&] { return b.input(VREF) != "N/D"; }));
    EXPECT_TRUE(b.input_sensitive(VREF));
    EXPECT_NEAR(std::stoi(b.input(VREF)), 2500, 2);
    EXPECT_NEAR(std::stoi(b.input(TEMP1)), 285, 2);
    EXPECT_NEAR(std::stoi(b.adc(0)), 0, 3);
    EXPECT_EQ(b.adc(2), "No data");
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    EXPECT_EQ(b.report_colour(VR_ROW_NODE), "LightGreen");
    EXPECT_EQ(b.p.save().at(0), (std::pair<std::string, std::string>{"ps_nodesel", "3"}));
}
