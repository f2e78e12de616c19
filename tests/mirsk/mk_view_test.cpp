// What a crate row shows for its record: readings, state icons, NMT, error and network texts.
#include <cstdint>
#include <gtest/gtest.h>
#include "co_result.h"
#include "hv_device.h"
#include "mk_view.h"

namespace {

// Checks the view functions that turn a CrateNode record into the texts and stock icon names a
// crate row shows, with no page or bus involved. node() makes a present record for node 5 with the
// given voltage, setpoint and HV state. Each test then changes further fields and compares the
// filled view structs or the returned strings.
CrateNode node(int32_t voltage, int32_t setpoint, uint8_t hv_state) {
    CrateNode n{};
    n.node_id = 5;
    n.present = 1;
    n.voltage_mv = voltage;
    n.setpoint_mv = setpoint;
    n.hv_state = hv_state;
    return n;
}

TEST(CrateView, VoltageIsRoundedHalfUpAndNeverNegative) {
    struct Case {
        int32_t mv;
        const char* shown;
    };
    // Millivolts are shown as volts rounded half up: 499 gives 0, 500 gives 1 and 1499 gives 1.
    // INT32_MAX, 2147483.647 V, gives 2147484, and any negative reading shows 0.
    const Case cases[] = {
        {0, "  0"},        {499, "  0"},   {500, "  1"},      {1499, "  1"},       {1500, "  2"},
        {-1, "  0"},       {-1500, "  0"}, {-2000000, "  0"}, {3000000, "  3000"}, {INT32_MAX, "  2147484"},
        {INT32_MIN, "  0"}};
    for (const Case& c : cases) {
        CrateReadingsView v;
        crate_readings_view(node(c.mv, 0, HV_STATE_OFF), &v);
        EXPECT_STREQ(v.voltage, c.shown) << c.mv;
    }
}

TEST(CrateView, StateAndHighVoltageIconsFollowVoltageSetpointAndState) {
    struct Case {
        int32_t mv, setpoint;
        uint8_t hv_state;
        const char* state_icon;
        const char* present_icon;
    };
    // With HV on, a reading within 1999 mV of the setpoint shows gtk-goto-top, and a gap of 2000
    // mV or more on either side shows gtk-jump-to. The present icon turns gtk-no only once the
    // reading's size passes 200000 mV: 200000 stays gtk-cdrom, while 200001 and -200001 do not.
    // Off, unknown and state 3 give gtk-cdrom for both icons.
    const Case cases[] = {
        {1000000, 1001999, HV_STATE_ON, "gtk-goto-top", "gtk-no"},
        {1000000, 1002000, HV_STATE_ON, "gtk-jump-to", "gtk-no"},
        {1002000, 1000000, HV_STATE_ON, "gtk-jump-to", "gtk-no"},
        {200000, 0, HV_STATE_ON, "gtk-jump-to", "gtk-cdrom"},
        {200001, 200001, HV_STATE_ON, "gtk-goto-top", "gtk-no"},
        {-200001, 0, HV_STATE_STOPPED, "gtk-stop", "gtk-no"},
        {0, 0, HV_STATE_OFF, "gtk-cdrom", "gtk-cdrom"},
        {0, 5000, 3, "gtk-cdrom", "gtk-cdrom"},
        {0, 5000, HV_STATE_UNKNOWN, "gtk-cdrom", "gtk-cdrom"},
        {INT32_MIN, INT32_MAX, HV_STATE_ON, "gtk-jump-to", "gtk-no"},  // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mv << " " << c.setpoint << " " << int(c.hv_state));
        CrateReadingsView v;
        crate_readings_view(node(c.mv, c.setpoint, c.hv_state), &v);
        EXPECT_STREQ(v.state_icon, c.state_icon);
        EXPECT_STREQ(v.hv_present_icon, c.present_icon);
    }
}

// Current and temperature are printed as stored, a negative current keeping its sign, with no unit
// conversion.
TEST(CrateView, CurrentAndTemperatureAreShownUnscaled) {
    CrateNode n = node(0, 0, 0);
    n.current_ua = -17;
    n.temperature = 315;
    CrateReadingsView v;
    crate_readings_view(n, &v);
    EXPECT_STREQ(v.current, "  -17");
    EXPECT_STREQ(v.temperature, "  315");
}

TEST(CrateView, NmtTextAndIcon) {
    struct Case {
        uint8_t state;
        const char* text;
        const char* icon_present;
    };
    // Codes 0x00, 0x04, 0x05 and 0x7F each get their own text, while 0x06, 0xFE and 0xFF share the
    // undefined text. Only the operational code 0x05 gets gtk-yes, and a node that is not present
    // shows gtk-cdrom whatever its code.
    const Case cases[] = {{0x00, "Загрузка", "gtk-dialog-warning"},
                          {0x04, "Останов", "gtk-dialog-warning"},
                          {0x05, "Операционный", "gtk-yes"},
                          {0x7F, "Пред-операционный", "gtk-dialog-warning"},
                          {0xFE, "Не определен", "gtk-dialog-warning"},
                          {0xFF, "Не определен", "gtk-dialog-warning"},
                          {0x06, "Не определен", "gtk-dialog-warning"}};
    for (const Case& c : cases) {
        CrateNode n = node(0, 0, 0);
        n.nmt_state = c.state;
        EXPECT_STREQ(crate_nmt_text(c.state), c.text) << int(c.state);
        EXPECT_STREQ(crate_nmt_icon(n), c.icon_present) << int(c.state);
        n.present = 0;
        EXPECT_STREQ(crate_nmt_icon(n), "gtk-cdrom") << int(c.state);
    }
}

TEST(CrateView, StatusTextAndIcon) {
    CrateNode n = node(0, 0, 0);
    CrateStatusView v;
    // With no status event recorded the function returns false, and the test does not read v.
    EXPECT_FALSE(crate_status_view(n, &v));
    n.status = HV_EVENT_EMCY;
    // An emergency code of 0000h gets gtk-yes and a text naming an error reset, while 0080h gets
    // the warning icon.
    n.emcy_code = 0x0000;
    ASSERT_TRUE(crate_status_view(n, &v));
    EXPECT_STREQ(v.text, "Принято срочное сообщение 0000h;    Сброс ошибки;    Регистр ошибок 00h");
    EXPECT_STREQ(v.icon, "gtk-yes");
    n.emcy_code = 0x0080;
    ASSERT_TRUE(crate_status_view(n, &v));
    EXPECT_STREQ(v.icon, "gtk-dialog-warning");
    n.status = HV_EVENT_PDO_LENGTH;
    ASSERT_TRUE(crate_status_view(n, &v));
    EXPECT_STREQ(v.text, "Неверная длина принятого PDO");
    EXPECT_STREQ(v.icon, "gtk-dialog-warning");
}

TEST(CrateView, NetworkStatus) {
    EXPECT_STREQ(crate_net_text(0), "В порядке");
    EXPECT_STREQ(crate_net_icon(0), "gtk-yes");
    EXPECT_STREQ(crate_net_text(CO_ERR_TX), "Не возможно отправить данные в CAN сеть");
    EXPECT_STREQ(crate_net_icon(CO_ERR_TX), "gtk-no");
}

}  // namespace
