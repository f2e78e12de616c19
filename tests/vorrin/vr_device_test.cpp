// Vorrin with a simulated HV DAC: Find and Initialize with a right and a wrong identity and
// with no device, "Read all (SDO)", the writes, the TPDO buttons, the NMT commands and
// heartbeat loss, with the frames on the bus byte for byte where they matter.
#include "vorrin_rig.h"
#include "tick_count.h"

using namespace vrt;

// Find on node 3 sends its frames in this order: NMT pre-operational, the identity reads, the
// configuring writes, the reads of rate, row channels and the six analogue inputs, and last NMT
// start. The expected list pins that order byte for byte.
TEST(VorrinDevice, FindIdentifiesConfiguresReadsAndStartsTheDevice) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(3);
    b.set_channel(0, 17);
    b.set_channel(1, 128);
    // The host's sent list lasts across the whole test, so its current length marks where this
    // Find's frames begin.
    const size_t from = th::host().sent.size();
    ASSERT_TRUE(b.find(3));
    // An SDO upload is command byte 0x40, then the index little-endian, then the sub-index. For
    // example, "40 02 24 11" reads index 0x2402 sub 0x11, which is channel 17 of row 0. Writes use
    // 0x2B for two data bytes and 0x2F for one, so "2B 17 10 00 E8 03" writes 0x03E8 = 1000 to
    // 0x1017.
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
        "603: 40 02 64 01 00 00 00 00",
        "603: 40 02 64 02 00 00 00 00",
        "603: 40 02 64 03 00 00 00 00",
        "603: 40 02 64 04 00 00 00 00",
        "603: 40 02 64 05 00 00 00 00",
        "603: 40 02 64 06 00 00 00 00",
        "000: 01 03",
    };
    EXPECT_EQ(b.sent_since(from), expected);
    EXPECT_EQ(b.report(VR_ROW_IDENTITY),
              "Node 3    Device Type 0x000C0191    Vendor ID 0x000004A5    Product Code "
              "0x00910080    Revision 0x00010003    Serial 0x00DAC003");
    EXPECT_EQ(b.report_colour(VR_ROW_IDENTITY), "gray100");
    EXPECT_EQ(b.report(VR_ROW_ERROR), "");
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_FALSE(th::host().load_release_disabled);
    // Everything is live for node 3, with the values read back.
    EXPECT_EQ(b.label("find"), VR_FIND);
    // Each name is streamed into its own failure message, so a failing button is named.
    for (const char* on : {"find", "read-all", "rate-write", "row0-write"}) EXPECT_TRUE(b.sensitive(on)) << on;
    EXPECT_TRUE(b.sensitive("cia401-tpdo", VR_DISABLE));
    EXPECT_TRUE(b.sensitive("adc-tpdo", VR_ENABLE));
    EXPECT_TRUE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.rate_spin())), 100);
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-apply");
    EXPECT_EQ(b.image(0), "gtk-apply");
    EXPECT_EQ(b.image(1), "gtk-apply");
    // Rows 0 and 1 were read and show gtk-apply. Row 2 has no channel, so no read touched it and
    // it keeps its starting image.
    EXPECT_EQ(b.image(2), "gtk-cdrom");  // unused row
    // The input values arrive in PDOs after the start frame, not from the Find reads. So the test
    // waits for VREF to leave "N/D" before it reads any value.
    EXPECT_TRUE(b.run_until([&] { return b.input(VREF) != "N/D"; }));
    EXPECT_TRUE(b.input_sensitive(VREF));
    EXPECT_NEAR(std::stoi(b.input(VREF)), 2500, 2);
    EXPECT_NEAR(std::stoi(b.input(TEMP1)), 285, 2);
    EXPECT_NEAR(std::stoi(b.adc(0)), 0, 3);
    // Row 2 has no channel, so its ADC display shows "No data" and not a number.
    EXPECT_EQ(b.adc(2), "No data");
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    EXPECT_EQ(b.report_colour(VR_ROW_NODE), "LightGreen");
    // The chosen node is the first saved setting, with the value as text.
    EXPECT_EQ(b.p.save().at(0), (std::pair<std::string, std::string>{"ps_nodesel", "3"}));
}

