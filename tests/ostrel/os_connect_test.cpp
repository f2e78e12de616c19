// Ostrel's connect against simulated supplies: reset, boot-up wait, identity, parameters and
// configuration; a foreign device, a silent node, a supply whose first heartbeat follows
// its boot-up at once, and the node-ID and bit-rate changes for the next start.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "hv_common.h"
#include "ostrel_rig.h"
#include "tick_count.h"

namespace {

using osr::sensitive;
using osr::stock;
using osr::text;

// Drives Ostrel's connect against simulated supplies and checks the exact frames sent, the status
// rows and their colours, and which buttons are usable afterwards. Each test builds its own
// OstrelRig, adds a supply at a node and calls connect with a node number. Taking sent_count first
// lets sent_since return only the frames of the step under test. The two lists name the buttons
// usable after a normal connect and after a node-ID or bit-rate change that waits for the next
// start.
const char* const OPERATIONAL = "NMT статус CANopen узла:   Операционный (Operational)";

const std::vector<std::string> ALL_WHILE_OFF = {"connect", "read all", "node-ID", "bit rate", "filter",
                                                "PWM",     "zero",     "EEPROM",  "on",       "off"};
const std::vector<std::string> RESTART_PENDING_OFF = {"connect", "read all", "node-ID", "bit rate", "off"};

TEST(OstrelConnect, ResetsIdentifiesReadsAndConfiguresTheSupply) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    r.add_supply(5);
    const size_t from = r.sent_count();
    r.connect(5);
    // In CANopen terms the sequence is an NMT reset of node 5, then SDO upload requests on 605
    // (600 plus the node) for 1000h, the four identity entries of 1018h and the further objects
    // listed. After that come a download setting the heartbeat time 1017h to 03E8h (1000 ms), one
    // more download, and an NMT start of node 5.
    const std::vector<std::string> expected = {
        "000: 81 05",
        "605: 40 00 10 00 00 00 00 00",
        "605: 40 18 10 01 00 00 00 00",
        "605: 40 18 10 02 00 00 00 00",
        "605: 40 18 10 03 00 00 00 00",
        "605: 40 18 10 04 00 00 00 00",
        "605: 40 10 21 00 00 00 00 00",
        "605: 40 11 21 00 00 00 00 00",
        "605: 40 40 21 00 00 00 00 00",
        "605: 40 50 21 00 00 00 00 00",
        "605: 40 01 20 00 00 00 00 00",
        "605: 40 02 64 01 00 00 00 00",
        "605: 40 02 64 02 00 00 00 00",
        "605: 2B 17 10 00 E8 03 00 00",
        "605: 2F 23 64 00 01 00 00 00",
        "000: 01 05",
    };
    EXPECT_EQ(r.sent_since(from), expected);
    EXPECT_EQ(r.status(osr::ROW_IDENTITY),
              "CAN узел 5    Тип устройства 000C0191h    Код производителя 000004A5h    Код изделия 00510001h"
              "    Версия 00010003h    Серийный номер 51005");
    // The identity row is gray100 at once, but the node row turns LightGreen only after the
    // heartbeat reports operational, so run_until waits for it.
    EXPECT_EQ(r.colour(osr::ROW_IDENTITY), "gray100");
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == OPERATIONAL; }));
    EXPECT_EQ(r.colour(osr::ROW_NODE), "LightGreen");
    EXPECT_EQ(r.status(osr::ROW_ERROR), "");

    auto v = [&r](const std::string& name) { return r.w(name); };
    // gtk-redo marks a parameter whose spin holds the value last read or written. The spins then
    // hold the supply's node 5, bit rate 500, filter 205 and PWM 510.
    for (GtkWidget* i : {v("node-id-value"), v("bitrate-value"), v("filter-value"), v("pwm-value")})
        EXPECT_EQ(stock(i), "gtk-redo");
    EXPECT_EQ(osr::spin_value(v("node-id-spin")), 5);
    EXPECT_EQ(th::combo_text(v("bitrate-list")), "500");
    EXPECT_EQ(osr::spin_value(v("filter-spin")), 205);
    EXPECT_EQ(osr::spin_value(v("pwm-spin")), 510);
    EXPECT_EQ(stock(v("hv-icon")), "gtk-cdrom");
    EXPECT_EQ(text(v("voltage")), " 0");
    EXPECT_EQ(text(v("current")), " 0");
    EXPECT_EQ(r.usable(), ALL_WHILE_OFF);
    for (GtkWidget* w : {v("node-id-spin"), v("bitrate-list"), v("filter-spin"), v("pwm-spin"), v("set-voltage-spin"),
                         v("ref-voltage-spin"), v("ref-current-spin"), v("voltage"), v("current")})
        EXPECT_TRUE(sensitive(w));
    // Connect must leave load/release enabled and must match every disable call with an enable
    // call.
    EXPECT_FALSE(th::host().load_release_disabled);
    EXPECT_EQ(th::host().disable_calls, th::host().enable_calls);

    // Supervised: a supply that falls silent is shown lost after 1.21 s without heartbeat.
    r.device(5)->faults.silent = true;
    // 600 is the limit passed to run_until. Once the heartbeat stops, the node row returns to the
    // undefined text in LightBlue.
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == "NMT статус CANopen узла:   Не определен"; }, 600));
    EXPECT_EQ(r.colour(osr::ROW_NODE), "LightBlue");
}

