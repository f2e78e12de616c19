// The supplies' identity check and texts, and what a crate row shows for its record.
#include <cstdint>
#include <cstring>
#include <string>
#include <glib.h>
#include <gtest/gtest.h>
#include "co_core.h"
#include "hv_device.h"
#include "hv_vendor.h"
#include "mk_show.h"

namespace {

// The cases show what the check needs: 0x0191 in the low 16 bits of the device type together with
// both bits of 0x000C0000, exactly HV_VENDOR_ID, and 0x0051 in the upper 16 bits of the product
// code. The upper type byte, bit 23 and the low 16 product bits may hold anything, as 0xFF8C0191
// and 0x0051ABCD pass.
TEST(HvIdentity, OnlyTheSuppliesPassTheCheck) {
    struct Case {
        uint32_t type, vendor, product;
        bool ok;
    };
    const Case cases[] = {
        {0x000C0191, HV_VENDOR_ID, 0x00510000, true},
        {0x008C0191, HV_VENDOR_ID, 0x0051ABCD, true},    // bit 23 and the low product bits are free
        {0xFF8C0191, HV_VENDOR_ID, 0x00510001, true},
        {0x000C0192, HV_VENDOR_ID, 0x00510000, false},   // another profile
        {0x00040191, HV_VENDOR_ID, 0x00510000, false},   // CiA 401 without the analogue bits
        {0x000C0191, HV_VENDOR_ID + 1, 0x00510000, false},
        {0x000C0191, HV_VENDOR_ID, 0x00520000, false},   // another product family
        {0x000C0191, HV_VENDOR_ID, 0x01510000, false},
    };
    for (const Case& c : cases) {
        // std::hex stays set on the message, so all three numbers of the trace print in hex.
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << c.vendor << " " << c.product);
        EXPECT_EQ(hv_identity_ok(HvIdentity{c.type, c.vendor, c.product}), c.ok);
    }
}

TEST(HvEmergency, CodesAreDescribedAndErrorResetsRecognised) {
    struct Case {
        uint16_t code;
        const char* text;
        bool reset;
    };
    const Case cases[] = {
        {0x0000, "Сброс ошибки", true},
        {0x0080, "Запрещена автоматическая передача данных измерений", false},
        {0x0081, "Сброс ошибки", true},
        {0x00FF, "Сброс ошибки", true},
        {0x8181, "CAN hardware overrun", false},
        {0x8180, "CAN software overrun", false},
        {0x8182, "CAN error warning limit", false},
        {0x8183, "CAN write timeout", false},
        {0x2381, "Превышен максимальный ток нагрузки", false},
        {0x3380, "Превышено ограничение уставки напряжения", false},
        {0x3381, "Превышено допустимое напряжение источника", false},
        {0x3382, "Превышен диапазон управления ЦАП", false},
        {0x3383, "Потеря управления напряжением", false},
        {0x4280, "Превышена температура контроллера", false},
        {0x338F, "Источник в режиме безопасного останова", false},
        {0xFF80, "Источник находится в режиме ошибки по профилю CiA 401", false},
        {0xFF81, "Высокое отключено", false},
        {0xFF82, "Превышена выходная мощность источника", false},
        {0x0100, "???", false},
        {0x8184, "???", false},
        {0xFFFF, "???", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(hv_emcy_description(c.code), c.text);
        EXPECT_EQ(hv_emcy_is_error_reset(c.code), c.reset);
    }
}

// The line gives the code as four hex digits with "h", then the description, then the error
// register as two hex digits with "h", each part followed by a semicolon and four spaces.
TEST(HvEmergency, LineNamesCodeDescriptionAndRegister) {
    char line[HV_EMCY_LINE_SIZE];
    hv_emcy_line(line, sizeof line, 0x2381, 0x01);
    EXPECT_STREQ(line, "Принято срочное сообщение 2381h;    Превышен максимальный ток нагрузки;    "
                       "Регистр ошибок 01h");
    // 0x00AB is in no case of the table above yet reads as an error reset, so the reset text
    // covers more codes than the listed ones.
    hv_emcy_line(line, sizeof line, 0x00AB, 0xFF);
    EXPECT_STREQ(line, "Принято срочное сообщение 00ABh;    Сброс ошибки;    Регистр ошибок FFh");
    // Every code gives a whole line of valid UTF-8 that fits its buffer.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        // The counter is uint32_t because a uint16_t would wrap from 0xFFFF back to 0 and the loop
        // would never end; each value is cast down for the call.
        hv_emcy_line(line, sizeof line, static_cast<uint16_t>(code), 0x80);
        // ASSERT stops at the first bad code instead of reporting up to 65536 failures; the suffix
        // check proves that no description pushed the register out of the buffer.
        ASSERT_TRUE(g_utf8_validate(line, -1, nullptr)) << code;
        ASSERT_TRUE(g_str_has_suffix(line, "Регистр ошибок 80h")) << code;
    }
}

