// What Vorrin makes of the device's PDOs and emergencies, and of junk on the same COB-IDs:
// the ADC values of every range reach their channel rows, short PDOs, emergencies and
// emergencies too short for their code show their texts, and nothing a frame carries upsets
// the page.
#include "vorrin_rig.h"
#include "tick_count.h"

using namespace vrt;

namespace {

CanMsg pair_frame(uint32_t id, int32_t a, int32_t b) {
    std::vector<uint8_t> bytes;
    for (int32_t v : {a, b})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return th::frame(id, bytes);
}

int value(const std::string& text) { return text.empty() || text[0] == 'N' ? -999999 : std::stoi(text); }

}  // namespace

TEST(VorrinFrames, AdcPdosOfEveryRangeReachTheirChannels) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    // The first and last channel of each of the four ranges.
    const int channels[8] = {1, 32, 33, 64, 65, 96, 97, 128};
    th::SessionPairs session;
    for (int row = 0; row < 8; ++row) {
        char key[24];
        std::snprintf(key, sizeof key, "HVDAC_number_%02d", row + 1);
        session.emplace_back(key, std::to_string(channels[row]));
    }
    b.p.restore(session);
    ASSERT_TRUE(b.find(1));
    for (int row = 0; row < 8; ++row) {
        b.set_setpoint(row, 100 * (row + 1));
        ASSERT_TRUE(b.click("row" + std::to_string(row) + "-write"));
    }
    th::set_spin(b.rate_spin(), 1000);
    ASSERT_TRUE(b.click("rate-write"));
    ASSERT_TRUE(b.click("adc-tpdo", VR_ENABLE));
    // 128 channels at 1000 per second: every row is fresh within a round of about 130 ms.
    EXPECT_TRUE(b.run_until(
        [&] {
            for (int row = 0; row < 8; ++row)
                if (std::abs(value(b.adc(row)) - 1000 * (row + 1)) > 3) return false;
            return true;
        },
        200));
    for (int row = 0; row < 8; ++row) EXPECT_NEAR(value(b.adc(row)), 1000 * (row + 1), 3) << channels[row];
}

TEST(VorrinFrames, InjectedAdcFramesLandInTheirChannelsAndOthersAreIgnored) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(3);
    b.p.restore({{"HVDAC_number_01", "43"}, {"HVDAC_number_02", "44"}, {"HVDAC_number_03", "1"}});
    ASSERT_TRUE(b.find(3));
    ASSERT_TRUE(b.select_nmt("Stop node"));      // the device's own PDOs stop
    b.receive({pair_frame(0x2B5, -5, 123456)});  // range 1 of node 3, frame 5: channels 43, 44
    EXPECT_EQ(b.adc(0), "-5");
    EXPECT_EQ(b.adc(1), "123456");
    const std::string ch1 = b.adc(2);
    // Outside node 3's ranges (0x1B0..0x1BF, ...): TPDO1 of node 3, the frame below and above.
    b.receive({pair_frame(0x183, 7, 7), pair_frame(0x1AF, 7, 7), pair_frame(0x1C0, 7, 7)});
    EXPECT_EQ(b.adc(2), ch1);
    EXPECT_EQ(b.adc(0), "-5");
}

TEST(VorrinFrames, ShortPdoOfTheNodeIsReportedAndChangesNothing) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    SimHvDacOptions opt;
    opt.pdo_len = 4;
    b.add_dac(2, opt);
    ASSERT_TRUE(b.find(2));
    ASSERT_TRUE(b.run_until([&] { return b.input(VREF) != "N/D"; }));
    const std::string vref = b.input(VREF);  // as read by SDO
    EXPECT_TRUE(b.wait_report(VR_ROW_DEVICE, "Invalid received PDO length"));
    EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), "Orange");
    b.run_for(40);
    EXPECT_EQ(b.input(VREF), vref);
    // "Clear errors" empties the device and error lines only.
    ASSERT_TRUE(b.click("clear-errors"));
    EXPECT_EQ(b.report(VR_ROW_DEVICE), "");
    EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), "gray100");
    EXPECT_NE(b.report(VR_ROW_IDENTITY), "");
}

