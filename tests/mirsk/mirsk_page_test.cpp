// Mirsk's page before any supply is found: layout texts, what can be used, the search mode
// button, the session range, and a search that finds nothing. Run under a UTF-8 and under
// the C locale: the Russian texts must come out the same.
#include <clocale>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "crate_rig.h"

namespace {

using crt::sensitive;
using crt::stock;
using crt::text;

TEST(MirskPage, StartsWithOnlyTheSearchControlsUsable) {
    crt::CrateRig r;
    ASSERT_TRUE(r.ok());
    const crt::ToolView& t = r.tool;
    EXPECT_EQ(text(t.search), "            Найти            ");
    EXPECT_EQ(stock(t.search_icon), "gtk-find");
    EXPECT_EQ(crt::stock_size(t.search_icon), GTK_ICON_SIZE_SMALL_TOOLBAR);
    EXPECT_EQ(text(t.setpoint_mode), "      Вручную      ");
    EXPECT_EQ(text(t.read_all), "Прочитать все данные");
    EXPECT_EQ(text(t.stop), "Остановить");
    EXPECT_EQ(text(t.error_reset), "Сброс ошибок");
    EXPECT_EQ(th::combo_text(t.nmt_combo), "NMT");
    EXPECT_NE(th::find_label(r.page, "   Узел           Уставка напр. В          Напр. В             Ток мкА"
                                     "      Темп.           Высокое        Сост.       NMT статус         "
                                     "                          Ошибки"),
              nullptr);
    for (const char* label : {"     Выдача уставок", "     Высокое", "до", "от", "CAN узел", "     Скорость", "В/С",
                              "Состояние CAN сети"})
        EXPECT_NE(th::find_label(r.page, label), nullptr) << label;

    for (GtkWidget* w : {t.search, t.init_mode, t.stop, t.range_min, t.range_max, t.node_selector, t.error_reset})
        EXPECT_TRUE(sensitive(w)) << th::widget_text(w);
    for (GtkWidget* w : {t.read_all, t.setpoint_mode, t.all_on, t.all_off, t.nmt_combo, t.ramp_button, t.ramp_spin})
        EXPECT_FALSE(sensitive(w)) << th::widget_text(w);
    EXPECT_EQ(crt::spin_value(t.range_min), 1);
    EXPECT_EQ(crt::spin_value(t.range_max), 127);
    EXPECT_EQ(crt::spin_value(t.ramp_spin), 10);

    for (int i = 0; i < 18; ++i) {
        const crt::RowView row = r.row(i);
        EXPECT_EQ(text(row.node), "");
        EXPECT_EQ(text(row.voltage), "    ---");
        EXPECT_EQ(text(row.current), "    ---");
        EXPECT_EQ(text(row.temperature), "  ---");
        EXPECT_EQ(text(row.nmt), "Не определен");
        EXPECT_EQ(stock(row.nmt_icon), "gtk-cdrom");
        EXPECT_EQ(stock(row.error_icon), "gtk-cdrom");
        EXPECT_EQ(stock(row.state_icon), "gtk-cdrom");
        EXPECT_EQ(stock(row.hv_icon), "gtk-cdrom");
        for (GtkWidget* w : {row.issue, row.on, row.off, row.setpoint, row.node, row.voltage, row.error})
            EXPECT_FALSE(sensitive(w)) << i;
    }
    EXPECT_TRUE(r.run_until([&] { return text(t.net_field) == "В порядке"; }));
    EXPECT_EQ(stock(t.net_icon), "gtk-yes");
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(MirskPage, ResetButtonSwitchesTheNextSearchToInitialiseAndBack) {
    crt::CrateRig r;
    ASSERT_TRUE(r.ok());
    th::click(r.tool.init_mode);
    EXPECT_EQ(text(r.tool.search), "Инициализировать");
    EXPECT_EQ(stock(r.tool.search_icon), "gtk-dialog-warning");
    th::click(r.tool.init_mode);
    EXPECT_EQ(text(r.tool.search), "            Найти            ");
    EXPECT_EQ(stock(r.tool.search_icon), "gtk-find");
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(MirskPage, SessionRangeGoesIntoTheSpinsWithoutTrafficOrAutosave) {
    crt::CrateRig r;
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "1"}, {"HVPS_nodeidmax", "127"}}));
    r.p.restore({{"HVPS_nodeidmin", "10"}, {"HVPS_nodeidmax", "20"}});
    EXPECT_EQ(crt::spin_value(r.tool.range_min), 10);
    EXPECT_EQ(crt::spin_value(r.tool.range_max), 20);
    r.run_for(4);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(th::host().autosave_requests, 0);
    // The spins set the range that is saved.
    th::set_spin(r.tool.range_min, 3);
    th::set_spin(r.tool.range_max, 4);
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "3"}, {"HVPS_nodeidmax", "4"}}));
}

TEST(MirskPage, JunkSessionRangeIsKeptInNodeIdsAndItsSearchEnds) {
    crt::CrateRig r;
    ASSERT_TRUE(r.ok());
    r.p.restore({{"HVPS_nodeidmin", "300"}, {"HVPS_nodeidmax", "99999999999"}});
    EXPECT_EQ(crt::spin_value(r.tool.range_min), 127);
    EXPECT_EQ(crt::spin_value(r.tool.range_max), 127);
    EXPECT_TRUE(th::host().sent.empty());
    th::click(r.tool.search);
    // Only node 127 was asked; nothing answers there.
    std::vector<std::string> nmt;
    for (const std::string& f : r.sent_since(0))
        if (f.compare(0, 4, "000:") == 0) nmt.push_back(f);
    EXPECT_EQ(nmt, (std::vector<std::string>{"000: 80 7F"}));
    EXPECT_EQ(text(r.row(0).node), "");
    r.p.restore({{"HVPS_nodeidmin", "abc"}, {"HVPS_nodeidmax", "-5"}});
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "1"}, {"HVPS_nodeidmax", "1"}}));
}

TEST(MirskPage, SearchWithStartAboveEndProbesNothing) {
    crt::CrateRig r;
    ASSERT_TRUE(r.ok());
    r.search(9, 8);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(text(r.row(0).node), "");
    EXPECT_TRUE(sensitive(r.tool.search));
    EXPECT_FALSE(sensitive(r.tool.read_all));
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_FALSE(th::host().load_release_disabled);
}

}  // namespace
