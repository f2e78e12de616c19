// Ostrel's operations on a connected simulated supply: the control rule that follows the
// high voltage, parameter writes and the EEPROM store, zero offset, calibration and its
// checks, switching and setting the voltage, refused or unanswered writes, and the texts of
// the status list.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "frame_text.h"
#include "ostrel_rig.h"

namespace {

using osr::sensitive;
using osr::stock;
using osr::text;

constexpr uint8_t NODE_UNDER_TEST = 5;
const char* const OPERATIONAL = "NMT статус CANopen узла:   Операционный (Operational)";

// A connected supply with a fast ramp (1 kV/s), so that a few seconds reach any setpoint.
struct Connected {
    osr::OstrelRig r;
    SimDevice* d = nullptr;

    explicit Connected(const SimPsuOptions* opt = nullptr) {
        if (!r.ok()) return;
        d = r.add_supply(NODE_UNDER_TEST, opt);
        if (d == nullptr) return;
        connect();
    }
    // A connect resets the supply, which takes its stored ramp back: the fast one follows.
    void connect() {
        r.connect(NODE_UNDER_TEST);
        sim_od_set_uint(d->od, 0x2022, 0, 1000000);
        r.run_until([&] { return r.status(osr::ROW_NODE) == OPERATIONAL; });
    }
    bool ok() const { return d != nullptr && sensitive(r.w("read-all")); }
    SimPsu* psu() { return sim_psu(*d); }
    uint32_t od(uint16_t index, uint8_t sub) { return osr::od_value(*d, index, sub); }

    void switch_on() {
        ASSERT_TRUE(r.click(r.w("on")));
        ASSERT_TRUE(r.run_until([&] { return sensitive(r.w("calibrate")); }));
    }
    // Sets the voltage and waits until the fields show these readings.
    void reach(int32_t setpoint, const std::string& voltage, const std::string& current) {
        th::set_spin(r.w("set-voltage-spin"), setpoint);
        ASSERT_TRUE(r.click(r.w("set-voltage")));
        ASSERT_TRUE(
            r.run_until([&] { return text(r.w("voltage")) == voltage && text(r.w("current")) == current; }, 1200))
            << text(r.w("voltage")) << " / " << text(r.w("current"));
    }
    void references(int32_t mv, int32_t ua) {
        th::set_spin(r.w("ref-voltage-spin"), mv);
        th::set_spin(r.w("ref-current-spin"), ua);
    }
};

const std::vector<std::string> USABLE_WHILE_OFF = {"connect", "read all", "node-ID", "bit rate", "filter",
                                                   "PWM",     "zero",     "EEPROM",  "on",       "off"};
const std::vector<std::string> USABLE_WHILE_ON = {"connect", "read all", "calibrate", "off", "set voltage"};
// Reported off, but the output not measured at 200 V or below: neither the buttons that need
// the high voltage off nor those that need it on.
const std::vector<std::string> NOT_YET_OFF = {"connect", "read all", "off"};
const char* const ZERO_REFUSED = "Высокое напряжение не отключено, смещение нуля не устранено";

// The voltage that the high-voltage icon's tooltip gives ("... выходе: 950000 мВ"), or -1
// when it gives none.
int tooltip_mv(GtkWidget* icon) {
    const std::string t = osr::tooltip(icon), prefix = "Высокое напряжение на выходе: ", unit = " мВ";
    if (t.size() <= prefix.size() + unit.size() || t.rfind(prefix, 0) != 0 ||
        t.compare(t.size() - unit.size(), unit.size(), unit) != 0)
        return -1;
    return std::stoi(t.substr(prefix.size()));
}

bool sent_write_to(const std::vector<std::string>& frames, const std::string& mux) {
    for (const std::string& f : frames)
        if (f.rfind("605: 2", 0) == 0 && f.compare(8, mux.size(), mux) == 0) return true;
    return false;
}

TEST(OstrelOps, ButtonsFollowTheHighVoltageStateAtOnceWhenIdle) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    const std::pair<uint8_t, const char*> states[] = {
        {1, "gtk-no"}, {0, "gtk-cdrom"}, {2, "gtk-stop"}, {0, "gtk-cdrom"}};
    for (const auto& s : states) {
        r.receive({th::frame(0x185, {s.first})});
        EXPECT_EQ(stock(r.w("hv-icon")), s.second);
        EXPECT_EQ(r.usable(), s.first == 0 ? USABLE_WHILE_OFF : USABLE_WHILE_ON) << int(s.first);
    }
    // During an operation only the icon follows; the rule is applied when it ends.
    th::inspect_next_dialog([&](GtkWidget*) {
        EXPECT_EQ(stock(r.w("filter-result")), "gtk-dialog-question");
        r.receive({th::frame(0x185, {1})});
        EXPECT_EQ(stock(r.w("hv-icon")), "gtk-no");
        EXPECT_EQ(r.usable(), std::vector<std::string>{});
    });
    ASSERT_TRUE(r.guarded(r.w("filter"), GTK_RESPONSE_NO));
    EXPECT_EQ(stock(r.w("filter-result")), "gtk-cdrom");
    EXPECT_EQ(r.usable(), USABLE_WHILE_ON);
}

