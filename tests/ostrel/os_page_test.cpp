// Ostrel's page before any supply is connected: what it shows and what can be used, the
// set-voltage session key, and a connect to a node that never answers. Run under a UTF-8
// and under the C locale: the Russian texts must come out the same.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "os_rig.h"

namespace {

using osr::sensitive;
using osr::stock;
using osr::text;

TEST(OstrelPage, StartsEmptyWithOnlyConnectAndErrorResetUsable) {
    osr::OsRig r;
    ASSERT_TRUE(r.ok());
    const osr::View& v = r.v;
    r.run_for(4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(r.status(row), "") << row;
        EXPECT_EQ(r.colour(row), "gray100") << row;
    }
    EXPECT_EQ(text(v.voltage), " Нет данных");
    EXPECT_EQ(text(v.current), " Нет данных");
    for (GtkWidget* i : {v.node_id_result, v.node_id_value, v.bitrate_result, v.bitrate_value, v.eeprom_result,
                         v.filter_result, v.filter_value, v.pwm_result, v.pwm_value, v.zero_result,
                         v.calibrate_result, v.hv_icon}) {
        EXPECT_EQ(stock(i), "gtk-cdrom");
        EXPECT_EQ(osr::stock_size(i), GTK_ICON_SIZE_SMALL_TOOLBAR);
    }
    EXPECT_EQ(stock(v.hint1_image), "");
    EXPECT_EQ(text(v.hint1_label), "");
    EXPECT_EQ(stock(v.hint2_image), "");
    EXPECT_EQ(text(v.hint2_label), "");

    EXPECT_TRUE(sensitive(v.connect));
    EXPECT_TRUE(sensitive(v.error_reset));
    EXPECT_TRUE(sensitive(v.connect_spin));
    for (GtkWidget* w : {v.read_all, v.node_id, v.bitrate, v.eeprom, v.filter, v.pwm, v.off, v.on, v.zero,
                         v.set_voltage, v.calibrate, v.node_id_spin, v.bitrate_list, v.filter_spin, v.pwm_spin,
                         v.set_voltage_spin, v.ref_voltage_spin, v.ref_current_spin, v.voltage, v.current})
        EXPECT_FALSE(sensitive(w)) << th::widget_text(w);
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(OstrelPage, LayoutTextsAndStartValues) {
    osr::OsRig r;
    ASSERT_TRUE(r.ok());
    const osr::View& v = r.v;
    const std::vector<std::pair<GtkWidget*, std::string>> buttons = {
        {v.read_all, "Прочитать все данные"}, {v.connect, "Номер CAN узла"},
        {v.error_reset, "Сброс ошибок"},      {v.node_id, "Сохранить в EEPROM"},
        {v.bitrate, "Сохранить в EEPROM"},    {v.eeprom, "Сохранить в EEPROM"},
        {v.filter, "Записать"},               {v.pwm, "Записать"},
        {v.off, "Отключить высокое"},         {v.on, "Включить высокое"},
        {v.zero, "Устранить смещение нуля"},  {v.set_voltage, "Задать напряжение"},
        {v.calibrate, "Калибровать"},
    };
    for (const auto& b : buttons) EXPECT_EQ(th::widget_text(b.first), b.second);
    for (const char* label : {"         ", "     Номер CAN узла", "     Cкорость CAN сети", "Кб/С  ",
                              "     Параметр экспоненциального фильтра", "     Период ШИМ (64 МГц)",
                              "Калибровка аналогового тракта     ", "Напряжение", "мВ            Ток нагрузки",
                              "мкА", "мВ", "     Приборное напряжение", "мВ       Приборный ток"})
        EXPECT_NE(th::find_label(r.page, label), nullptr) << label;
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(v.status_view), 0);
    EXPECT_STREQ(gtk_tree_view_column_get_title(col), "Статус источника");

    struct Spin {
        GtkWidget* spin;
        double lo, hi, step, value;
    };
    for (const Spin& s : {Spin{v.connect_spin, 1, 127, 1, 127}, Spin{v.node_id_spin, 1, 127, 1, 127},
                          Spin{v.filter_spin, 0, 255, 1, 205}, Spin{v.pwm_spin, 200, 1000, 1, 510},
                          Spin{v.set_voltage_spin, 0, 3000000, 1000, 0},
                          Spin{v.ref_voltage_spin, 0, 3000000, 1000, 0}, Spin{v.ref_current_spin, 0, 1000, 1, 0}}) {
        double lo = 0, hi = 0, step = 0;
        gtk_spin_button_get_range(GTK_SPIN_BUTTON(s.spin), &lo, &hi);
        gtk_spin_button_get_increments(GTK_SPIN_BUTTON(s.spin), &step, nullptr);
        EXPECT_EQ(lo, s.lo);
        EXPECT_EQ(hi, s.hi);
        EXPECT_EQ(step, s.step);
        EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(s.spin)), s.value);
    }
    std::vector<std::string> rates;
    for (int i = 0; i < 8; ++i) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(v.bitrate_list), i);
        rates.push_back(th::combo_text(v.bitrate_list));
    }
    EXPECT_EQ(rates, (std::vector<std::string>{"1000", "800", "500", "250", "125", "50", "20", "10"}));
}

TEST(OstrelPage, SetVoltageComesFromTheSessionAndAConnectSavesZero) {
    osr::OsRig r;
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "0"}}));
    r.p.restore({{"HVPS_calibr_set_voltage", "1500000"}});
    EXPECT_EQ(osr::spin_value(r.v.set_voltage_spin), 1500000);
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "1500000"}}));
    EXPECT_EQ(th::host().autosave_requests, 0);
    EXPECT_TRUE(th::host().sent.empty());

    // A value no setpoint can have keeps 0 and is reported, rather than reaching the spin.
    for (const char* bad : {"-1", "3000001", "volts"}) {
        r.p.restore({{"HVPS_calibr_set_voltage", bad}});
        EXPECT_EQ(osr::spin_value(r.v.set_voltage_spin), 0) << bad;
        EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "0"}})) << bad;
    }
    EXPECT_FALSE(th::host().errors.empty());

    r.p.restore({{"HVPS_calibr_set_voltage", "1500000"}});
    r.add_supply(5);
    r.connect(5);
    EXPECT_EQ(osr::spin_value(r.v.set_voltage_spin), 1500000);
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "0"}}));
}

}  // namespace