// Each text names the index in four and the sub-index in two hex digits, then the failure: an
// abort shows its 32-bit abort code, a timeout its own text, and another error its number, which
// for CO_ERR_NODE is -2.
TEST(HvSdoErrorText, NamesTheObjectAndTheKindOfFailure) {
    char text[HV_SDO_TEXT_SIZE];
    hv_sdo_error_text(text, sizeof text, 0x2022, 0, CO_ERR_ABORTED, 0x06020000);
    EXPECT_STREQ(text, "Индекс объектного словаря 2022h, суб-индекс 00h:   Получен SDO аборт код 06020000h");
    hv_sdo_error_text(text, sizeof text, 0x6402, 3, CO_ERR_TIMEOUT, 0);
    EXPECT_STREQ(text, "Индекс объектного словаря 6402h, суб-индекс 03h:   Тайм-аут SDO транзакции");
    hv_sdo_error_text(text, sizeof text, 0x1018, 1, CO_ERR_NODE, 0);
    EXPECT_STREQ(text, "Индекс объектного словаря 1018h, суб-индекс 01h:   Ошибка SDO транзакции -2");
    // A small buffer gets a cut but terminated text.
    char small[20];
    hv_sdo_error_text(small, sizeof small, 0x1018, 1, CO_ERR_SIZE, 0);
    // Only termination inside the 20 bytes is checked, not where the cut falls.
    EXPECT_LT(std::strlen(small), sizeof small);
}

// HV_ST_EMCY gets no text here; its row text is built from the emergency code instead, as the
// status view test below shows.
TEST(HvStatusText, EachPendingCodeHasItsText) {
    EXPECT_STREQ(hv_status_text(HV_ST_PDO_LEN), "Неверная длина принятого PDO");
    EXPECT_STREQ(hv_status_text(HV_ST_WRONG_DEVICE), "Неподходящее CANopen устройство");
    EXPECT_STREQ(hv_status_text(HV_ST_NMT_STATE), "Неподходящий NMT статус устройства");
    EXPECT_EQ(hv_status_text(0), nullptr);
    EXPECT_EQ(hv_status_text(HV_ST_EMCY), nullptr);
}

// Builds a present record for node 5 with the given voltage, setpoint and high-voltage state;
// every other field is zero.
CrateNode node(int32_t voltage, int32_t setpoint, uint8_t hv_state) {
    CrateNode n{};
    n.node_id = 5;
    n.present = 1;
    n.voltage_mv = voltage;
    n.setpoint_mv = setpoint;
    n.hv_state = hv_state;
    return n;
}

// Millivolts become whole volts rounded half up: 499 gives 0, 500 gives 1, 1499 gives 1, 1500
// gives 2. Negative readings show 0. INT32_MAX, 2147483647 mV, shows 2147484, so the rounding step
// must not overflow 32 bits at that value.
TEST(CrateShow, VoltageIsRoundedHalfUpAndNeverNegative) {
    struct Case {
        int32_t mv;
        const char* shown;
    };
    const Case cases[] = {{0, "  0"},        {499, "  0"},       {500, "  1"},
                          {1499, "  1"},     {1500, "  2"},      {-1, "  0"},
                          {-1500, "  0"},    {-2000000, "  0"},  {3000000, "  3000"},
                          {INT32_MAX, "  2147484"}, {INT32_MIN, "  0"}};
    for (const Case& c : cases) {
        CrateReadingsView v;
        crate_readings_view(node(c.mv, 0, CRATE_HV_OFF), &v);
        EXPECT_STREQ(v.voltage, c.shown) << c.mv;
    }
}