TEST(VorrinDevice, IdentityCheckAcceptsOnlyTheHvDac) {
    struct Case {
        const char* why;
        SimIdentity identity;
        bool accepted;
    };
    // The first case differs from the accepted identity only in bit 23 of the device type
    // (0x008C0191 against 0x000C0191, a difference of 0x00800000) and in the low 16 bits of the
    // product (0x0003 against 0x0080). The other cases each change one checked field.
    const Case cases[] = {
        {"bit 23 of the type and the product's lower half are ignored",
         {0x008C0191, HV_VENDOR_ID, 0x00910003, 1, 0},
         true},
        {"another vendor", {0x000C0191, HV_VENDOR_ID + 1, 0x00910080, 1, 0}, false},
        {"another device type", {0x000C0192, HV_VENDOR_ID, 0x00910080, 1, 0}, false},
        {"another product family", {0x000C0191, HV_VENDOR_ID, 0x00510080, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh rig for each case, so nothing found in one case carries into the next.
        VorrinRig b;
        ASSERT_TRUE(b.ok());
        SimHvDacOptions opt;
        opt.identity = c.identity;
        b.add_dac(2, opt);
        const size_t from = th::host().sent.size();
        ASSERT_TRUE(b.find(2));
        char line[300];
        // The expected line is built from the case's own numbers, so a refused identity is still
        // reported in full. Revision 1 prints as 0x00000001, and the serial follows the node:
        // 0x00DAC002 on node 2, 0x00DAC003 on node 3.
        std::snprintf(line, sizeof line,
                      "Node 2    Device Type 0x%08X    Vendor ID 0x%08X    Product Code 0x%08X    Revision 0x00000001"
                      "    Serial 0x00DAC002",
                      c.identity.device_type, c.identity.vendor_id, c.identity.product_code);
        EXPECT_EQ(b.report(VR_ROW_IDENTITY), line);
        EXPECT_EQ(b.sensitive("read-all"), c.accepted);
        EXPECT_EQ(b.sensitive("row0-write"), c.accepted);
        EXPECT_EQ(b.input_sensitive(VREF), c.accepted);
        EXPECT_TRUE(b.sensitive("find", VR_FIND));
        const auto sent = b.sent_since(from);
        // Only an accepted device gets NMT start for node 2 as its last frame.
        EXPECT_EQ(sent.back() == "000: 01 02", c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(sent.size(), 7u);  // pre-operational and the six identity reads, nothing written
            EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "Invalid CANopen device"));
            EXPECT_EQ(b.report_colour(VR_ROW_NODE), "Orange");
            EXPECT_EQ(th::host().autosave_requests, 0);
        }
    }
}

TEST(VorrinDevice, FindWithoutADeviceReportsTheTimeoutAndStaysNotFound) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    // The device sits on node 3 but Find asks for node 4, so nothing answers.
    b.add_dac(3);
    const size_t from = th::host().sent.size();
    ASSERT_TRUE(b.find(4));
    // With no answer, the plug-in itself sends an SDO abort (command byte 0x80) for index 0x1000
    // and stops, with no further identity read.
    EXPECT_EQ(b.sent_since(from),
              (std::vector<std::string>{"000: 80 04", "604: 40 00 10 00 00 00 00 00", "604: 80 00 10 00 00 00 04 05"}));
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Index 0x1000   subind 0x00   SDO transaction timeout"));
    EXPECT_EQ(b.report_colour(VR_ROW_ERROR), "Orange");
    // The node line shows Uncertain, not a state taken from any device.
    EXPECT_EQ(b.report(VR_ROW_NODE), "NMT state:   Uncertain");
    EXPECT_EQ(b.report(VR_ROW_IDENTITY), "");
    EXPECT_FALSE(b.sensitive("read-all"));
    EXPECT_TRUE(b.sensitive("find", VR_FIND));
    EXPECT_FALSE(th::host().load_release_disabled);
    EXPECT_EQ(th::host().autosave_requests, 0);
}