// Switched off at 1000 V, the supply reports "off" at once while its output ramps down at
// its ramp rate: until it measures 200 V or less it is not treated as off.
TEST(OstrelOps, SupplyRampingDownAfterOffKeepsTheDangerIconUntilBelow200Volts) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    c.switch_on();
    c.reach(1000000, " 1000000", " 250");
    sim_od_set_uint(c.d->od, 0x2022, 0, 250000);  // down at 250 V/s: 3.2 s to 200 V
    ASSERT_TRUE(r.click(r.w("off")));
    ASSERT_EQ(c.psu()->hv_state, HV_STATE_OFF);
    ASSERT_GT(c.psu()->output_uv, 900000000);
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-no");
    EXPECT_GT(tooltip_mv(r.w("hv-icon")), 900000);
    EXPECT_EQ(r.usable(), NOT_YET_OFF);

    // Whenever the true output is above 200 V, so is the last reading (it lags behind).
    int high_steps = 0;
    bool shown_off_while_high = false;
    ASSERT_TRUE(r.run_until(
        [&] {
            if (c.psu()->output_uv > 200000000) {
                ++high_steps;
                if (r.usable() != NOT_YET_OFF || stock(r.w("hv-icon")) != "gtk-no" ||
                    tooltip_mv(r.w("hv-icon")) <= 200000)
                    shown_off_while_high = true;
            }
            return r.usable() == USABLE_WHILE_OFF;
        },
        1000));
    EXPECT_FALSE(shown_off_while_high);
    EXPECT_GT(high_steps, 400);
    // The field follows with the next tick.
    EXPECT_TRUE(r.run_until([&] { return std::stoi(text(r.w("voltage"))) <= 200000; }, 4));
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-cdrom");
    EXPECT_EQ(osr::tooltip(r.w("hv-icon")), "");
}

// The zero offset cancels what the paths read at 0 V. An output found high once the
// question is answered, or when the voltage path is read, is left alone.
TEST(OstrelOps, ZeroOffsetNeverTakesAReadingOfAHighOutput) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    sim_od_set_uint(c.d->od, 0x2022, 0, 1000);  // the slowest ramp: 1 V/s
    ASSERT_TRUE(sensitive(r.w("zero")));

    // Still ramping down from 900 V when the user says yes.
    th::inspect_next_dialog([&](GtkWidget*) {
        c.psu()->output_uv = 900000000;
        EXPECT_TRUE(r.run_until([&] { return stock(r.w("hv-icon")) == "gtk-no"; }));
    });
    size_t from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("zero")));
    EXPECT_EQ(r.sent_since(from, true), std::vector<std::string>{});
    EXPECT_EQ(stock(r.w("zero-result")), "gtk-cancel");
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_STATUS) == ZERO_REFUSED; }));
    EXPECT_EQ(r.colour(osr::ROW_STATUS), "Orange");
    EXPECT_EQ(r.usable(), NOT_YET_OFF);

    // Back at 0 V; the output rises again while the readings settle at zero offset.
    c.psu()->output_uv = 0;
    ASSERT_TRUE(r.run_until([&] { return r.usable() == USABLE_WHILE_OFF; }));
    sim_od_set_uint(c.d->od, 0x2131, 2, 55);
    const auto to_bus = th::host().on_send;
    th::host().on_send = [&](const CanMsg& m) {
        to_bus(m);
        if (th::frame_text(m) == "605: 23 32 21 02 00 00 00 00") c.psu()->output_uv = 900000000;
    };
    from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("zero")));
    th::host().on_send = to_bus;
    EXPECT_EQ(r.sent_since(from, true),
              (std::vector<std::string>{"605: 23 00 21 00 A3 E0 27 6B", "605: 23 31 21 02 00 00 00 00",
                                        "605: 23 00 21 00 A3 E0 27 6B", "605: 23 32 21 02 00 00 00 00",
                                        "605: 40 02 64 01 00 00 00 00"}));
    EXPECT_EQ(c.od(0x2131, 2), 0u);
    EXPECT_EQ(stock(r.w("zero-result")), "gtk-cancel");
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_STATUS) == ZERO_REFUSED; }));
}