// A reading within 1999 mV of the setpoint either way gives the at-setpoint icon, a difference of
// 2000 mV the other one. The present icon turns to gtk-no above 200000 mV in magnitude (200001 and
// -200001, not 200000). Off, state 3 and unknown show gtk-cdrom for both icons, whatever the
// setpoint. The last case would overflow if the difference were taken in 32 bits.
TEST(CrateShow, StateAndHighVoltageIconsFollowVoltageSetpointAndState) {
    struct Case {
        int32_t mv, setpoint;
        uint8_t hv_state;
        const char* state_icon;
        const char* present_icon;
    };
    const Case cases[] = {
        {1000000, 1001999, CRATE_HV_ON, "gtk-goto-top", "gtk-no"},
        {1000000, 1002000, CRATE_HV_ON, "gtk-jump-to", "gtk-no"},
        {1002000, 1000000, CRATE_HV_ON, "gtk-jump-to", "gtk-no"},
        {200000, 0, CRATE_HV_ON, "gtk-jump-to", "gtk-cdrom"},
        {200001, 200001, CRATE_HV_ON, "gtk-goto-top", "gtk-no"},
        {-200001, 0, CRATE_HV_STOPPED, "gtk-stop", "gtk-no"},
        {0, 0, CRATE_HV_OFF, "gtk-cdrom", "gtk-cdrom"},
        {0, 5000, 3, "gtk-cdrom", "gtk-cdrom"},
        {0, 5000, CRATE_HV_UNKNOWN, "gtk-cdrom", "gtk-cdrom"},
        {INT32_MIN, INT32_MAX, CRATE_HV_ON, "gtk-jump-to", "gtk-no"},  // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mv << " " << c.setpoint << " " << int(c.hv_state));
        CrateReadingsView v;
        crate_readings_view(node(c.mv, c.setpoint, c.hv_state), &v);
        EXPECT_STREQ(v.state_icon, c.state_icon);
        EXPECT_STREQ(v.hv_present_icon, c.present_icon);
    }
}

// -17 and 315 are shown as they come, with the same two-space prefix as the voltage.
TEST(CrateShow, CurrentAndTemperatureAreShownUnscaled) {
    CrateNode n = node(0, 0, 0);
    n.current_ua = -17;
    n.temperature = 315;
    CrateReadingsView v;
    crate_readings_view(n, &v);
    EXPECT_STREQ(v.current, "  -17");
    EXPECT_STREQ(v.temperature, "  315");
}

// Only 0x05 earns the yes icon; any state, operational included, shows gtk-cdrom once the record
// is not present. The text depends on the state byte alone.
TEST(CrateShow, NmtTextAndIcon) {
    struct Case {
        uint8_t state;
        const char* text;
        const char* icon_present;
    };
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

// With status 0 there is nothing to show and the call returns false. With HV_ST_EMCY the text is
// the full emergency line with the record's zero register, and the icon is gtk-yes only for an
// error-reset code; a status with its own text, such as HV_ST_PDO_LEN, shows that text with a
// warning.
TEST(CrateShow, StatusTextAndIcon) {
    CrateNode n = node(0, 0, 0);
    CrateStatusView v;
    EXPECT_FALSE(crate_status_view(n, &v));
    n.status = HV_ST_EMCY;
    n.emcy_code = 0x0000;
    ASSERT_TRUE(crate_status_view(n, &v));
    EXPECT_STREQ(v.text, "Принято срочное сообщение 0000h;    Сброс ошибки;    Регистр ошибок 00h");
    EXPECT_STREQ(v.icon, "gtk-yes");
    n.emcy_code = 0x0080;
    ASSERT_TRUE(crate_status_view(n, &v));
    EXPECT_STREQ(v.icon, "gtk-dialog-warning");
    n.status = HV_ST_PDO_LEN;
    ASSERT_TRUE(crate_status_view(n, &v));
    EXPECT_STREQ(v.text, "Неверная длина принятого PDO");
    EXPECT_STREQ(v.icon, "gtk-dialog-warning");
}

// Code 0 shows the all-right text with gtk-yes, CO_ERR_TX the send-failure text with gtk-no.
TEST(CrateShow, NetworkStatus) {
    EXPECT_STREQ(crate_net_text(0), "В порядке");
    EXPECT_STREQ(crate_net_icon(0), "gtk-yes");
    EXPECT_STREQ(crate_net_text(CO_ERR_TX), "Не возможно отправить данные в CAN сеть");
    EXPECT_STREQ(crate_net_icon(CO_ERR_TX), "gtk-no");
}

}  // namespace