TEST(VorrinDevice, InitializeResetsTheNodeAndWaitsForItsBootUp) {
    struct Case {
        const char* why;
        bool boots;
        uint16_t boot_heartbeat_ms;  // first heartbeat this soon after the boot-up
    };
    // The cases cover three starts: a boot-up with no early heartbeat, a boot-up followed by a
    // heartbeat 20 ms later, and a node that never boots.
    const Case cases[] = {
        {"slow heartbeat", true, 0}, {"heartbeat 20 ms after the boot-up", true, 20}, {"never boots", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        VorrinRig b;
        ASSERT_TRUE(b.ok());
        SimDevice* d = b.add_dac(5);
        ASSERT_NE(d, nullptr);
        d->boot_heartbeat_ms = c.boot_heartbeat_ms;
        d->faults.never_boot = !c.boots;
        // Clicking "reset" turns the Find button into Initialize, which the later click on "find"
        // requires.
        ASSERT_TRUE(b.click("reset"));
        std::string label_at_reset;
        // The hook reads the Find button's label at the moment the reset-node frame (NMT command
        // 0x81) goes out. It must still pass every frame to the bus, or the device would never see
        // them.
        th::host().on_send = [&](const CanMsg& m) {
            if (m.id == 0 && m.data[0] == 0x81) label_at_reset = b.label("find");
            sim_bus_send(b.bus, m);
        };
        th::set_spin(b.node_spin(), 5);
        const size_t from = th::host().sent.size();
        ASSERT_TRUE(b.click("find", VR_INITIALIZE));
        EXPECT_EQ(label_at_reset, VR_FIND);  // back to "Find" as soon as the initialize starts
        EXPECT_EQ(b.image(IMAGE_FIND), "gtk-find");
        const auto sent = b.sent_since(from);
        ASSERT_GE(sent.size(), 2u);
        // Every case first sends pre-operational, then reset node.
        EXPECT_EQ(sent[0], "000: 80 05");
        EXPECT_EQ(sent[1], "000: 81 05");
        EXPECT_EQ(b.sensitive("read-all"), c.boots);
        if (c.boots) {
            // After a boot-up, Initialize goes on like Find: the identity read of 0x1000 first,
            // and start at the end.
            EXPECT_EQ(sent[2], "605: 40 00 10 00 00 00 00 00");
            EXPECT_EQ(sent.back(), "000: 01 05");
        } else {
            EXPECT_EQ(sent.size(), 2u);  // no identity read after a reset without boot-up
            EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "Invalid node-id selected"));
            EXPECT_EQ(b.report_colour(VR_ROW_NODE), "Orange");
        }
        // Puts back a hook that only forwards frames, so no later case records labels.
        th::host().on_send = [&](const CanMsg& m) { sim_bus_send(b.bus, m); };
    }
}