TEST(VorrinFrames, EmergenciesOfTheDeviceShowTheirTexts) {
    struct Case {
        uint16_t code;
        uint8_t reg;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {0x8181, 0x05, "Emergency code 0x8181 received;    CAN hardware overrun;    Error register 0x05", "Orange"},
        {0x0000, 0x00, "Emergency code 0x0000 received;    Error RESET / NO error;    Error register 0x00",
         "LightGreen"},
        {0x8183, 0x11, "Emergency code 0x8183 received;    CAN write timeout;    Error register 0x11", "Orange"},
        {0x1234, 0x01, "Emergency code 0x1234 received;    ???;    Error register 0x01", "Orange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VorrinRig b;
        ASSERT_TRUE(b.ok());
        SimHvDacOptions opt;
        opt.emergencies = {{800, c.code, c.reg}};  // while Find reads the identity
        b.add_dac(4, opt);
        ASSERT_TRUE(b.find(4));
        EXPECT_TRUE(b.wait_report(VR_ROW_DEVICE, c.text, 1000));
        EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), c.colour);
    }
}

TEST(VorrinFrames, AnEmergencyTooShortForItsCodeIsReportedAsMalformedNeverAsNoError) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    ASSERT_TRUE(b.find(1));
    ASSERT_TRUE(b.wait_report(VR_ROW_NODE, "NMT state:   Operational"));
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x00}}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(b.click("clear-errors"));
        b.receive({th::frame(0x081, bytes)});
        EXPECT_EQ(b.report(VR_ROW_DEVICE), "Invalid received emergency length");
        EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), "Orange");
    }
    // Two bytes carry the code: the register the frame lacks reads 0.
    b.receive({th::frame(0x081, {0x00, 0x00})});
    EXPECT_EQ(b.report(VR_ROW_DEVICE),
              "Emergency code 0x0000 received;    Error RESET / NO error;    Error register 0x00");
    EXPECT_EQ(b.report_colour(VR_ROW_DEVICE), "LightGreen");
}

TEST(VorrinFrames, JunkOnEveryDecodedCobIdGivesClearTextsAndTheDeviceStillWorks) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    b.add_dac(1);
    b.p.restore({{"HVDAC_number_01", "1"}});
    ASSERT_TRUE(b.find(1));
    ASSERT_TRUE(b.select_nmt("Stop node"));
    std::vector<CanMsg> junk;
    for (uint32_t id : {0x081u, 0x281u, 0x381u, 0x481u, 0x190u, 0x29Fu, 0x49Fu, 0x581u, 0x701u}) {
        for (uint8_t len : {0, 1, 3, 7, 8, 15, 255}) {
            CanMsg m = th::frame(id, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
            m.len = len;
            junk.push_back(m);
            m.flags = 0x0001;  // remote
            junk.push_back(m);
            m.flags = 0x0004;  // 29-bit
            m.id |= 0x1FFF0000;
            junk.push_back(m);
        }
    }
    b.receive(junk);
    b.receive({});
    const std::string device_line = b.report(VR_ROW_DEVICE);
    EXPECT_TRUE(device_line == "Invalid received PDO length" || device_line == "Invalid received emergency length" ||
                device_line.rfind("Emergency code 0x", 0) == 0)
        << device_line;
    // The SDO channel and the device are fine afterwards.
    ASSERT_TRUE(b.select_nmt("Pre-Operational"));
    ASSERT_TRUE(b.click("read-all"));
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-apply");
    EXPECT_EQ(b.image(0), "gtk-apply");
}

TEST(VorrinFrames, NothingIsDecodedBeforeANodeIsSelected) {
    VorrinRig b;
    ASSERT_TRUE(b.ok());
    // SYNC (0x080) and PDOs of node 0 are nobody's.
    b.receive({th::frame(0x080, {}), pair_frame(0x280, 1, 2), pair_frame(0x181, 3, 4)});
    EXPECT_EQ(b.report(VR_ROW_DEVICE), "");
    EXPECT_EQ(b.input(VREF), "N/D");
    EXPECT_EQ(b.adc(0), "No data");
}