TEST(OstrelOps, FilterAndPwmWritesNeedTheAccessCodeAndAskForTheEepromStore) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    th::set_spin(r.w("filter-spin"), 100);
    EXPECT_EQ(stock(r.w("filter-value")), "gtk-cdrom");
    size_t from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("filter")));
    EXPECT_EQ(th::dialogs_seen().back().text, "Записать параметр(ы)");
    EXPECT_EQ(th::dialogs_seen().back().buttons, (std::vector<std::string>{"Нет", "Да"}));
    EXPECT_EQ(r.sent_since(from),
              (std::vector<std::string>{"605: 23 00 21 00 A3 E0 27 6B", "605: 2F 40 21 00 64 00 00 00"}));
    EXPECT_EQ(c.od(0x2140, 0), 100u);
    EXPECT_EQ(stock(r.w("filter-result")), "gtk-apply");
    EXPECT_EQ(stock(r.w("filter-value")), "gtk-redo");
    EXPECT_EQ(stock(r.w("hint2-image")), "gtk-info");
    EXPECT_EQ(text(r.w("hint2-label")), "Сохраните параметры");

    th::set_spin(r.w("pwm-spin"), 700);
    from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("pwm")));
    EXPECT_EQ(r.sent_since(from),
              (std::vector<std::string>{"605: 23 00 21 00 A3 E0 27 6B", "605: 23 50 21 00 BC 02 00 00"}));
    EXPECT_EQ(stock(r.w("pwm-result")), "gtk-apply");

    from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("eeprom")));
    EXPECT_EQ(th::dialogs_seen().back().text, "Сохранить параметр(ы) в EEPROM");
    EXPECT_EQ(r.sent_since(from), std::vector<std::string>{"605: 23 10 10 08 73 61 76 65"});
    EXPECT_EQ(stock(r.w("eeprom-result")), "gtk-apply");
    EXPECT_EQ(text(r.w("hint2-label")), "");
    EXPECT_EQ(text(r.w("hint1-label")), "Переинициализируйте источник");
    EXPECT_EQ(r.usable(), (std::vector<std::string>{"connect", "read all", "node-ID", "bit rate", "off"}));

    // After a restart the supply comes back with what it stored; the instrument values of
    // the last calibration are gone.
    th::set_spin(r.w("ref-current-spin"), 300);
    r.connect(NODE_UNDER_TEST);
    EXPECT_EQ(osr::spin_value(r.w("ref-current-spin")), 0);
    EXPECT_EQ(osr::spin_value(r.w("filter-spin")), 100);
    EXPECT_EQ(osr::spin_value(r.w("pwm-spin")), 700);
    EXPECT_EQ(stock(r.w("eeprom-result")), "gtk-cdrom");
    EXPECT_EQ(r.usable(), USABLE_WHILE_OFF);
}

