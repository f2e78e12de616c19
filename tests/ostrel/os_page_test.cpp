// Ostrel's page before any supply is connected: what it shows and what can be used, the
// set-voltage session key, and a connect to a node that never answers. Run under a UTF-8
// and under the C locale: the Russian texts must come out the same.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ostrel_rig.h"

namespace {

using osr::sensitive;
using osr::stock;
using osr::text;

// The page is checked with no supply added: all four status rows empty on "gray100", both readings
// showing " Нет данных", and only connect, error reset and the node-number spin usable.
TEST(OstrelPage, StartsEmptyWithOnlyConnectAndErrorResetUsable) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    auto v = [&r](const std::string& name) { return r.w(name); };
    // The empty state must still hold after four steps of running, not only right after the page
    // is built.
    r.run_for(4);
    // Rows 0 to 3 are every row the status list has in these tests; the row index is printed when
    // one fails.
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(r.status(row), "") << row;
        EXPECT_EQ(r.colour(row), "gray100") << row;
    }
    EXPECT_EQ(text(v("voltage")), " Нет данных");
    EXPECT_EQ(text(v("current")), " Нет данных");
    // "gtk-cdrom" is the neutral stock that the ops tests also see on an idle result and on the
    // icon of a high voltage that is off, so every result, value and high-voltage icon starts
    // there.
    for (GtkWidget* i : {v("node-id-result"), v("node-id-value"), v("bitrate-result"), v("bitrate-value"),
                         v("eeprom-result"), v("filter-result"), v("filter-value"), v("pwm-result"), v("pwm-value"),
                         v("zero-result"), v("calibrate-result"), v("hv-icon")}) {
        EXPECT_EQ(stock(i), "gtk-cdrom");
        EXPECT_EQ(osr::stock_size(i), GTK_ICON_SIZE_SMALL_TOOLBAR);
    }
    EXPECT_EQ(stock(v("hint1-image")), "");
    EXPECT_EQ(text(v("hint1-label")), "");
    EXPECT_EQ(stock(v("hint2-image")), "");
    EXPECT_EQ(text(v("hint2-label")), "");

    EXPECT_TRUE(sensitive(v("connect")));
    EXPECT_TRUE(sensitive(v("error-reset")));
    EXPECT_TRUE(sensitive(v("connect-spin")));
    // The voltage and current fields are insensitive too, not only the buttons and spins.
    for (GtkWidget* w : {v("read-all"),
                         v("node-id"),
                         v("bitrate"),
                         v("eeprom"),
                         v("filter"),
                         v("pwm"),
                         v("off"),
                         v("on"),
                         v("zero"),
                         v("set-voltage"),
                         v("calibrate"),
                         v("node-id-spin"),
                         v("bitrate-list"),
                         v("filter-spin"),
                         v("pwm-spin"),
                         v("set-voltage-spin"),
                         v("ref-voltage-spin"),
                         v("ref-current-spin"),
                         v("voltage"),
                         v("current")})
        EXPECT_FALSE(sensitive(w)) << th::widget_text(w);
    // Building and running the page puts no frame on the bus before a connect.
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(OstrelPage, LayoutTextsAndStartValues) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    auto v = [&r](const std::string& name) { return r.w(name); };
    const std::vector<std::pair<GtkWidget*, std::string>> buttons = {
        {v("read-all"), "Прочитать все данные"},
        {v("connect"), "Номер CAN узла"},
        {v("error-reset"), "Сброс ошибок"},
        {v("node-id"), "Сохранить в EEPROM"},
        {v("bitrate"), "Сохранить в EEPROM"},
        {v("eeprom"), "Сохранить в EEPROM"},
        {v("filter"), "Записать"},
        {v("pwm"), "Записать"},
        {v("off"), "Отключить высокое"},
        {v("on"), "Включить высокое"},
        {v("zero"), "Устранить смещение нуля"},
        {v("set-voltage"), "Задать напряжение"},
        {v("calibrate"), "Калибровать"},
    };
    for (const auto& b : buttons) EXPECT_EQ(th::widget_text(b.first), b.second);
    // Labels are found by their exact text, padding spaces included, so changing that spacing
    // fails this check.
    for (const char* label : {"         ", "     Номер CAN узла", "     Cкорость CAN сети", "Кб/С  ",
                              "     Параметр экспоненциального фильтра", "     Период ШИМ (64 МГц)",
                              "Калибровка аналогового тракта     ", "Напряжение", "мВ            Ток нагрузки", "мкА",
                              "мВ", "     Приборное напряжение", "мВ       Приборный ток"})
        EXPECT_NE(th::find_label(r.page, label), nullptr) << label;
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(v("status-view")), 0);
    EXPECT_STREQ(gtk_tree_view_column_get_title(col), "Статус источника");

    struct Spin {
        GtkWidget* spin;
        double lo, hi, step, value;
    };
    // Each spin is checked for range, step and start value: both voltage spins run 0 to 3 000 000
    // mV in 1000 mV steps, and the PWM spin starts at 510, the value a read-all leaves it at when
    // the supply cannot give its period.
    for (const Spin& s :
         {Spin{v("connect-spin"), 1, 127, 1, 127}, Spin{v("node-id-spin"), 1, 127, 1, 127},
          Spin{v("filter-spin"), 0, 255, 1, 205}, Spin{v("pwm-spin"), 200, 1000, 1, 510},
          Spin{v("set-voltage-spin"), 0, 3000000, 1000, 0}, Spin{v("ref-voltage-spin"), 0, 3000000, 1000, 0},
          Spin{v("ref-current-spin"), 0, 1000, 1, 0}}) {
        // Zeroed so that a get that writes nothing fails the comparison instead of reading
        // garbage.
        double lo = 0, hi = 0, step = 0;
        gtk_spin_button_get_range(GTK_SPIN_BUTTON(s.spin), &lo, &hi);
        gtk_spin_button_get_increments(GTK_SPIN_BUTTON(s.spin), &step, nullptr);
        EXPECT_EQ(lo, s.lo);
        EXPECT_EQ(hi, s.hi);
        EXPECT_EQ(step, s.step);
        EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(s.spin)), s.value);
    }
    std::vector<std::string> rates;
    // The list text is read by selecting each of its eight entries in turn, which also leaves the
    // last one selected.
    for (int i = 0; i < 8; ++i) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(v("bitrate-list")), i);
        rates.push_back(th::combo_text(v("bitrate-list")));
    }
    EXPECT_EQ(rates, (std::vector<std::string>{"1000", "800", "500", "250", "125", "50", "20", "10"}));
}

