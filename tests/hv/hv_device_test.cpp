// The supplies' identity check and the texts their consoles show.
#include <cstdint>
#include <cstring>
#include <string>
#include <glib.h>
#include <gtest/gtest.h>
#include "co_core.h"
#include "hv_device.h"

namespace {

// As these cases show, the check ignores the top byte of the device type and bit 23 (0xFF8C0191
// passes). It needs both the 0x0191 part and the 0x000C0000 bits (0x000C0192 and 0x00040191 fail).
// It needs the exact HV_VENDOR_ID and a product code whose upper half is 0x0051; the low half may
// hold any value.
TEST(HvIdentity, OnlyTheSuppliesPassTheCheck) {
    struct Case {
        uint32_t type, vendor, product;
        bool ok;
    };
    const Case cases[] = {
        {0x000C0191, HV_VENDOR_ID, 0x00510000, true},
        {0x008C0191, HV_VENDOR_ID, 0x0051ABCD, true},  // bit 23 and the low product bits are free
        {0xFF8C0191, HV_VENDOR_ID, 0x00510001, true},
        {0x000C0192, HV_VENDOR_ID, 0x00510000, false},  // another profile
        {0x00040191, HV_VENDOR_ID, 0x00510000, false},  // CiA 401 without the analogue bits
        {0x000C0191, HV_VENDOR_ID + 1, 0x00510000, false},
        {0x000C0191, HV_VENDOR_ID, 0x00520000, false},  // another product family
        {0x000C0191, HV_VENDOR_ID, 0x01510000, false},
    };
    for (const Case& c : cases) {
        // std::hex makes the trace show all three values in hex, so a failing case can be matched
        // to its row.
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

TEST(HvEmergency, LineNamesCodeDescriptionAndRegister) {
    char line[HV_EMCY_LINE_SIZE];
    // The line holds the code as four hex digits with a trailing h, the description, and the
    // register as two hex digits. The parts are separated by a semicolon and four spaces.
    hv_emcy_line(line, sizeof line, 0x2381, 0x01);
    EXPECT_STREQ(line,
                 "Принято срочное сообщение 2381h;    Превышен максимальный ток нагрузки;    "
                 "Регистр ошибок 01h");
    // 0x00AB is not in the case table, yet it reads as an error reset, like the other 0x00xx codes
    // except 0x0080.
    hv_emcy_line(line, sizeof line, 0x00AB, 0xFF);
    EXPECT_STREQ(line, "Принято срочное сообщение 00ABh;    Сброс ошибки;    Регистр ошибок FFh");
    // Every code gives a whole line of valid UTF-8 that fits its buffer.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        // The counter is uint32_t because a uint16_t would wrap from 0xFFFF to 0 and the loop
        // would never end.
        hv_emcy_line(line, sizeof line, static_cast<uint16_t>(code), 0x80);
        // A length of -1 makes g_utf8_validate read up to the NUL, so a Cyrillic character cut in
        // half fails here. ASSERT stops the loop at the first bad code.
        ASSERT_TRUE(g_utf8_validate(line, -1, nullptr)) << code;
        // The fixed suffix proves the register part survived, so even the longest description fits
        // HV_EMCY_LINE_SIZE.
        ASSERT_TRUE(g_str_has_suffix(line, "Регистр ошибок 80h")) << code;
    }
}

TEST(HvSdoErrorText, NamesTheObjectAndTheKindOfFailure) {
    char text[HV_SDO_TEXT_SIZE];
    hv_sdo_error_text(text, sizeof text, 0x2022, 0, CO_ERR_ABORTED, 0x06020000);
    EXPECT_STREQ(text, "Индекс объектного словаря 2022h, суб-индекс 00h:   Получен SDO аборт код 06020000h");
    hv_sdo_error_text(text, sizeof text, 0x6402, 3, CO_ERR_TIMEOUT, 0);
    EXPECT_STREQ(text, "Индекс объектного словаря 6402h, суб-индекс 03h:   Тайм-аут SDO транзакции");
    // For CO_ERR_NODE the text ends in the number -2 instead of a description.
    hv_sdo_error_text(text, sizeof text, 0x1018, 1, CO_ERR_NODE, 0);
    EXPECT_STREQ(text, "Индекс объектного словаря 1018h, суб-индекс 01h:   Ошибка SDO транзакции -2");
    // A small buffer gets a cut but terminated text.
    char small[20];
    // Only termination inside the 20 bytes is checked, not which part of the text survives.
    hv_sdo_error_text(small, sizeof small, 0x1018, 1, CO_ERR_SIZE, 0);
    EXPECT_LT(std::strlen(small), sizeof small);
}

TEST(HvStatusText, EachPendingCodeHasItsText) {
    EXPECT_STREQ(hv_status_text(HV_EVENT_PDO_LENGTH), "Неверная длина принятого PDO");
    EXPECT_STREQ(hv_status_text(ST_NODE_WRONG_DEVICE), "Неподходящее CANopen устройство");
    EXPECT_STREQ(hv_status_text(ST_NODE_NMT_STATE), "Неподходящий NMT статус устройства");
    // Codes without a text return nullptr, so a caller must check before showing the result.
    EXPECT_EQ(hv_status_text(0), nullptr);
    EXPECT_EQ(hv_status_text(HV_EVENT_EMCY), nullptr);
}

}  // namespace