TEST(VorrinDevice, ReadAllFillsTheUsedRowsAndStopsAtTheFirstSetpointThatFails) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    // These channels mirror the restored settings: HVDAC_number_NN sets row NN-1. Row 1 and rows 6
    // to 11 are left at channel 0.
    const int channels[12] = {1, 0, 64, 128, 5, 6, 0, 0, 0, 0, 0, 0};
    b.p.restore({{"HVDAC_number_01", "1"},
                 {"HVDAC_number_03", "64"},
                 {"HVDAC_number_04", "128"},
                 {"HVDAC_number_05", "5"},
                 {"HVDAC_number_06", "6"}});
    ASSERT_TRUE(b.find(1));
    // Setpoints written straight into the device, then read back by "Read all (SDO)".
    for (int ch : {1, 64, 128, 5, 6}) {
        // Puts the setpoint straight into the simulated object dictionary. For channel 64, byte 0
        // is 448 & 0xFF = 0xC0 and byte 1 is 64 >> 3 = 8, which reads back as 0x08C0 = 2240.
        SimOdEntry* e = const_cast<SimOdEntry*>(sim_od_find(b.device(1)->od, 0x2411, static_cast<uint8_t>(ch)));
        ASSERT_NE(e, nullptr);
        e->cur[0] = static_cast<uint8_t>(ch * 7);
        e->cur[1] = static_cast<uint8_t>(ch >> 3);
    }
    // Channel 5 is row 4, so Read all fails at row 4's setpoint and must not reach row 5.
    b.refuse_read(1, 0x2411, 5, 0x06020000);
    b.set_setpoint(5, 3);  // changed on the page since Find read it
    const size_t from = th::host().sent.size();
    const int autosaves = th::host().autosave_requests;
    ASSERT_TRUE(b.click("read-all"));
    // Read all reads the rate, then the ADC (0x2402) and the setpoint (0x2411) of each row that
    // has a channel. Row 1, with channel 0, is skipped, nothing follows the refused read of 0x2411
    // sub 5, and the analogue inputs are not read.
    const std::vector<std::string> expected = {
        "601: 40 4F 21 00 00 00 00 00", "601: 40 02 24 01 00 00 00 00", "601: 40 11 24 01 00 00 00 00",
        "601: 40 02 24 40 00 00 00 00", "601: 40 11 24 40 00 00 00 00", "601: 40 02 24 80 00 00 00 00",
        "601: 40 11 24 80 00 00 00 00", "601: 40 02 24 05 00 00 00 00", "601: 40 11 24 05 00 00 00 00",
    };
    EXPECT_EQ(b.sent_since(from), expected);
    for (int row : {0, 2, 3}) {
        const int ch = channels[row];
        // For channel 128: 896 & 0xFF = 0x80 and 128 >> 3 = 16, so the spin shows 0x1080 = 4224.
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.setpoint_spin(row))), (ch * 7 & 0xFF) | (ch >> 3)
                                                                                                                 << 8)
            << row;
        EXPECT_EQ(b.image(row), "gtk-apply") << row;
    }
    EXPECT_EQ(b.image(4), "gtk-cancel");
    EXPECT_EQ(b.image(5), "gtk-cdrom");  // after the failure: untouched
    // Row 5 keeps the value set on the page after Find.
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.setpoint_spin(5))), 3);
    // One autosave request is made even though Read all ended on an error.
    EXPECT_EQ(th::host().autosave_requests, autosaves + 1);
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Index 0x2411   subind 0x05   SDO abort code 0x06020000 received"));
    EXPECT_TRUE(b.sensitive("read-all"));
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(VorrinDevice, SetpointAndConversionRateWritesGoOutAndMarkTheirImages) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    // Rows 0 and 2 get channels 17 and 128. Row 1 has none.
    b.p.restore({{"HVDAC_number_01", "17"}, {"HVDAC_number_03", "128"}});
    ASSERT_TRUE(b.find(1));
    bool locked_while_sending = false;
    // Records whether the host's load/release lock was on while the frame went out, and still
    // forwards the frame to the bus.
    th::host().on_send = [&](const CanMsg& m) {
        locked_while_sending = th::host().load_release_disabled;
        sim_bus_send(b.bus, m);
    };

    b.set_setpoint(0, 1000);
    // A changed setpoint marks its row gtk-cdrom until the row is written.
    EXPECT_EQ(b.image(0), "gtk-cdrom");
    size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("row0-write"));
    // 1000 goes out little-endian as E8 03, written to index 0x2411 sub 0x11 (channel 17).
    EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{"601: 2B 11 24 11 E8 03 00 00"}));
    EXPECT_TRUE(locked_while_sending);  // the host may not unload the plug-in meanwhile
    EXPECT_FALSE(th::host().load_release_disabled);
    EXPECT_EQ(b.image(0), "gtk-go-forward");
    // The simulated device holds the low byte of the written value.
    EXPECT_EQ(sim_od_find(b.device(1)->od, 0x2411, 17)->cur[0], 0xE8);

    // Typed without Enter: the typed value is the one written.
    th::set_entry(b.setpoint_spin(2), "16383");
    from = th::host().sent.size();
    ASSERT_TRUE(b.click("row2-write"));
    EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{"601: 2B 11 24 80 FF 3F 00 00"}));
    EXPECT_EQ(b.image(2), "gtk-go-forward");

    // A row without a channel (its spin shows 1) writes nothing: sub-index 0 is no setpoint.
    from = th::host().sent.size();
    ASSERT_TRUE(b.click("row1-write"));
    EXPECT_TRUE(b.sent_since(from).empty());
    EXPECT_EQ(b.image(1), "gtk-cancel");

    // Only channel 17's setpoint is refused. The report gives the index and sub-index in hex.
    b.refuse_write(1, 0x2411, 17, 0x06090030);
    ASSERT_TRUE(b.click("row0-write"));
    EXPECT_EQ(b.image(0), "gtk-cancel");
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Index 0x2411   subind 0x11   SDO abort code 0x06090030 received"));

    th::set_spin(b.rate_spin(), 1000);
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-cdrom");
    from = th::host().sent.size();
    ASSERT_TRUE(b.click("rate-write"));
    EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{"601: 2B 4F 21 00 E8 03 00 00"}));
    EXPECT_TRUE(locked_while_sending);
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-go-forward");
    // A refused rate write turns the rate image to gtk-cancel, as a refused setpoint does for its
    // row.
    b.refuse_write(1, 0x214F, 0, 0x06090030);
    ASSERT_TRUE(b.click("rate-write"));
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-cancel");
    // The lock is released after the refused writes too.
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(VorrinDevice, TpdoButtonsFollowWhatTheDeviceTook) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    ASSERT_TRUE(b.find(1));
    // Find leaves the CiA 401 inputs on, so the button offers Disable.
    ASSERT_TRUE(b.sensitive("cia401-tpdo", VR_DISABLE));  // CiA 401 inputs on after Find
    size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("cia401-tpdo", VR_DISABLE));
    // Disable writes the single byte 0 to 0x6423 sub 0.
    EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{"601: 2F 23 64 00 00 00 00 00"}));
    EXPECT_TRUE(b.sensitive("cia401-tpdo", VR_ENABLE));
    // Switching the CiA 401 PDOs off leaves the ADC TPDO button as it was.
    EXPECT_TRUE(b.sensitive("adc-tpdo", VR_ENABLE));
    // The device answers the switch-off with its emergency.
    EXPECT_TRUE(b.wait_report(
        VR_ROW_DEVICE,
        "Emergency code 0x0080 received;    Analog input global interrupt disabled;    Error register 0x00"));
    EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), "Yellow");

    from = th::host().sent.size();
    ASSERT_TRUE(b.click("adc-tpdo", VR_ENABLE));
    // Enable writes the single byte 1 to 0x2423 sub 0.
    EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{"601: 2F 23 24 00 01 00 00 00"}));
    EXPECT_TRUE(b.sensitive("adc-tpdo", VR_DISABLE));
    // Turning the ADC PDOs on does not change the CiA 401 button.
    EXPECT_EQ(b.label("cia401-tpdo"), VR_ENABLE);

    // A refused switch leaves the label as the device is.
    b.refuse_write(1, 0x6423, 0, 0x08000022);
    ASSERT_TRUE(b.click("cia401-tpdo", VR_ENABLE));
    EXPECT_TRUE(b.sensitive("cia401-tpdo", VR_ENABLE));
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Index 0x6423   subind 0x00   SDO abort code 0x08000022 received"));
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(VorrinDevice, NodeAboveSevenHasNoAdcControls) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    // On node 12 the ADC TPDO button, rate spin and rate write are insensitive, while reads, row
    // writes and the CiA 401 switch stay live.
    b.add_dac(12);
    ASSERT_TRUE(b.find(12));
    EXPECT_TRUE(b.sensitive("read-all"));
    EXPECT_TRUE(b.sensitive("row0-write"));
    EXPECT_TRUE(b.sensitive("cia401-tpdo", VR_DISABLE));
    // The button still shows Enable but can not be clicked.
    EXPECT_EQ(b.label("adc-tpdo"), VR_ENABLE);
    EXPECT_FALSE(b.sensitive("adc-tpdo"));
    EXPECT_FALSE(b.sensitive("rate-write"));
    EXPECT_FALSE(gtk_widget_is_sensitive(b.rate_spin()));
}