TEST(OstrelOps, RefusedOrUnansweredWritesEndWithCancelAndTheirObject) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    // A supply that does not take the access code for its filter.
    auto psu_write = c.d->hooks.on_sdo_write;
    c.d->hooks.on_sdo_write = [psu_write](SimDevice& d, SimOdEntry& e) -> uint32_t {
        return e.index == 0x2140 ? SIM_ABORT_DEVICE_STATE : psu_write(d, e);
    };
    ASSERT_TRUE(r.guarded(r.w("filter")));
    EXPECT_EQ(stock(r.w("filter-result")), "gtk-cancel");
    EXPECT_EQ(stock(r.w("filter-value")), "gtk-redo");
    EXPECT_EQ(text(r.w("hint2-label")), "");
    EXPECT_TRUE(r.run_until([&] {
        return r.status(osr::ROW_ERROR) ==
               "Индекс объектного словаря 2140h, суб-индекс 00h:   Получен SDO аборт код 08000022h";
    }));
    EXPECT_EQ(r.colour(osr::ROW_ERROR), "Orange");
    EXPECT_EQ(r.usable(), USABLE_WHILE_OFF);

    // A supply that stops answering: the first step times out (and is aborted), nothing
    // follows it.
    c.d->faults.silent = true;
    const size_t from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("pwm")));
    EXPECT_EQ(r.sent_since(from, true),
              (std::vector<std::string>{"605: 23 00 21 00 A3 E0 27 6B", "605: 80 00 21 00 00 00 04 05"}));
    EXPECT_EQ(stock(r.w("pwm-result")), "gtk-cancel");
    EXPECT_TRUE(r.run_until([&] {
        return r.status(osr::ROW_ERROR) == "Индекс объектного словаря 2100h, суб-индекс 00h:   Тайм-аут SDO транзакции";
    }));

    // "Сброс ошибок" empties rows 1 and 2 only.
    r.receive({th::frame(0x085, {0x81, 0x23, 0x01})});
    ASSERT_TRUE(r.run_until([&] { return r.status(osr::ROW_STATUS) != ""; }));
    ASSERT_TRUE(r.click(r.w("error-reset")));
    EXPECT_EQ(r.status(osr::ROW_STATUS), "");
    EXPECT_EQ(r.status(osr::ROW_ERROR), "");
    EXPECT_EQ(r.colour(osr::ROW_ERROR), "gray100");
    EXPECT_NE(r.status(osr::ROW_NODE), "");
    EXPECT_NE(r.status(osr::ROW_IDENTITY), "");
    EXPECT_TRUE(sensitive(r.w("error-reset")));
}

TEST(OstrelOps, SupplyMessagesGoToRowOneOnTheirColours) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    ASSERT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 0"; }));
    struct Case {
        CanMsg frame;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {th::frame(0x085, {0x80, 0x00, 0x00}),
         "Принято срочное сообщение 0080h;    Запрещена автоматическая передача данных измерений;    Регистр ошибок "
         "00h",
         "Yellow"},
        {th::frame(0x085, {0x00, 0x00, 0x00}),
         "Принято срочное сообщение 0000h;    Сброс ошибки;    Регистр ошибок 00h", "LightGreen"},
        {th::frame(0x085, {0x81, 0x23, 0x03}),
         "Принято срочное сообщение 2381h;    Превышен максимальный ток нагрузки;    Регистр ошибок 03h", "Orange"},
        {th::frame(0x085, {0x83}), "Принято срочное сообщение 0083h;    Сброс ошибки;    Регистр ошибок 00h",
         "LightGreen"},
        {th::frame(0x285, {1, 2, 3, 4, 5, 6, 7}), "Неверная длина принятого PDO", "Orange"},
        {th::frame(0x185, {}), "Неверная длина принятого PDO", "Orange"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ASSERT_TRUE(r.click(r.w("error-reset")));
        r.receive({k.frame});
        EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_STATUS) == k.text; }));
        EXPECT_EQ(r.colour(osr::ROW_STATUS), k.colour);
    }
    EXPECT_EQ(text(r.w("voltage")), " 0");
    // Another node's frames and a heartbeat without data change nothing.
    r.receive({th::frame(0x186, {1}), th::frame(0x286, {1, 0, 0, 0, 1, 0, 0, 0}), th::frame(0x705, {})});
    r.run_for(4);
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-cdrom");
    EXPECT_EQ(text(r.w("voltage")), " 0");
    EXPECT_EQ(r.status(osr::ROW_NODE), OPERATIONAL);
}

TEST(OstrelOps, ZeroOffsetCancelsWhatEachPathReadsAtZeroVolts) {
    SimPsuOptions opt = sim_psu_options(NODE_UNDER_TEST);
    opt.v_zero_mv = 1234;
    opt.i_zero_ua = -7;
    Connected c(&opt);
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    ASSERT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 1234" && text(r.w("current")) == " -7"; }));
    ASSERT_TRUE(r.guarded(r.w("zero")));
    EXPECT_EQ(stock(r.w("zero-result")), "gtk-apply");
    EXPECT_EQ(static_cast<int32_t>(c.od(0x2131, 2)), -1234);
    EXPECT_EQ(static_cast<int32_t>(c.od(0x2132, 2)), 7);
    EXPECT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 0" && text(r.w("current")) == " 0"; }));
    EXPECT_EQ(text(r.w("hint2-label")), "Сохраните параметры");
}

