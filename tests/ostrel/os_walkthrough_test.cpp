// The README's Ostrel walk-through, step by step, on the default simulated network's
// supplies (nodes 125 to 127; the HV DAC on node 1 and its ADC PDOs leave node 40 free).
#include <string>
#include <gtest/gtest.h>
#include "ostrel_rig.h"
#include "tick_count.h"

namespace {

using osr::sensitive;
using osr::stock;
using osr::text;

TEST(OstrelWalkThrough, ConnectZeroSwitchOnSetCalibrateStoreAndKeep) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    std::string err;
    ASSERT_EQ(sim_bus_add_devices(r.bus, "hvdac:1,psu:125,psu:126,psu:127", err), 0) << err;
    r.run_for(2);
    SimDevice& psu = *r.device(127);

    // 1. Connect to 127.
    EXPECT_EQ(osr::spin_value(r.w("connect-spin")), 127);
    ASSERT_TRUE(r.click(r.w("connect")));
    EXPECT_EQ(r.status(osr::ROW_IDENTITY),
              "CAN узел 127    Тип устройства 000C0191h    Код производителя 000004A5h    Код изделия 00510001h"
              "    Версия 00010003h    Серийный номер 51127");
    EXPECT_TRUE(r.run_until(
        [&] { return r.status(osr::ROW_NODE) == "NMT статус CANopen узла:   Операционный (Operational)"; }));
    EXPECT_EQ(th::combo_text(r.w("bitrate-list")), "500");
    EXPECT_EQ(osr::spin_value(r.w("filter-spin")), 205);
    EXPECT_EQ(osr::spin_value(r.w("pwm-spin")), 510);
    EXPECT_EQ(stock(r.w("filter-value")), "gtk-redo");
    EXPECT_EQ(text(r.w("voltage")), " 0");
    EXPECT_FALSE(sensitive(r.w("set-voltage")));
    EXPECT_FALSE(sensitive(r.w("calibrate")));

    // 2. Read all; 3. zero offset.
    ASSERT_TRUE(r.click(r.w("read-all")));
    const long before_zero = th::ticks();
    ASSERT_TRUE(r.guarded(r.w("zero")));
    EXPECT_GE(th::ticks() - before_zero, 161);
    EXPECT_EQ(stock(r.w("zero-result")), "gtk-apply");
    EXPECT_EQ(text(r.w("hint2-label")), "Сохраните параметры");
    EXPECT_EQ(osr::od_value(psu, 0x2131, 2), 0u);

    // 4. Switch on; 5. 1 000 000 mV at 100 V/s.
    ASSERT_TRUE(r.click(r.w("on")));
    ASSERT_TRUE(r.run_until([&] { return sensitive(r.w("calibrate")); }));
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-no");
    EXPECT_FALSE(sensitive(r.w("zero")));
    th::set_spin(r.w("set-voltage-spin"), 1000000);
    ASSERT_TRUE(r.click(r.w("set-voltage")));
    ASSERT_TRUE(
        r.run_until([&] { return text(r.w("voltage")) == " 1000000" && text(r.w("current")) == " 250"; }, 3000));

    // 6. Calibrate against 1 010 000 mV and 250 µA.
    th::set_spin(r.w("ref-voltage-spin"), 1010000);
    th::set_spin(r.w("ref-current-spin"), 250);
    ASSERT_TRUE(r.guarded(r.w("calibrate")));
    EXPECT_EQ(stock(r.w("calibrate-result")), "gtk-apply");
    EXPECT_EQ(osr::as_float(osr::od_value(psu, 0x2131, 1)), 1.01f);
    EXPECT_EQ(osr::as_float(osr::od_value(psu, 0x2132, 1)), 1.0f);
    EXPECT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 1010000"; }));

    // 7. Off, then the store once the output has ramped down below 200 V (8 s at 100 V/s);
    // until then the high-voltage icon keeps its "no" sign.
    ASSERT_TRUE(r.click(r.w("off")));
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-no");
    EXPECT_FALSE(sensitive(r.w("eeprom")));
    ASSERT_TRUE(r.run_until([&] { return sensitive(r.w("eeprom")); }, 2000));
    EXPECT_LE(sim_psu(psu)->output_uv, 200000000);
    EXPECT_EQ(stock(r.w("hv-icon")), "gtk-cdrom");
    ASSERT_TRUE(r.guarded(r.w("eeprom")));
    EXPECT_EQ(text(r.w("hint1-label")), "Переинициализируйте источник");
    for (GtkWidget* w : {r.w("node-id"), r.w("bitrate"), r.w("read-all"), r.w("off"), r.w("connect")})
        EXPECT_TRUE(sensitive(w));
    for (GtkWidget* w : {r.w("on"), r.w("filter"), r.w("pwm"), r.w("zero"), r.w("eeprom")}) EXPECT_FALSE(sensitive(w));

    // 8. Reconnect: the calibration is kept.
    ASSERT_TRUE(r.click(r.w("connect")));
    ASSERT_TRUE(r.click(r.w("on")));
    ASSERT_TRUE(r.run_until([&] { return sensitive(r.w("set-voltage")); }));
    ASSERT_TRUE(r.click(r.w("set-voltage")));
    EXPECT_TRUE(r.run_until([&] { return text(r.w("voltage")) == " 1010000"; }, 3000));

    // A new node-ID, followed at the next connect (again once the output is below 200 V).
    ASSERT_TRUE(r.click(r.w("off")));
    ASSERT_TRUE(r.run_until([&] { return sensitive(r.w("node-id")); }, 2000));
    th::set_spin(r.w("node-id-spin"), 40);
    ASSERT_TRUE(r.guarded(r.w("node-id")));
    ASSERT_TRUE(r.click(r.w("connect")));
    EXPECT_EQ(osr::spin_value(r.w("connect-spin")), 40);
    EXPECT_EQ(r.status(osr::ROW_IDENTITY).rfind("CAN узел 40 ", 0), 0u);
}

}  // namespace