TEST(VorrinDevice, NmtCommandsGoToTheNodeAndTheComboReturnsToNmt) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(3);
    ASSERT_TRUE(b.find(3));
    ASSERT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    struct Case {
        const char* item;
        const char* frame;
        const char* state_line;
        const char* colour;
    };
    // Each item sends one NMT frame to node 3. The node line then follows with its colour, and the
    // combo returns to its "NMT" title.
    const Case cases[] = {
        {"Stop node", "000: 02 03", "NMT state:   Stopped", "Yellow"},
        {"Pre-Operational", "000: 80 03", "NMT state:   Pre-operational", "Green"},
        {"Start node", "000: 01 03", "NMT state:   Operational", "LightGreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const size_t from = th::host().sent.size();
        ASSERT_TRUE(b.select_nmt(c.item));
        EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{c.frame}));
        EXPECT_EQ(th::combo_text(b.nmt_combo()), "NMT");
        // Waits with a larger limit than the default of 600 advances.
        EXPECT_TRUE(b.wait_report(VR_ROW_NODE, c.state_line, 1000));
        EXPECT_EQ(b.report_colour(VR_ROW_NODE), c.colour);
    }
    for (const char* reset : {"Reset node", "Reset communication"}) {
        SCOPED_TRACE(reset);
        const size_t from = th::host().sent.size();
        ASSERT_TRUE(b.select_nmt(reset));
        const auto sent = b.sent_since(from);
        ASSERT_GE(sent.size(), 3u);
        // reset[6] is the first letter after "Reset ". It is 'n' for "Reset node", which expects
        // 0x81, and 'c' for "Reset communication", which expects 0x82.
        EXPECT_EQ(sent[0], reset[6] == 'n' ? "000: 81 03" : "000: 82 03");
        // A reset is followed by a fresh identity read, as in Find, but by no start frame, so the
        // node ends pre-operational.
        EXPECT_EQ(sent[1], "603: 40 00 10 00 00 00 00 00");
        EXPECT_NE(sent.back(), "000: 01 03");  // no start after a reset
        EXPECT_EQ(th::combo_text(b.nmt_combo()), "NMT");
        EXPECT_TRUE(b.sensitive("read-all"));
        EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Pre-operational", 1000));
    }
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(VorrinDevice, HeartbeatLossTurnsTheNodeLineUncertainAfter61Ticks) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(3);
    ASSERT_TRUE(b.find(3));
    ASSERT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    long last_heartbeat = -1;
    // Stamps the tick of each heartbeat from node 3 (COB-ID 0x700 + 3) as the plug-in receives it.
    b.on_receive = [&](const CanMsg& m) {
        if (m.id == 0x703) last_heartbeat = th::ticks();
    };
    // Waits for a first heartbeat, so the gap has a starting point.
    ASSERT_TRUE(b.run_until([&] { return last_heartbeat >= 0; }));
    // A silent device stops sending frames, its heartbeats included.
    b.device(3)->faults.silent = true;
    ASSERT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Uncertain", 1000));
    EXPECT_EQ(b.report_colour(VR_ROW_NODE), "LightBlue");
    // The gap is measured from the last heartbeat seen, not from the moment the device went
    // silent.
    const long after = th::ticks() - last_heartbeat;
    EXPECT_GE(after, 61);
    EXPECT_LE(after, 61 + 6);  // shown at the next status refresh
    // The device stays found, and its next heartbeat brings the state back.
    EXPECT_TRUE(b.sensitive("read-all"));
    b.device(3)->faults.silent = false;
    EXPECT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational", 1000));
}