TEST(OstrelPage, SetVoltageComesFromTheSessionAndAConnectSavesZero) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    // Before any restore the key is saved as "0", the spin's start value.
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "0"}}));
    r.p.restore({{"HVPS_calibr_set_voltage", "1500000"}});
    EXPECT_EQ(osr::spin_value(r.w("set-voltage-spin")), 1500000);
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "1500000"}}));
    // A restore neither asks the host for an autosave nor sends anything to the bus.
    EXPECT_EQ(th::host().autosave_requests, 0);
    EXPECT_TRUE(th::host().sent.empty());

    // A value no setpoint can have keeps 0 and is reported, rather than reaching the spin.
    for (const char* bad : {"-1", "3000001", "volts"}) {
        r.p.restore({{"HVPS_calibr_set_voltage", bad}});
        EXPECT_EQ(osr::spin_value(r.w("set-voltage-spin")), 0) << bad;
        EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "0"}})) << bad;
    }
    EXPECT_FALSE(th::host().errors.empty());

    // The restored 1 500 000 stays in the spin across the connect, but what is saved afterwards is
    // "0", so a later session starts from no setpoint.
    r.p.restore({{"HVPS_calibr_set_voltage", "1500000"}});
    r.add_supply(5);
    r.connect(5);
    EXPECT_EQ(osr::spin_value(r.w("set-voltage-spin")), 1500000);
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "0"}}));
}

}  // namespace
