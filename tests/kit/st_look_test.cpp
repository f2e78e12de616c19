// Status list texts by a look table of another language and layout: Russian (UTF-8) texts,
// formats on the code, the abort code or index and sub-index, an own SDO line, and rows
// written through the list with a look that does not count errors.
#include <string>
#include <gtest/gtest.h>
#include "st_status.h"
#include "test_host.h"
#include "widget_find.h"

namespace {

// Builds a complete StLook in another language and checks the text and colour each status helper
// makes from it. The look combines a state name table with a fallback name, and a colour table
// where a null colour keeps the row's colour. It adds code tables for node errors and SDO causes,
// printf-style wordings for codes without a table entry, and own_line, which replaces the SDO line
// for one object. The helpers write text into the caller's buffer and return the colour, or null
// to keep the row's colour. st_view_new makes the look the one the st_write_ functions use.
constexpr StStateName state_names[] = {
    {0x00, "Загрузка (Bootup)"},
    {0x04, "Останов (Stopped)"},
};
// States missing from state_names, such as 0x05 and 0xFE, take this fallback name.
const StStateNames russian_states = {st_table(state_names), "Не определен"};
// 0xFE maps to null, which comes back as "keep the row's colour"; a state not listed here, like
// 0x05, takes the look's LightGreen.
constexpr StStateColour state_colours[] = {
    {0x00, "Green"},
    {0x04, "Yellow"},
    {0xFF, "LightBlue"},
    {0xFE, nullptr},
};
constexpr StCodeText node_errors[] = {
    {-210, "Неподходящий номер CAN узла"},
    {-211, "Неподходящее CANopen устройство"},
};
constexpr StCodeText sdo_causes[] = {
    {-20, "Получен SDO аборт код %08Xh"},
    {-12, "Тайм-аут SDO транзакции"},
};
// Wordings for codes without a table entry. %-1i prints the code, and the SDO prefix prints the
// index and sub-index in hex ahead of the cause.
const StWording russian_wording = {
    "Ошибка CAN узла %-1i",       "Не возможно отправить данные в CAN сеть",
    "Ошибка CAN сети %-1i",       "Индекс объектного словаря %04Xh, суб-индекс %02Xh:   ",
    "Ошибка SDO транзакции %-1i",
};

// An own line for every failure on object 0x2100.
const char* own_line(const StSdoError& e, char* out, size_t size) {
    // Returning null for any other object leaves the look's usual SDO line in place.
    if (e.index != 0x2100) return nullptr;
    // The number printed is the SDO result, -20 in the tested case.
    g_snprintf(out, size, "Код доступа не принят (%d)", e.result);
    return "Yellow";
}

const StLook russian = {
    0,
    2,
    {"NMT статус CANopen узла:   ", &russian_states, st_table(state_colours), "LightGreen"},
    st_table(node_errors),
    st_table(sdo_causes),
    &russian_wording,
    own_line,
    false,
};

struct Line {
    std::string text;
    std::string colour;  // "" for "keep the row's colour"
};

Line line_of(const char* colour, const char* text) { return {text, colour ? colour : ""}; }

TEST(StatusLook, RussianTextsAndFormatsFillTheLines) {
    char t[ST_TEXT_SIZE];
    struct Case {
        Line got;
        Line want;
    };
    // Node and network errors all come back Orange. -211 has its own text, while -7 and -3 use the
    // numbered wordings. The -20 SDO line fills the cause format with the abort code, and -33
    // takes the generic SDO wording.
    const Case cases[] = {
        {line_of(st_node_state_text(russian, 0x04, t, sizeof t), t),
         {"NMT статус CANopen узла:   Останов (Stopped)", "Yellow"}},
        {line_of(st_node_state_text(russian, 0xFE, t, sizeof t), t), {"NMT статус CANopen узла:   Не определен", ""}},
        {line_of(st_node_state_text(russian, 0x05, t, sizeof t), t),
         {"NMT статус CANopen узла:   Не определен", "LightGreen"}},
        {line_of(st_node_error_text(russian, -211, t, sizeof t), t), {"Неподходящее CANopen устройство", "Orange"}},
        {line_of(st_node_error_text(russian, -7, t, sizeof t), t), {"Ошибка CAN узла -7", "Orange"}},
        {line_of(st_net_error_text(russian, -50, t, sizeof t), t),
         {"Не возможно отправить данные в CAN сеть", "Orange"}},
        {line_of(st_net_error_text(russian, -3, t, sizeof t), t), {"Ошибка CAN сети -3", "Orange"}},
        {line_of(st_sdo_error_text(russian, {0x6402, 2, -20, 0x06090011}, t, sizeof t), t),
         {"Индекс объектного словаря 6402h, суб-индекс 02h:   Получен SDO аборт код 06090011h", "Orange"}},
        {line_of(st_sdo_error_text(russian, {0x2001, 0, -12, 0}, t, sizeof t), t),
         {"Индекс объектного словаря 2001h, суб-индекс 00h:   Тайм-аут SDO транзакции", "Orange"}},
        {line_of(st_sdo_error_text(russian, {0x2001, 0, -33, 0}, t, sizeof t), t),
         {"Индекс объектного словаря 2001h, суб-индекс 00h:   Ошибка SDO транзакции -33", "Orange"}},
        {line_of(st_sdo_error_text(russian, {0x2100, 0, -20, 0x06010002}, t, sizeof t), t),
         {"Код доступа не принят (-20)", "Yellow"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.text, c.want.text);
        EXPECT_EQ(c.got.colour, c.want.colour) << c.want.text;
        EXPECT_TRUE(g_utf8_validate(c.got.text.c_str(), -1, nullptr));
    }
}

TEST(StatusLook, LinesCutToTheBufferStayValidUtf8) {
    char small[24];  // room for 11 Cyrillic letters and a half
    // The text for -210 is longer than the buffer, so the cut must stop on a character boundary.
    st_node_error_text(russian, -210, small, sizeof small);
    EXPECT_TRUE(g_utf8_validate(small, -1, nullptr)) << small;
}

TEST(StatusLook, RowsAreWrittenByTheListsLookWithoutCountingErrors) {
    GtkWidget* view = st_view_new(4, "Статус источника", russian);
    g_object_ref_sink(view);
    st_write_node_error(-210);
    st_write_net_error(-50);
    st_write_node_state(0xFE);  // colour kept: the node error's orange stays
    auto rows = th::tree_rows(view);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"NMT статус CANopen узла:   Не определен", "Orange"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Не возможно отправить данные в CAN сеть", "Orange"}));
    // Row 3 was never written and shows the cleared form: empty text on gray100.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"", "gray100"}));
    // This look does not count errors, so the two error writes leave st_error_count at 0.
    EXPECT_EQ(st_error_count, 0);
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0);
    EXPECT_STREQ(gtk_tree_view_column_get_title(column), "Статус источника");
    st_release();
    gtk_widget_destroy(view);
    g_object_unref(view);
}

}  // namespace