TEST(VorrinDevice, DeviceThatStopsAnsweringEndsReadAllWithATimeout) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    // Row 0 gets channel 3.
    b.p.restore({{"HVDAC_number_01", "3"}});
    ASSERT_TRUE(b.find(1));
    b.set_setpoint(0, 3);
    // With the device silent, the first read of Read all (the rate, 0x214F) gets no answer.
    b.device(1)->faults.silent = true;
    const long t0 = th::ticks();
    ASSERT_TRUE(b.click("read-all"));
    EXPECT_LE(th::ticks() - t0, 31 + 2);  // one timeout, then the operation ends
    // The rate read carries the failure. Row 0 is never reached, so it keeps gtk-cdrom.
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-cancel");
    EXPECT_EQ(b.image(0), "gtk-cdrom");
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Index 0x214F   subind 0x00   SDO transaction timeout"));
    EXPECT_TRUE(b.sensitive("read-all"));
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(VorrinDevice, FrameTheHostRefusesShowsTheNetworkErrorOnce) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(3);
    ASSERT_TRUE(b.find(3));
    // With send_result 0 the host refuses every frame the plug-in hands it.
    th::host().send_result = 0;
    ASSERT_TRUE(b.select_nmt("Stop node"));
    EXPECT_TRUE(b.wait_report(VR_ROW_ERROR, "Unable to send CAN data into the network"));
    EXPECT_EQ(b.report_colour(VR_ROW_ERROR), "Orange");
    // The host accepts frames again before the clear, so no new send failure can refill the line.
    th::host().send_result = 1;
    // Shown once: "Clear errors" empties it, and it does not come back.
    ASSERT_TRUE(b.click("clear-errors"));
    // Twenty advances give the error time to come back if it were going to.
    b.run_for(20);
    EXPECT_EQ(b.report(VR_ROW_ERROR), "");
    EXPECT_TRUE(b.sensitive("read-all"));
}