// The example of the calibration: gains 1.0 and offsets 80 on both paths, the supply
// reading 400 µA and 1 600 000 mV where the instruments show 500 µA and 2 000 000 mV.
TEST(OstrelOps, CalibrationMakesASupplyWithAGainErrorMeasureRightAndEepromKeepsIt) {
    SimPsuOptions opt = sim_psu_options(NODE_UNDER_TEST);
    opt.i_gain_error = -0.36;     // 500 µA read as 320, + 80 = 400
    opt.v_gain_error = -0.20004;  // 2 000 000 mV read as 1 599 920, + 80 = 1 600 000
    Connected c(&opt);
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    sim_od_set_uint(c.d->od, 0x2131, 2, 80);
    sim_od_set_uint(c.d->od, 0x2132, 2, 80);
    c.switch_on();
    c.reach(2000000, " 1600000", " 400");
    c.references(2000000, 500);
    const size_t from = r.sent_count();
    ASSERT_TRUE(r.guarded(r.w("calibrate")));
    EXPECT_EQ(th::dialogs_seen().back().text, "Записать параметр(ы)");
    EXPECT_EQ(stock(r.w("calibrate-result")), "gtk-apply");
    const std::vector<std::string> expected = {
        "605: 40 02 64 02 00 00 00 00", "605: 40 32 21 01 00 00 00 00", "605: 40 32 21 02 00 00 00 00",
        "605: 23 00 21 00 A3 E0 27 6B", "605: 23 32 21 01 00 00 A0 3F",  // 1.25f
        "605: 23 00 21 00 A3 E0 27 6B", "605: 23 32 21 02 64 00 00 00",  // 100
        "605: 40 02 64 01 00 00 00 00", "605: 40 31 21 01 00 00 00 00", "605: 40 31 21 02 00 00 00 00",
        "605: 23 00 21 00 A3 E0 27 6B", "605: 23 31 21 01 00 00 A0 3F", "605: 23 00 21 00 A3 E0 27 6B",
        "605: 23 31 21 02 64 00 00 00",
    };
    EXPECT_EQ(r.sent_since(from, true), expected);
    EXPECT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 2000000" && text(r.w("current")) == " 500"; }));
    EXPECT_EQ(text(r.w("hint2-label")), "Сохраните параметры");

    // Stored, then the supply restarted by a connect: the calibration is still there.
    ASSERT_TRUE(r.click(r.w("off")));
    ASSERT_TRUE(r.run_until([&] { return sensitive(r.w("eeprom")); }));
    ASSERT_TRUE(r.guarded(r.w("eeprom")));
    c.connect();
    EXPECT_EQ(osr::as_float(c.od(0x2131, 1)), 1.25f);
    EXPECT_EQ(osr::as_float(c.od(0x2132, 1)), 1.25f);
    EXPECT_EQ(c.od(0x2131, 2), 100u);
    EXPECT_EQ(c.od(0x2132, 2), 100u);
    c.switch_on();
    c.reach(2000000, " 2000000", " 500");
}

