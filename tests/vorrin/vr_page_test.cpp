// Vorrin's page without a device: the fresh page, the Find / Initialize switch, and what a
// session restore puts into the channel rows.
#include "vr_bench.h"

using namespace vrt;

namespace {

const char* const kOperationButtons[] = {"Read all (SDO)", "Chans per Sec", "Setpoint"};

}  // namespace

TEST(VorrinPage, FreshPageShowsNoDataAndOnlyFindResetAndClearErrorsRespond) {
    VrBench b;
    ASSERT_TRUE(b.ok());
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(b.report(row), "") << row;
        EXPECT_EQ(b.report_colour(row), "gray100") << row;
    }
    EXPECT_EQ(b.image(IMAGE_FIND), "gtk-find");
    EXPECT_EQ(b.input(VREF), "N/D");
    EXPECT_EQ(b.input(VPP), "N/D");
    for (Input t : {TEMP1, TEMP2, TEMP3, TEMP4}) {
        EXPECT_EQ(b.input(t), "No data");
        EXPECT_FALSE(b.input_sensitive(t));
    }
    EXPECT_FALSE(b.input_sensitive(VREF));
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(b.adc(row), "No data");
        EXPECT_EQ(b.image(row), "gtk-cdrom");
        EXPECT_FALSE(gtk_widget_is_sensitive(b.channel_spin(row)));
        EXPECT_FALSE(gtk_widget_is_sensitive(b.setpoint_spin(row)));
    }
    EXPECT_EQ(b.image(IMAGE_RATE), "gtk-cdrom");
    for (const char* live : {VR_FIND, "Reset", "Clear errors"}) EXPECT_TRUE(b.sensitive(live)) << live;
    for (const char* off : kOperationButtons) EXPECT_FALSE(b.sensitive(off)) << off;
    EXPECT_FALSE(b.sensitive(VR_ENABLE, 0));
    EXPECT_FALSE(b.sensitive(VR_ENABLE, 1));
    EXPECT_FALSE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_FALSE(gtk_widget_is_sensitive(b.rate_spin()));
    EXPECT_TRUE(gtk_widget_is_sensitive(b.node_spin()));
    EXPECT_EQ(th::combo_text(b.nmt_combo()), "NMT");
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(VorrinPage, ResetSwitchesFindToInitializeAndBack) {
    VrBench b;
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(b.click("Reset"));
    EXPECT_EQ(b.image(IMAGE_FIND), "gtk-dialog-warning");
    EXPECT_TRUE(b.sensitive(VR_INITIALIZE));
    EXPECT_FALSE(b.sensitive(VR_FIND));
    ASSERT_TRUE(b.click("Reset"));
    EXPECT_EQ(b.image(IMAGE_FIND), "gtk-find");
    EXPECT_TRUE(b.sensitive(VR_FIND));
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(VorrinPage, RestoredChannelNumbersShowInTheirRowsWithinTheSpinRange) {
    VrBench b;
    ASSERT_TRUE(b.ok());
    b.p.restore({{"ps_nodesel", "300"},
                  {"HVDAC_number_01", "17"},
                  {"HVDAC_number_02", "0"},
                  {"HVDAC_number_03", "128"},
                  {"HVDAC_number_04", "129"},
                  {"HVDAC_number_05", "257"},
                  {"HVDAC_number_06", "-4"},
                  {"HVDAC_number_07", "junk"},
                  {"HVDAC_number_08", "64"},
                  {"HVDAC_number_09", "3"},
                  {"HVDAC_number_10", "127"},
                  {"HVDAC_number_11", "1000"},
                  {"HVDAC_number_12", "99999999999"}});
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.node_spin())), 127);
    const int shown[12] = {17, 1, 128, 128, 128, 1, 1, 64, 3, 127, 128, 128};
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.channel_spin(row))), shown[row]) << row;
    // A restore does not count as a change on the page.
    for (int row = 0; row < 12; ++row) EXPECT_EQ(b.image(row), "gtk-cdrom");
    const th::SessionPairs saved = b.p.save();
    ASSERT_EQ(saved.size(), 13u);
    EXPECT_EQ(saved[0], (std::pair<std::string, std::string>{"ps_nodesel", "127"}));
    const char* kept[12] = {"17", "0", "128", "128", "128", "0", "0", "64", "3", "127", "128", "128"};
    for (int row = 0; row < 12; ++row) {
        char key[24];
        std::snprintf(key, sizeof key, "HVDAC_number_%02d", row + 1);
        EXPECT_EQ(saved[1 + row], (std::pair<std::string, std::string>{key, kept[row]})) << row;
    }
    EXPECT_EQ(th::host().autosave_requests, 0);
}