// A value the device did not give shows as no value, never as a reading of 0 or a state it
// reported.
TEST(VorrinDevice, WhatTheDeviceDidNotGiveIsNotShownAsItsValue) {
    {
        SCOPED_TRACE("Read all stops at a conversion rate it can not read, before any value");
        VorrinRig b;
        ASSERT_TRUE(b.ok());
        b.add_dac(3);
        // And the device sends no analogue input PDOs: it refuses to switch them on.
        b.refuse_write(3, 0x6423, 0, SIM_ABORT_NO_OBJECT);
        // Read all then stops at the rate, before any row or input value.
        b.refuse_read(3, 0x214F, 0, SIM_ABORT_NO_OBJECT);
        b.set_channel(0, 17);
        ASSERT_TRUE(b.find(3));
        // Sixty advances give any analogue input PDO time to arrive. None may, since their
        // switch-on was refused.
        b.run_for(60);
        EXPECT_EQ(b.image(IMAGE_RATE), "gtk-cancel");
        // VREF and VPP show "N/D" and the temperatures "No data". Neither display may show 0.
        for (Input i : {VREF, VPP}) EXPECT_EQ(b.input(i), "N/D") << i;
        for (Input i : {TEMP1, TEMP2, TEMP3, TEMP4}) EXPECT_EQ(b.input(i), "No data") << i;
        EXPECT_EQ(b.adc(0), "No data");
    }
    {
        SCOPED_TRACE("channel 17's ADC can not be read; a row moved to a channel never read");
        VorrinRig b;
        ASSERT_TRUE(b.ok());
        b.add_dac(3);
        // Only channel 17's ADC read is refused. Its setpoint and channel 128 still read.
        b.refuse_read(3, 0x2402, 17, SIM_ABORT_NO_OBJECT);
        b.set_channel(0, 17);
        b.set_channel(1, 128);
        ASSERT_TRUE(b.find(3));
        ASSERT_TRUE(b.run_until([&] { return b.input(VREF) != "N/D"; }));
        // The row image follows the setpoint read, so only the ADC display shows the missing
        // value.
        EXPECT_EQ(b.image(0), "gtk-apply");  // its setpoint was read
        EXPECT_EQ(b.adc(0), "No data");
        EXPECT_NEAR(std::stoi(b.adc(1)), 0, 3);
        // Row 2 moves to channel 64, which no read has touched.
        b.set_channel(2, 64);
        // The first two bytes are 0x09C4 = 2500, little-endian, which VREF then shows. The redraw
        // the frame causes must still leave row 2 without a value.
        b.receive({th::frame(0x283, {0xC4, 0x09, 0, 0, 24, 0, 0, 0})});  // Vref and Vpp: a redraw
        EXPECT_EQ(b.input(VREF), "2500");
        EXPECT_EQ(b.adc(2), "No data");
    }
    {
        SCOPED_TRACE("the ADC PDO switch can not be read");
        VorrinRig b;
        ASSERT_TRUE(b.ok());
        b.add_dac(3);
        // Only the ADC PDO state read is refused, so the button's state is unknown after Find.
        b.refuse_read(3, 0x2423, 0, SIM_ABORT_NO_OBJECT);
        ASSERT_TRUE(b.find(3));
        GtkWidget* adc_tpdo = b.w("adc-tpdo");
        ASSERT_NE(adc_tpdo, nullptr);
        auto tooltip = [&] {
            // gtk_widget_get_tooltip_text returns a copy that the caller frees. It is null when no
            // tooltip is set.
            gchar* t = gtk_widget_get_tooltip_text(adc_tpdo);
            const std::string out = t ? t : "";
            g_free(t);
            return out;
        };
        EXPECT_EQ(tooltip(), "ADC PDO state not read from the device");
        // Its click enables them; the label is then the device's.
        const size_t from = th::host().sent.size();
        ASSERT_TRUE(b.click("adc-tpdo", VR_ENABLE));
        EXPECT_EQ(b.sent_since(from), (std::vector<std::string>{"603: 2F 23 24 00 01 00 00 00"}));
        // Once the device has taken the write, the button shows Disable and the tooltip is
        // cleared.
        EXPECT_EQ(th::widget_text(adc_tpdo), VR_DISABLE);
        EXPECT_EQ(tooltip(), "");
    }
}