// Each case: the supply's measurement errors, the instrument references, and what the
// calibration then does. Nothing may be written that the status does not tell.
TEST(OstrelOps, CalibrationChecksRefuseBeforeWriting) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    c.switch_on();
    c.reach(2000000, " 2000000", " 500");
    struct Case {
        const char* what;
        double i_gain_error, v_gain_error;
        int32_t v_zero_mv;
        int32_t ref_mv, ref_ua;
        const char *current, *voltage;  // the readings to wait for
        const char* status;             // row 1 afterwards ("" none)
        bool current_written, voltage_written;
    };
    const Case cases[] = {
        {"49 µA", -0.902, 0, 0, 2000000, 500, " 49", " 2000000", "Величина тока не достаточна для калибровки", false,
         false},
        {"50 µA", -0.9, 0, 0, 2000000, 500, " 50", " 2000000", "", true, true},
        {"99 999 mV", 0, -0.95, -1, 2000000, 500, " 500", " 99999", "Величина напряжения не достаточна для калибровки",
         true, false},
        {"100 000 mV", 0, -0.95, 0, 2000000, 500, " 500", " 100000", "", true, true},
        {"instrument current 0", 0, 0, 0, 2000000, 0, " 500", " 2000000",
         "Приборный ток равен нулю, калибровка не выполнена", false, false},
        {"instrument voltage 0", 0, 0, 0, 0, 500, " 500", " 2000000",
         "Приборное напряжение равно нулю, калибровка не выполнена", false, false},
        {"negative voltage reading", 0, -2, 0, 2000000, 500, " 500", " -2000000",
         "Недопустимый результат калибровки напряжения, калибровка напряжения не выполнена", true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (uint16_t index : {0x2131, 0x2132}) {
            const float one = 1.0f;
            uint32_t bits;
            memcpy(&bits, &one, 4);
            sim_od_set_uint(c.d->od, index, 1, bits);
            sim_od_set_uint(c.d->od, index, 2, 0);
        }
        c.psu()->opt.i_gain_error = k.i_gain_error;
        c.psu()->opt.v_gain_error = k.v_gain_error;
        c.psu()->opt.v_zero_mv = k.v_zero_mv;
        ASSERT_TRUE(
            r.run_until([&] { return text(r.w("current")) == k.current && text(r.w("voltage")) == k.voltage; }, 800))
            << text(r.w("current")) << " / " << text(r.w("voltage"));
        c.references(k.ref_mv, k.ref_ua);
        ASSERT_TRUE(r.click(r.w("error-reset")));
        const size_t from = r.sent_count();
        ASSERT_TRUE(r.guarded(r.w("calibrate")));
        const auto sent = r.sent_since(from, true);
        EXPECT_EQ(sent_write_to(sent, "32 21"), k.current_written);
        EXPECT_EQ(sent_write_to(sent, "31 21"), k.voltage_written);
        const bool done = k.current_written && k.voltage_written;
        EXPECT_EQ(stock(r.w("calibrate-result")), done ? "gtk-apply" : "gtk-cancel");
        r.run_for(4);
        EXPECT_EQ(r.status(osr::ROW_STATUS), k.status);
        if (*k.status) {
            EXPECT_EQ(r.colour(osr::ROW_STATUS), "Orange");
        }
        if (k.ref_ua == 0 || k.ref_mv == 0) {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST(OstrelOps, SwitchingAndSettingTheVoltage) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    const int autosaves = th::host().autosave_requests;
    size_t from = r.sent_count();
    ASSERT_TRUE(r.click(r.w("on")));
    EXPECT_EQ(r.sent_since(from), (std::vector<std::string>{"605: 23 12 64 01 00 00 00 00", "205: 01"}));
    EXPECT_TRUE(r.run_until([&] { return stock(r.w("hv-icon")) == "gtk-no"; }));
    EXPECT_EQ(r.usable(), USABLE_WHILE_ON);

    th::set_spin(r.w("set-voltage-spin"), 150000);
    from = r.sent_count();
    ASSERT_TRUE(r.click(r.w("set-voltage")));
    EXPECT_EQ(r.sent_since(from), std::vector<std::string>{"605: 23 12 64 01 F0 49 02 00"});
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_calibr_set_voltage", "150000"}}));

    // Sent to a supply that is not operational: sent all the same, with a warning.
    r.receive({th::frame(0x705, {0x7F})});
    from = r.sent_count();
    ASSERT_TRUE(r.click(r.w("off")));
    EXPECT_EQ(r.sent_since(from), std::vector<std::string>{"205: 00"});
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == "Неподходящий NMT статус устройства"; }));
    EXPECT_EQ(r.colour(osr::ROW_NODE), "Orange");
    EXPECT_EQ(th::host().autosave_requests, autosaves + 3);
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == OPERATIONAL; }, 300));
    EXPECT_TRUE(r.run_until([&] { return r.usable() == USABLE_WHILE_OFF; }));

    // A supply that refuses the zero setpoint is not switched on.
    auto psu_write = c.d->hooks.on_sdo_write;
    c.d->hooks.on_sdo_write = [psu_write](SimDevice& d, SimOdEntry& e) -> uint32_t {
        return e.index == 0x6412 ? SIM_ABORT_GENERAL : psu_write(d, e);
    };
    from = r.sent_count();
    ASSERT_TRUE(r.click(r.w("on")));
    EXPECT_EQ(r.sent_since(from), std::vector<std::string>{"605: 23 12 64 01 00 00 00 00"});
    EXPECT_TRUE(r.run_until([&] {
        return r.status(osr::ROW_ERROR) ==
               "Индекс объектного словаря 6412h, суб-индекс 01h:   Получен SDO аборт код 08000000h";
    }));
    EXPECT_EQ(c.psu()->hv_state, HV_STATE_OFF);
}