TEST(OstrelConnect, ForeignDeviceIsShownButNotUsed) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    SimPsuOptions opt = sim_psu_options(6);
    // Only the vendor ID differs, by one. That is enough for the supply to be named in the
    // identity row but refused for use, leaving only connect usable.
    opt.identity.vendor_id = HV_VENDOR_ID + 1;
    r.add_supply(6, &opt);
    r.connect(6);
    EXPECT_EQ(r.status(osr::ROW_IDENTITY),
              "CAN узел 6    Тип устройства 000C0191h    Код производителя 000004A6h    Код изделия 00510001h"
              "    Версия 00010003h    Серийный номер 51006");
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == "Неподходящее CANopen устройство"; }));
    EXPECT_EQ(r.colour(osr::ROW_NODE), "Orange");
    EXPECT_EQ(r.usable(), std::vector<std::string>{"connect"});
    EXPECT_FALSE(sensitive(r.w("filter-spin")));
    EXPECT_EQ(text(r.w("voltage")), " Нет данных");
}

// The wait for a boot-up cannot be stopped: 300 waits of 11 ticks, about 33 s.
TEST(OstrelConnect, SilentNodeEndsWithTheNodeNumberTextAndLeavesThePageUsable) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    r.add_supply(5);
    const size_t from = r.sent_count();
    const long t0 = th::ticks();
    // Node 20 has no supply, and 14 hex in the single reset frame is 20. The call returns only
    // after the full boot-up wait, within 2 ticks of 3300.
    r.connect(20);
    EXPECT_GE(th::ticks() - t0, 300 * 11);
    EXPECT_LE(th::ticks() - t0, 300 * 11 + 2);
    EXPECT_EQ(r.sent_since(from), std::vector<std::string>{"000: 81 14"});
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == "Неподходящий номер CAN узла"; }));
    EXPECT_EQ(r.colour(osr::ROW_NODE), "Orange");
    EXPECT_EQ(r.status(osr::ROW_IDENTITY), "");
    EXPECT_EQ(r.usable(), std::vector<std::string>{"connect"});
    // Error reset stays usable after the failed connect, and a later connect to the real node
    // gives the full button set.
    EXPECT_TRUE(sensitive(r.w("error-reset")));
    EXPECT_FALSE(th::host().load_release_disabled);
    r.connect(5);
    EXPECT_EQ(r.usable(), ALL_WHILE_OFF);
}