TEST(OstrelOps, ReadAllTakesWhatTheSupplyHoldsAndMarksWhatItCouldNotRead) {
    Connected c;
    ASSERT_TRUE(c.ok());
    osr::OstrelRig& r = c.r;
    sim_od_set_uint(c.d->od, 0x2140, 0, 17);
    sim_od_set_uint(c.d->od, 0x2110, 0, 12);
    auto psu_read = c.d->hooks.on_sdo_read;
    c.d->hooks.on_sdo_read = [psu_read](SimDevice& d, SimOdEntry& e) -> uint32_t {
        if (e.index == 0x2150) return SIM_ABORT_NO_OBJECT;
        return psu_read ? psu_read(d, e) : 0;
    };
    th::set_spin(r.w("pwm-spin"), 999);
    ASSERT_TRUE(r.click(r.w("read-all")));
    EXPECT_EQ(osr::spin_value(r.w("filter-spin")), 17);
    EXPECT_EQ(osr::spin_value(r.w("node-id-spin")), 12);
    EXPECT_EQ(stock(r.w("filter-value")), "gtk-redo");
    EXPECT_EQ(stock(r.w("node-id-value")), "gtk-redo");
    EXPECT_EQ(stock(r.w("pwm-value")), "gtk-dialog-warning");
    EXPECT_EQ(osr::spin_value(r.w("pwm-spin")), 510);
    EXPECT_EQ(text(r.w("voltage")), " 0");
    EXPECT_TRUE(r.run_until([&] {
        return r.status(osr::ROW_ERROR) ==
               "Индекс объектного словаря 2150h, суб-индекс 00h:   Получен SDO аборт код 06020000h";
    }));
    th::set_spin(r.w("filter-spin"), 18);
    EXPECT_EQ(stock(r.w("filter-value")), "gtk-cdrom");
    EXPECT_EQ(r.usable(), USABLE_WHILE_OFF);
}

// Readings the supply could not give are no readings: the fields keep " Нет данных" instead
// of a 0 it never sent, and with its output unmeasured the supply is not yet taken as off.
TEST(OstrelOps, ReadingsNotReadAtTheConnectShowNoData) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    SimDevice* d = r.add_supply(NODE_UNDER_TEST);
    ASSERT_NE(d, nullptr);
    // The readings can not be read, and the supply is never told to send them by PDO.
    auto psu_read = d->hooks.on_sdo_read;
    d->hooks.on_sdo_read = [psu_read](SimDevice& dev, SimOdEntry& e) -> uint32_t {
        if (e.index == 0x6402) return SIM_ABORT_NO_OBJECT;
        return psu_read ? psu_read(dev, e) : 0;
    };
    auto psu_write = d->hooks.on_sdo_write;
    d->hooks.on_sdo_write = [psu_write](SimDevice& dev, SimOdEntry& e) -> uint32_t {
        return e.index == 0x6423 ? SIM_ABORT_DEVICE_STATE : psu_write(dev, e);
    };
    r.connect(NODE_UNDER_TEST);
    r.run_for(10);
    EXPECT_EQ(text(r.w("voltage")), " Нет данных");
    EXPECT_EQ(text(r.w("current")), " Нет данных");
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-cdrom");
    EXPECT_EQ(osr::tooltip(r.w("hv-icon")), "Напряжение на выходе не измерено");
    EXPECT_EQ(r.usable(), NOT_YET_OFF);

    d->hooks.on_sdo_read = psu_read;
    ASSERT_TRUE(r.click(r.w("read-all")));
    EXPECT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 0" && text(r.w("current")) == " 0"; }));
    EXPECT_EQ(osr::tooltip(r.w("hv-icon")), "");
    EXPECT_EQ(r.usable(), USABLE_WHILE_OFF);
}

}  // namespace