// A supply that sends its first heartbeat right after its boot-up is found all the same,
// also when it comes back under the node-ID it was just given.
TEST(OstrelConnect, NodeIdChangeIsFollowedToTheNewIdOnTheNextConnect) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    SimDevice* d = r.add_supply(5);
    d->boot_heartbeat_ms = 20;
    r.connect(5);
    ASSERT_EQ(r.usable(), ALL_WHILE_OFF);

    // Moving the spin to 9 turns its value icon to gtk-cdrom until the new ID is written.
    th::set_spin(r.w("node-id-spin"), 9);
    EXPECT_EQ(stock(r.w("node-id-value")), "gtk-cdrom");
    const size_t from = r.sent_count();
    // guarded clicks the button and answers the EEPROM dialog, whose text and No/Yes buttons are
    // checked next. The three frames write 2110h with 9, between two four-byte writes to 2100h and
    // to 1010h sub 5.
    ASSERT_TRUE(r.guarded(r.w("node-id")));
    EXPECT_EQ(th::dialogs_seen().back().text, "Сохранить параметр(ы) в EEPROM");
    EXPECT_EQ(th::dialogs_seen().back().buttons, (std::vector<std::string>{"Нет", "Да"}));
    EXPECT_EQ(r.sent_since(from),
              (std::vector<std::string>{"605: 23 00 21 00 73 61 76 65", "605: 2F 10 21 00 09 00 00 00",
                                        "605: 23 10 10 05 73 61 76 65"}));
    EXPECT_EQ(stock(r.w("node-id-result")), "gtk-apply");
    EXPECT_EQ(stock(r.w("node-id-value")), "gtk-redo");
    EXPECT_EQ(stock(r.w("hint1-image")), "gtk-refresh");
    EXPECT_EQ(text(r.w("hint1-label")), "Переинициализируйте источник");
    // Until the next start only the five buttons of RESTART_PENDING_OFF are usable: filter, PWM,
    // zero, EEPROM and on drop out.
    EXPECT_EQ(r.usable(), RESTART_PENDING_OFF);

    // The connect spin still names 5: the reset goes to 5, the supply boots as 9.
    r.connect(5);
    // After the connect the spin shows 9, the identity row names node 9, and the last frame sent
    // is the NMT start for node 09.
    EXPECT_EQ(osr::spin_value(r.w("connect-spin")), 9);
    EXPECT_EQ(r.status(osr::ROW_IDENTITY).rfind("CAN узел 9 ", 0), 0u) << r.status(osr::ROW_IDENTITY);
    EXPECT_EQ(r.usable(), ALL_WHILE_OFF);
    EXPECT_EQ(text(r.w("hint1-label")), "");
    EXPECT_TRUE(r.run_until([&] { return r.status(osr::ROW_NODE) == OPERATIONAL; }));
    EXPECT_EQ(th::host().sent.back().id, 0x000u);
    EXPECT_EQ(th::frame_text(th::host().sent.back()), "000: 01 09");
}

TEST(OstrelConnect, FirstHeartbeatRightAfterTheBootUpDoesNotHideIt) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    // boot_heartbeat_ms = 20 makes the heartbeat follow the boot-up closely. Each of three
    // connects in a row must still end with the full button set.
    r.add_supply(5)->boot_heartbeat_ms = 20;
    for (int i = 0; i < 3; ++i) {
        r.connect(5);
        EXPECT_EQ(r.usable(), ALL_WHILE_OFF) << i;
    }
}

TEST(OstrelConnect, BitRateListWritesTheCodeOfItsEntry) {
    osr::OstrelRig r;
    ASSERT_TRUE(r.ok());
    SimDevice* d = r.add_supply(5);
    r.connect(5);
    // Each pair is a list entry and its code. The code must appear as the data byte of the 2111h
    // write and be found in the device's object dictionary afterwards.
    const std::pair<const char*, uint8_t> cases[] = {{"50", 6}, {"10", 8}, {"1000", 0}, {"125", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(th::select_combo(r.w("bitrate-list"), c.first));
        EXPECT_EQ(stock(r.w("bitrate-value")), "gtk-cdrom");
        const size_t from = r.sent_count();
        ASSERT_TRUE(r.guarded(r.w("bitrate")));
        char code[40];
        snprintf(code, sizeof code, "605: 2F 11 21 00 %02X 00 00 00", c.second);
        EXPECT_EQ(r.sent_since(from),
                  (std::vector<std::string>{"605: 23 00 21 00 73 61 76 65", code, "605: 23 10 10 06 73 61 76 65"}));
        EXPECT_EQ(osr::od_value(*d, 0x2111, 0), c.second);
        EXPECT_EQ(stock(r.w("bitrate-result")), "gtk-apply");
        EXPECT_EQ(stock(r.w("bitrate-value")), "gtk-redo");
    }
    EXPECT_EQ(r.usable(), RESTART_PENDING_OFF);

    // "No" writes nothing.
    const size_t from = r.sent_count();
    // Answering No sends nothing and puts the result icon back to gtk-cdrom.
    ASSERT_TRUE(r.guarded(r.w("bitrate"), GTK_RESPONSE_NO));
    EXPECT_EQ(r.sent_since(from), std::vector<std::string>{});
    EXPECT_EQ(stock(r.w("bitrate-result")), "gtk-cdrom");

    // A stored code the list does not hold leaves the list without a selection.
    sim_od_set_uint(d->od, 0x2111, 0, 5);
    ASSERT_TRUE(r.click(r.w("read-all")));
    // -1 is GTK's value for a combo with no active entry. The value icon still reads gtk-redo.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(r.w("bitrate-list"))), -1);
    EXPECT_EQ(stock(r.w("bitrate-value")), "gtk-redo");
}

}  // namespace
