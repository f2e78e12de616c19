// Mirsk against a simulated crate: search in both modes, readings and emergencies in the
// rows, heartbeat supervision, setpoints, high voltage, ramp rate and the NMT panel.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "mirsk_rig.h"
#include "sim_hv_supply.h"

namespace {

using mkr::sensitive;
using mkr::stock;
using mkr::text;
using Frames = std::vector<std::string>;

constexpr int SDO_WAIT = 300;  // bus steps of 5 ms that cover one SDO timeout and more

// The whole text is compared, so the leading spaces of values such as "  3" must match too.
bool shows(GtkWidget* w, const std::string& t) { return text(w) == t; }

// The frames that are no SDO requests.
Frames without_sdo(const Frames& frames) {
    Frames out;
    // The first three characters are parsed as the hex COB-ID; masking with 0x780 keeps the
    // function code: 0x603 & 0x780 is 0x600 and the frame is dropped, while 0x203 gives 0x200 and
    // stays. Every ID from 0x600 to 0x67F counts as an SDO request.
    for (const std::string& f : frames)
        if ((std::stoul(f.substr(0, 3), nullptr, 16) & 0x780) != 0x600) out.push_back(f);
    return out;
}

// Frames sent from `from` on whose text starts with `prefix`.
Frames sent_with(const mkr::MirskRig& r, size_t from, const std::string& prefix) {
    Frames out;
    // A prefix such as "603: 2" takes every frame to 0x603 whose command byte begins with the
    // digit 2, which covers the downloads 2B, 2F and 23 checked below.
    for (const std::string& f : r.sent_since(from))
        if (f.compare(0, prefix.size(), prefix) == 0) out.push_back(f);
    return out;
}

// The SDO upload requests sent from `from` on, as "603: 40 02 64 01" (COB-ID, command,
// index, sub-index).
Frames upload_requests(const mkr::MirskRig& r, size_t from) {
    Frames out;
    // Character 5 is the first digit of the command byte after "603: ", and 40 is the SDO upload
    // request; the first 16 characters end with the sub-index, which cuts the zero padding.
    for (const std::string& f : r.sent_since(from, true))
        if (f.compare(5, 2, "40") == 0) out.push_back(f.substr(0, 16));
    return out;
}

// A rig with supplies at `nodes`, searched over first..last in find mode.
struct Crate : mkr::MirskRig {
    // The search runs in the constructor, so the rows are filled before the test body starts; each
    // test still checks ok().
    Crate(std::initializer_list<uint8_t> nodes, int first, int last) {
        for (uint8_t n : nodes) add("psu", n);
        search(first, last);
    }
    // Gives nullptr when no device sits at that node.
    SimPsu* psu(uint8_t node) { return device(node) ? sim_psu(*device(node)) : nullptr; }
    // Waits until the first heartbeats after the NMT start have been shown.
    bool operational(int row) {
        return run_until([&] { return shows(this->row(row)("nmt"), "Операционный"); });
    }
};

// In find mode each node of 2..7 first gets NMT 80 (enter pre-operational). Only those shown to be
// supplies by reading 1000h and 1018h sub-indices 1 and 2 then get the writes of 1017h (1000,
// two-byte download) and 6423h (1, one-byte download), the reads of 6402h sub 1 to 3, 6412h sub 1
// and 2001h, and the start 01. Node 4 answers its identity reads and is left alone.
TEST(MirskSearch, FindModeFillsRowsInNodeOrderSkippingGapsAndForeignDevices) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.add("psu", 3);
    r.add("generic", 4);  // a CANopen device of another maker
    r.add("psu", 6);
    r.search(2, 7);

    const mkr::Row a = r.row(0), b = r.row(1);
    EXPECT_EQ(text(a("node")), "  3");
    EXPECT_EQ(text(b("node")), "  6");
    for (const mkr::Row& row : {a, b}) {
        EXPECT_EQ(stock(row("error-icon")), "gtk-yes");
        EXPECT_EQ(text(row("error")), "");
        EXPECT_TRUE(sensitive(row("on")));
        EXPECT_TRUE(sensitive(row("issue")));
        EXPECT_TRUE(sensitive(row("setpoint")));
    }
    // Rows 2 to 17 are the rest of the 18-row table: unused rows stay blank with gtk-cdrom and an
    // insensitive on button.
    for (int i = 2; i < 18; ++i) {
        EXPECT_EQ(text(r.row(i)("node")), "") << i;
        EXPECT_EQ(text(r.row(i)("error")), "") << i;
        EXPECT_EQ(stock(r.row(i)("error-icon")), "gtk-cdrom") << i;
        EXPECT_FALSE(sensitive(r.row(i)("on"))) << i;
    }
    // Every candidate is asked for its identity; only the supplies are configured and
    // started, the foreign device gets nothing written.
    EXPECT_EQ(sent_with(r, 0, "000:"), (Frames{"000: 80 02", "000: 80 03", "000: 80 04", "000: 80 05", "000: 80 06",
                                               "000: 80 07", "000: 01 03", "000: 01 06"}));
    EXPECT_EQ(sent_with(r, 0, "604: 40"),
              (Frames{"604: 40 00 10 00 00 00 00 00", "604: 40 18 10 01 00 00 00 00", "604: 40 18 10 02 00 00 00 00"}));
    EXPECT_TRUE(sent_with(r, 0, "604: 2").empty());
    EXPECT_EQ(sent_with(r, 0, "603: 2"), (Frames{"603: 2B 17 10 00 E8 03 00 00", "603: 2F 23 64 00 01 00 00 00"}));
    EXPECT_EQ(sent_with(r, 0, "603: 40"),
              (Frames{"603: 40 00 10 00 00 00 00 00", "603: 40 18 10 01 00 00 00 00", "603: 40 18 10 02 00 00 00 00",
                      "603: 40 02 64 01 00 00 00 00", "603: 40 02 64 02 00 00 00 00", "603: 40 02 64 03 00 00 00 00",
                      "603: 40 12 64 01 00 00 00 00", "603: 40 01 20 00 00 00 00 00"}));
    for (const char* name : {"read-all", "setpoint-mode", "all-on", "all-off", "search"})
        EXPECT_TRUE(sensitive(r.tool(name))) << name;
    // Node 1 (the selector) is in no row: the NMT panel stays off.
    EXPECT_FALSE(sensitive(r.tool("nmt-combo")));
    EXPECT_FALSE(sensitive(r.tool("ramp-button")));
    // Heartbeats come only after the start, so the operational texts are waited for rather than
    // read at once.
    EXPECT_TRUE(r.run_until([&] { return shows(a("nmt"), "Операционный") && shows(b("nmt"), "Операционный"); }));
    EXPECT_EQ(stock(a("nmt-icon")), "gtk-yes");
    EXPECT_EQ(text(a("voltage")), "  0");
    EXPECT_EQ(text(a("temperature")), "  25");
    EXPECT_EQ(stock(a("state-icon")), "gtk-cdrom");
    // One autosave request for the whole search.
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(MirskSearch, RowOfARejectedLastCandidateIsLeftEmpty) {
    // The only candidate is a CANopen device of another maker: its rejection is pending in
    // row 0 when the search empties that row, and must not show up there afterwards.
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.add("generic", 4);
    r.search(4, 4);
    // Ten more bus steps give the late rejection time to arrive and be dropped.
    r.run_for(10);
    const mkr::Row row = r.row(0);
    EXPECT_EQ(text(row("node")), "");
    EXPECT_EQ(text(row("error")), "");
    EXPECT_EQ(stock(row("error-icon")), "gtk-cdrom");
    EXPECT_EQ(text(row("nmt")), "Не определен");
    EXPECT_EQ(stock(row("nmt-icon")), "gtk-cdrom");
}

// Initialise mode sends reset node (81) to each node and waits for its boot-up before probing it;
// the starts (01) come only after all nodes, and afterwards the search button is back to its find
// text and icon.
TEST(MirskSearch, InitialiseModeResetsEachNodeAndFallsBackToFind) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.add("psu", 3);
    r.add("psu", 4);
    th::click(r.tool("init-mode"));
    r.search(3, 4);
    EXPECT_EQ(sent_with(r, 0, "000:"), (Frames{"000: 81 03", "000: 81 04", "000: 01 03", "000: 01 04"}));
    EXPECT_EQ(text(r.row(0)("node")), "  3");
    EXPECT_EQ(text(r.row(1)("node")), "  4");
    EXPECT_EQ(stock(r.row(1)("error-icon")), "gtk-yes");
    EXPECT_EQ(text(r.tool("search")), "            Найти            ");
    EXPECT_EQ(stock(r.tool("search-icon")), "gtk-find");
}

TEST(MirskSearch, InitialiseFindsASupplyWhoseFirstHeartbeatFollowsItsBootUpAtOnce) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    // The first heartbeat (pre-operational) replaces the boot-up state 20 ms after it,
    // long before the end of one 110 ms wait.
    r.add("psu", 3)->boot_heartbeat_ms = 20;
    th::click(r.tool("init-mode"));
    r.search(3, 3);
    EXPECT_EQ(text(r.row(0)("node")), "  3");
    EXPECT_EQ(stock(r.row(0)("error-icon")), "gtk-yes");
    EXPECT_EQ(sent_with(r, 0, "000:"), (Frames{"000: 81 03", "000: 01 03"}));
}

// Nodes 1 to 19 exist and the range reaches 20, but once 18 rows are full the search stops: node
// 19 (0x13) gets neither an SDO request on 0x613 nor its probe, and node 20 (0x14) is never
// reached.
TEST(MirskSearch, TableStopsAtEighteenSupplies) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    for (uint8_t n = 1; n <= 19; ++n) r.add("psu", n);
    r.search(1, 20);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(text(r.row(i)("node")), "  " + std::to_string(i + 1));
    for (const std::string& f : r.sent_since(0)) {
        EXPECT_NE(f.substr(0, 4), "613:") << "node 19 is never probed";
        EXPECT_NE(f, "000: 80 13");
        EXPECT_NE(f, "000: 80 14");
    }
}

// Clicks "Остановить" once the plug-in has sent `frame`.
void stop_after(mkr::MirskRig& r, const std::string& frame) {
    // The hook takes over the host's send: each frame still goes to the simulated bus first, and
    // the click is queued as an idle source so that it runs from the main loop after the send has
    // returned. r is captured by reference and must outlive the hook; frame is held by value.
    th::host().on_send = [&r, frame](const CanMsg& m) {
        sim_bus_send(r.bus, m);
        if (th::frame_text(m) == frame)
            g_idle_add(
                [](gpointer w) {
                    th::click(static_cast<GtkWidget*>(w));
                    return G_SOURCE_REMOVE;
                },
                r.tool("stop"));
    };
}

// Node 3 never boots, so the init search sits in the wait for its boot-up, and the stop ends it
// there: node 4 gets no reset, no node gets any SDO, the table stays empty and read-all is
// insensitive while search can be used again.
TEST(MirskSearch, StopEndsABootUpWaitAndTheSearch) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.add("psu", 3)->faults.never_boot = true;
    r.add("psu", 4);
    th::click(r.tool("init-mode"));
    stop_after(r, "000: 81 03");
    r.search(3, 4);
    EXPECT_EQ(sent_with(r, 0, "000:"), (Frames{"000: 81 03"}));
    EXPECT_EQ(sent_with(r, 0, "603:"), Frames{});
    EXPECT_EQ(text(r.row(0)("node")), "");
    EXPECT_EQ(text(r.tool("search")), "            Найти            ");
    EXPECT_TRUE(sensitive(r.tool("search")));
    EXPECT_FALSE(sensitive(r.tool("read-all")));
}

// In find mode the stop takes effect only once node 3 has been handled: node 3 fills row 0 and
// node 4 never gets its probe.
TEST(MirskSearch, StopInFindModeEndsAfterTheCurrentNode) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.add("psu", 3);
    r.add("psu", 4);
    stop_after(r, "000: 80 03");
    r.search(3, 4);
    EXPECT_EQ(sent_with(r, 0, "000: 80"), (Frames{"000: 80 03"}));
    EXPECT_EQ(text(r.row(0)("node")), "  3");
    EXPECT_EQ(text(r.row(1)("node")), "");
}

// TPDO2 (0x283) holds the voltage in mV in its first four bytes, little-endian, and the current in
// µA in the next four: 0x05DC is 1500 mV, shown as 2 V after rounding half up. TPDO3 (0x383) holds
// the temperature; at 2 V the high-voltage icon stays gtk-cdrom.
TEST(MirskRows, PdosFillTheRowAndShortPdosAreReported) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0));
    const mkr::Row row = c.row(0);
    const size_t sent = c.sent_count();
    c.receive({th::frame(0x283, {0xDC, 0x05, 0, 0, 0xFA, 0, 0, 0}),  // 1500 mV, 250 uA
               th::frame(0x383, {31, 0, 0, 0})});
    ASSERT_TRUE(c.run_until([&] { return shows(row("voltage"), "  2"); }));
    EXPECT_EQ(text(row("current")), "  250");
    EXPECT_EQ(text(row("temperature")), "  31");
    EXPECT_EQ(stock(row("hv-icon")), "gtk-cdrom");

    struct Short {
        uint32_t id;
        std::vector<uint8_t> data;
    };
    // TPDO1 arrives empty, TPDO2 with 7 bytes and TPDO3 with 3. Error-reset clears the row before
    // each, so each frame must raise the length error on its own, and the earlier readings must
    // stay.
    const Short shorts[] = {{0x183, {}}, {0x283, {1, 2, 3, 4, 5, 6, 7}}, {0x383, {1, 2, 3}}};
    for (const Short& s : shorts) {
        th::click(c.tool("error-reset"));
        ASSERT_EQ(text(row("error")), "");
        c.receive({th::frame(s.id, s.data)});
        ASSERT_TRUE(c.run_until([&] { return shows(row("error"), "Неверная длина принятого PDO"); })) << s.id;
        EXPECT_EQ(stock(row("error-icon")), "gtk-dialog-warning");
        EXPECT_EQ(text(row("voltage")), "  2");
        EXPECT_EQ(text(row("temperature")), "  31");
    }
    // Frames of nodes no row holds change nothing.
    c.receive({th::frame(0x285, {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0}), th::frame(0x085, {0x81, 0x23, 3})});
    // The frames are a TPDO2 and an emergency of node 5; only SDO requests are left out of the
    // check, so no frame of any other kind may follow them.
    c.run_for(4);
    EXPECT_EQ(text(row("voltage")), "  2");
    EXPECT_EQ(without_sdo(c.sent_since(sent)), Frames{});
}

// The supply itself sends TPDO2 with 7 bytes (index 1 is the second TPDO), so the row found by the
// search shows the length error while still holding node 3.
TEST(MirskRows, SupplySendingShortTpdo2IsReported) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    SimPsuOptions opt = sim_psu_options(3);
    opt.tpdo_len[1] = 7;
    SimDevice dev;
    std::string err;
    ASSERT_EQ(sim_psu_make(3, opt, dev, err), 0) << err;
    // This overload takes a ready-made SimDevice.
    ASSERT_NE(r.add(std::move(dev)), nullptr);
    r.search(3, 3);
    EXPECT_TRUE(r.run_until([&] { return shows(r.row(0)("error"), "Неверная длина принятого PDO"); }));
    EXPECT_EQ(text(r.row(0)("node")), "  3");
}

// The emergency on 0x083 carries its code little-endian in bytes 0 and 1 and the error register in
// byte 2; frames of three or two bytes are still shown, a missing register as 00h. Of these cases
// only the reset code 0000h gives gtk-yes; error-reset clears the text and sets gtk-yes.
TEST(MirskRows, EmergencyLinesAndIcons) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    const mkr::Row row = c.row(0);
    struct Case {
        std::vector<uint8_t> data;
        const char* line;
        const char* icon;
    };
    const Case cases[] = {
        {{0x81, 0x23, 0x03, 0, 0, 0, 0, 0},
         "Принято срочное сообщение 2381h;    Превышен максимальный ток нагрузки;    Регистр ошибок 03h",
         "gtk-dialog-warning"},
        {{0x00, 0x00, 0x00, 0, 0, 0, 0, 0},
         "Принято срочное сообщение 0000h;    Сброс ошибки;    Регистр ошибок 00h",
         "gtk-yes"},
        {{0x80, 0x00, 0x01},
         "Принято срочное сообщение 0080h;    Запрещена автоматическая передача данных измерений;    Регистр ошибок "
         "01h",
         "gtk-dialog-warning"},
        {{0x34, 0x12}, "Принято срочное сообщение 1234h;    ???;    Регистр ошибок 00h", "gtk-dialog-warning"},
    };
    for (const Case& k : cases) {
        c.receive({th::frame(0x083, k.data)});
        ASSERT_TRUE(c.run_until([&] { return shows(row("error"), k.line); })) << k.line;
        EXPECT_EQ(stock(row("error-icon")), k.icon);
    }
    th::click(c.tool("error-reset"));
    EXPECT_EQ(text(row("error")), "");
    EXPECT_EQ(stock(row("error-icon")), "gtk-yes");
}

TEST(MirskRows, OverCurrentTripShowsItsEmergencyAndTheStoppedState) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0));
    c.psu(3)->opt.load_ohm = 100000;  // 1000 uA at 100 V: trips on the way up
    th::set_spin(c.row(0)("setpoint"), 500);
    // The setpoint is sent with the issue button first, as manual mode needs, and the Yes answer
    // is queued before the click on the on button that opens the confirmation.
    th::click(c.row(0)("issue"));
    th::answer_next_dialog(GTK_RESPONSE_YES);
    th::click(c.row(0)("on"));
    // Up to 600 steps are allowed for the rise to reach the trip; the stopped-state icon then
    // follows from the supply's reported state.
    EXPECT_TRUE(c.run_until(
        [&] {
            return shows(
                c.row(0)("error"),
                "Принято срочное сообщение 2381h;    Превышен максимальный ток нагрузки;    Регистр ошибок 03h");
        },
        600));
    EXPECT_TRUE(c.run_until([&] { return stock(c.row(0)("state-icon")) == "gtk-stop"; }));
}

// A silent supply sends no heartbeat, and after the supervision timeout the row shows the
// undefined NMT text with a warning; once it beats again, operational and gtk-yes return. The
// 600-step limit covers the timeout.
TEST(MirskRows, HeartbeatLossShowsUndefinedAndItsReturnTheStateAgain) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0));
    c.device(3)->faults.silent = true;
    EXPECT_TRUE(c.run_until([&] { return shows(c.row(0)("nmt"), "Не определен"); }, 600));
    EXPECT_EQ(stock(c.row(0)("nmt-icon")), "gtk-dialog-warning");
    c.device(3)->faults.silent = false;
    EXPECT_TRUE(c.operational(0));
    EXPECT_EQ(stock(c.row(0)("nmt-icon")), "gtk-yes");
}

// In manual mode a changed spin sends nothing until the issue button; then RPDO2 on 0x303 carries
// the setpoint in mV, little-endian: 100 V is 100000, 0x0186A0.
TEST(MirskSetpoints, ManualSendsOnTheButtonAutomaticAtOnce) {
    Crate c({3, 4}, 3, 4);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0) && c.operational(1));
    size_t from = c.sent_count();
    th::set_spin(c.row(0)("setpoint"), 100);
    c.run_for(6);
    EXPECT_EQ(c.sent_since(from), Frames{});
    th::click(c.row(0)("issue"));
    EXPECT_TRUE(c.run_until([&] { return c.sent_count() > from; }));
    EXPECT_EQ(c.sent_since(from), (Frames{"303: A0 86 01 00"}));

    th::click(c.tool("setpoint-mode"));
    EXPECT_EQ(text(c.tool("setpoint-mode")), "Автоматически");
    EXPECT_FALSE(sensitive(c.row(0)("issue")));
    EXPECT_FALSE(sensitive(c.row(1)("issue")));
    from = c.sent_count();
    // Two rows in one instant: the lower row goes first, one frame per tick.
    th::set_spin(c.row(1)("setpoint"), 2000);
    th::set_spin(c.row(0)("setpoint"), 3000);
    EXPECT_TRUE(c.run_until([&] { return c.sent_count() >= from + 2; }));
    c.run_for(4);
    EXPECT_EQ(c.sent_since(from), (Frames{"303: C0 C6 2D 00", "304: 80 84 1E 00"}));
    // Sub-index 1 of the supply's 6412h holds the written setpoint.
    EXPECT_TRUE(c.run_until([&] { return c.psu(4) && sim_od_get_uint(c.device(4)->od, 0x6412, 1) == 2000000u; }));
    EXPECT_EQ(text(c.row(1)("error")), "");  // operational: no warning

    th::click(c.tool("setpoint-mode"));
    EXPECT_EQ(text(c.tool("setpoint-mode")), "      Вручную      ");
    EXPECT_TRUE(sensitive(c.row(0)("issue")));
    // Three autosave requests: the search's one and one per click of the mode button.
    EXPECT_EQ(th::host().autosave_requests, 3);
}

// Pre-operational is entered through the NMT panel; the setpoint frame (7 V, 7000, 0x1B58) is
// still sent, and the row then shows the warning.
TEST(MirskSetpoints, SetpointToANodeNotOperationalGoesOutWithAWarning) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0));
    c.select_node(3);
    ASSERT_TRUE(sensitive(c.tool("nmt-combo")));
    th::select_combo(c.tool("nmt-combo"), "Pre-Operational");
    ASSERT_TRUE(c.run_until([&] { return shows(c.row(0)("nmt"), "Пред-операционный"); }, 600));
    const size_t from = c.sent_count();
    th::set_spin(c.row(0)("setpoint"), 7);
    th::click(c.row(0)("issue"));
    EXPECT_TRUE(c.run_until([&] { return shows(c.row(0)("error"), "Неподходящий NMT статус устройства"); }));
    EXPECT_EQ(c.sent_since(from), (Frames{"303: 58 1B 00 00"}));
}

// Turning a row on asks first, with No before Yes: answered No, nothing but SDO traffic goes out
// and the state icon stays; answered Yes, RPDO1 on 0x203 carries 01. Off sends 00 at once, so the
// dialog count stays at the two answered.
TEST(MirskHighVoltage, RowOnAsksFirstAndOffSendsAtOnce) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0));
    size_t from = c.sent_count();
    th::dialogs_reset();
    th::answer_next_dialog(GTK_RESPONSE_NO);
    th::click(c.row(0)("on"));
    ASSERT_EQ(th::dialogs_seen().size(), 1u);
    EXPECT_EQ(th::dialogs_seen()[0].text, "Включить высокое");
    EXPECT_EQ(th::dialogs_seen()[0].buttons, (std::vector<std::string>{"Нет", "Да"}));
    c.run_for(4);
    EXPECT_EQ(without_sdo(c.sent_since(from)), Frames{});
    EXPECT_EQ(stock(c.row(0)("state-icon")), "gtk-cdrom");

    th::answer_next_dialog(GTK_RESPONSE_YES);
    th::click(c.row(0)("on"));
    EXPECT_EQ(without_sdo(c.sent_since(from)), (Frames{"203: 01"}));
    EXPECT_TRUE(c.run_until([&] { return c.psu(3)->hv_state == HV_STATE_ON; }));
    // On, at its setpoint 0 V: "at setpoint" icon from the supply's TPDO1.
    EXPECT_TRUE(c.run_until([&] { return stock(c.row(0)("state-icon")) == "gtk-goto-top"; }));

    from = c.sent_count();
    th::click(c.row(0)("off"));
    EXPECT_EQ(th::dialogs_seen().size(), 2u);
    EXPECT_EQ(without_sdo(c.sent_since(from)), (Frames{"203: 00"}));
    EXPECT_TRUE(c.run_until([&] { return stock(c.row(0)("state-icon")) == "gtk-cdrom"; }));
}

// Answered No, neither confirmation sends anything; the switch-on dialog lists No before Yes, the
// switch-off one Yes before No. Answered Yes, all-on sends 01 to each present supply in row order,
// then reads back 6412h sub 1 of each and asks for one autosave; all-off sends 00 to each and asks
// for none.
TEST(MirskHighVoltage, AllOnAndOffAskAndSwitchEveryPresentSupply) {
    Crate c({3, 5}, 3, 5);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0) && c.operational(1));
    th::dialogs_reset();
    size_t from = c.sent_count();
    th::answer_next_dialog(GTK_RESPONSE_NO);
    th::click(c.tool("all-on"));
    th::answer_next_dialog(GTK_RESPONSE_NO);
    th::click(c.tool("all-off"));
    EXPECT_EQ(c.sent_since(from), Frames{});
    ASSERT_EQ(th::dialogs_seen().size(), 2u);
    EXPECT_EQ(th::dialogs_seen()[0].text, "Включить высокое напряжение всех источников");
    EXPECT_EQ(th::dialogs_seen()[0].buttons, (std::vector<std::string>{"Нет", "Да"}));
    EXPECT_EQ(th::dialogs_seen()[1].text, "Отключить высокое напряжение всех источников");
    EXPECT_EQ(th::dialogs_seen()[1].buttons, (std::vector<std::string>{"Да", "Нет"}));

    const int autosaves = th::host().autosave_requests;
    th::answer_next_dialog(GTK_RESPONSE_YES);
    th::click(c.tool("all-on"));
    // Switched on, then the setpoints of both rows read back.
    EXPECT_EQ(c.sent_since(from),
              (Frames{"203: 01", "205: 01", "603: 40 12 64 01 00 00 00 00", "605: 40 12 64 01 00 00 00 00"}));
    EXPECT_EQ(th::host().autosave_requests, autosaves + 1);
    EXPECT_TRUE(c.run_until([&] { return c.psu(3)->hv_state == HV_STATE_ON && c.psu(5)->hv_state == HV_STATE_ON; }));

    from = c.sent_count();
    th::answer_next_dialog(GTK_RESPONSE_YES);
    th::click(c.tool("all-off"));
    EXPECT_EQ(c.sent_since(from), (Frames{"203: 00", "205: 00"}));
    EXPECT_EQ(th::host().autosave_requests, autosaves + 1);
}

// Selecting a node reads its ramp rate from 2022h: 100000 mV/s shows as 100 V/s. The button writes
// the spin in mV/s as a four-byte download, 250 as 250000 (0x03D090), to node 4 only. Each
// selection reads its node afresh, so node 3 shows 100 and node 4 then 250.
TEST(MirskRamp, SelectorReadsTheRampAndTheButtonWritesIt) {
    Crate c({3, 4}, 3, 4);
    ASSERT_TRUE(c.ok());
    c.select_node(4);
    EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 100);  // the supply's 100000 mV/s
    EXPECT_TRUE(sensitive(c.tool("ramp-button")));
    th::set_spin(c.tool("ramp-spin"), 250);
    const size_t from = c.sent_count();
    th::click(c.tool("ramp-button"));
    EXPECT_EQ(sent_with(c, from, "604:"), (Frames{"604: 23 22 20 00 90 D0 03 00"}));
    EXPECT_EQ(sim_od_get_uint(c.device(4)->od, 0x2022, 0), 250000u);
    EXPECT_EQ(sim_od_get_uint(c.device(3)->od, 0x2022, 0), 100000u);
    c.select_node(3);
    EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 100);
    c.select_node(4);
    EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 250);
    // A node no row holds: the panel goes off and nothing is read.
    const size_t before = c.sent_count();
    // Node 9 holds no row: the panel turns insensitive and no frame is sent.
    c.select_node(9);
    EXPECT_FALSE(sensitive(c.tool("ramp-button")));
    EXPECT_FALSE(sensitive(c.tool("ramp-spin")));
    EXPECT_FALSE(sensitive(c.tool("nmt-combo")));
    EXPECT_EQ(c.sent_count(), before);
}

// A ramp read that fails leaves the spin at its minimum, which is no value of the supply:
// it is marked unknown and can not be written until a read succeeds or the user enters a
// value himself.
TEST(MirskRamp, FailedReadMarksTheSpinUnknownUntilReadOrChangedByTheUser) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    const char* const unknown = "Скорость не прочитана из источника: значение неизвестно";
    // With 250000 stored, a successful read shows 250, which differs from the spin's minimum 10.
    sim_od_set_uint(c.device(3)->od, 0x2022, 0, 250000);
    c.select_node(3);
    EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 250);
    EXPECT_EQ(mkr::tooltip(c.tool("ramp-spin")), "");
    EXPECT_TRUE(sensitive(c.tool("ramp-button")));

    // Stopped, the supply answers no SDO request: "Прочитать все данные" fails throughout.
    struct Mend {
        const char* what;
        std::function<void()> act;
    };
    const Mend mends[] = {
        {"a read that succeeds",
         [&] {
             ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), "Start node"));
             th::click(c.tool("read-all"));
             EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 250);
         }},
        {"a value the user enters", [&] { th::set_spin(c.tool("ramp-spin"), 300); }},
    };
    // Each round stops the node, so read-all fails at 2022h with the timeout text, the spin drops
    // to its minimum 10 with the unknown tooltip, and only the button is insensitive; the mend
    // must then clear the tooltip and enable the button.
    for (const Mend& m : mends) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), "Stop node"));
        th::click(c.tool("read-all"));
        EXPECT_EQ(text(c.row(0)("error")),
                  "Индекс объектного словаря 2022h, суб-индекс 00h:   Тайм-аут SDO транзакции");
        EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 10);
        EXPECT_EQ(mkr::tooltip(c.tool("ramp-spin")), unknown);
        EXPECT_FALSE(sensitive(c.tool("ramp-button")));
        EXPECT_TRUE(sensitive(c.tool("ramp-spin")));
        m.act();
        EXPECT_EQ(mkr::tooltip(c.tool("ramp-spin")), "");
        EXPECT_TRUE(sensitive(c.tool("ramp-button")));
    }
    // The user's value is the one written.
    const size_t from = c.sent_count();
    // The second mend left the node stopped, so it is started before the write; the user's 300
    // goes out as 300000, 0x0493E0.
    ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), "Start node"));
    th::click(c.tool("ramp-button"));
    EXPECT_EQ(sent_with(c, from, "603: 2"), (Frames{"603: 23 22 20 00 E0 93 04 00"}));
    // A reset node restarts with the rate it stored, which need not be the one shown.
    ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), "Reset node"));
    // A reset marks the rate unknown at once, without a read.
    EXPECT_EQ(mkr::tooltip(c.tool("ramp-spin")), unknown);
    EXPECT_FALSE(sensitive(c.tool("ramp-button")));
}

// Any write to 2022h is refused with SIM_ABORT_VALUE_HIGH, and the row shows the abort code the
// supply sent, 06090031h, with a warning icon.
TEST(MirskRamp, RefusedWriteShowsTheAbortInTheRow) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    c.select_node(3);
    // The supply takes 1..1000 V/s; the spin's 10..500 always fits, so make it refuse.
    c.device(3)->hooks.on_sdo_write = [](SimDevice&, SimOdEntry& e) -> uint32_t {
        return e.index == 0x2022 ? SIM_ABORT_VALUE_HIGH : 0;
    };
    th::click(c.tool("ramp-button"));
    EXPECT_EQ(text(c.row(0)("error")),
              "Индекс объектного словаря 2022h, суб-индекс 00h:   Получен SDO аборт код 06090031h");
    EXPECT_EQ(stock(c.row(0)("error-icon")), "gtk-dialog-warning");
}

// Each item sends its NMT command to node 4 alone (stop 02, start 01, pre-operational 80, reset
// node 81, reset communication 82), puts the combo back to its "NMT" text, asks for one autosave
// and sends no SDO to node 3.
TEST(MirskNmtPanel, CommandsGoToTheSelectedNodeAndResetsProbeItAgain) {
    Crate c({3, 4}, 3, 4);
    ASSERT_TRUE(c.ok());
    c.select_node(4);
    struct Case {
        const char* item;
        Frames nmt;
    };
    const Case cases[] = {{"Stop node", {"000: 02 04"}},
                          {"Start node", {"000: 01 04"}},
                          {"Pre-Operational", {"000: 80 04"}},
                          {"Reset node", {"000: 81 04"}},
                          {"Reset communication", {"000: 82 04"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        const size_t from = c.sent_count();
        const int autosaves = th::host().autosave_requests;
        ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), k.item));
        EXPECT_EQ(th::combo_text(c.tool("nmt-combo")), "NMT");
        EXPECT_EQ(sent_with(c, from, "000:"), k.nmt);
        EXPECT_EQ(th::host().autosave_requests, autosaves + 1);
        EXPECT_TRUE(sent_with(c, from, "603:").empty());
    }
    // After the resets node 4 was identified and configured again and is waiting in
    // pre-operational.
    EXPECT_EQ(stock(c.row(1)("error-icon")), "gtk-yes");
    EXPECT_TRUE(c.run_until([&] { return shows(c.row(1)("nmt"), "Пред-операционный"); }, 600));
    EXPECT_EQ(text(c.row(1)("node")), "  4");
}

TEST(MirskNmtPanel, ResetShowsTheStateOfASupplyWhoseHeartbeatCameBeforeItWasConfigured) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    // The supply keeps a 20 ms heartbeat over a reset and answers SDO requests 30 ms late:
    // its pre-operational heartbeats are shown while it is identified, before its row is
    // blanked for the configuration.
    c.device(3)->boot_heartbeat_ms = 20;
    c.device(3)->faults.answer_delay_ms = 30;
    c.select_node(3);
    ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), "Reset node"));
    EXPECT_EQ(stock(c.row(0)("error-icon")), "gtk-yes");
    // Only 100 steps are allowed here.
    EXPECT_TRUE(c.run_until([&] { return shows(c.row(0)("nmt"), "Пред-операционный"); }, 100));
    EXPECT_EQ(stock(c.row(0)("nmt-icon")), "gtk-dialog-warning");
}

// Read-all reads each row's node in row order, 6402h sub 1 to 3, 6412h sub 1 and 2001h, and then
// the ramp rate 2022h of the selected node.
TEST(MirskReadAll, ReadsEveryRowThenTheRamp) {
    Crate c({3, 4}, 3, 4);
    ASSERT_TRUE(c.ok());
    c.select_node(3);
    const size_t from = c.sent_count();
    th::click(c.tool("read-all"));
    const Frames reads = upload_requests(c, from);
    EXPECT_EQ(reads, (Frames{"603: 40 02 64 01", "603: 40 02 64 02", "603: 40 02 64 03", "603: 40 12 64 01",
                             "603: 40 01 20 00", "604: 40 02 64 01", "604: 40 02 64 02", "604: 40 02 64 03",
                             "604: 40 12 64 01", "604: 40 01 20 00", "603: 40 22 20 00"}));
}

}  // namespace

namespace {

// Every request for 6402h to node 3 goes unanswered: the first, sub-index 1, times out and the row
// keeps that error. Node 3 still gets its row and its start, and node 4 is found and started as
// usual.
TEST(MirskFaults, SupplyThatStopsAnsweringMidSequenceKeepsItsErrorAndTheSearchGoesOn) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    SimDevice* mute = r.add("psu", 3);
    mute->faults.drop_every = 1;  // no SDO answers for the readings
    mute->faults.only_index = 0x6402;
    r.add("psu", 4);
    r.search(3, 4);
    EXPECT_EQ(text(r.row(0)("node")), "  3");
    EXPECT_EQ(text(r.row(0)("error")), "Индекс объектного словаря 6402h, суб-индекс 01h:   Тайм-аут SDO транзакции");
    EXPECT_EQ(stock(r.row(0)("error-icon")), "gtk-dialog-warning");
    EXPECT_TRUE(sensitive(r.row(0)("on")));
    EXPECT_EQ(text(r.row(1)("node")), "  4");
    EXPECT_EQ(stock(r.row(1)("error-icon")), "gtk-yes");
    EXPECT_EQ(sent_with(r, 0, "000: 01"), (Frames{"000: 01 03", "000: 01 04"}));
}

// When the read of node 3's 6402h sub 2 goes out, a selection of node 4 is queued on the main
// loop. Its ramp read must wait until read-all has ended, and the NMT panel must stay insensitive
// at every frame to node 4, that ramp read included.
TEST(MirskFaults, NodeSelectorDuringAnOperationReadsTheRampOnlyAfterIt) {
    Crate c({3, 4}, 3, 4);
    ASSERT_TRUE(c.ok());
    bool panel_on_meanwhile = false;
    th::host().on_send = [&](const CanMsg& m) {
        sim_bus_send(c.bus, m);
        if (th::frame_text(m) == "603: 40 02 64 02 00 00 00 00")
            g_idle_add(
                [](gpointer rig) {
                    static_cast<Crate*>(rig)->select_node(4);
                    return G_SOURCE_REMOVE;
                },
                &c);
        // The flag is or-ed, so one sensitive moment at any frame to node 4 makes it true.
        if (th::frame_text(m).compare(0, 4, "604:") == 0) panel_on_meanwhile |= sensitive(c.tool("nmt-combo"));
    };
    const size_t from = c.sent_count();
    th::click(c.tool("read-all"));
    const Frames reads = upload_requests(c, from);
    // Every step of the running operation went to the node it was meant for; the ramp read
    // of the newly selected node came after it.
    EXPECT_EQ(reads, (Frames{"603: 40 02 64 01", "603: 40 02 64 02", "603: 40 02 64 03", "603: 40 12 64 01",
                             "603: 40 01 20 00", "604: 40 02 64 01", "604: 40 02 64 02", "604: 40 02 64 03",
                             "604: 40 12 64 01", "604: 40 01 20 00", "604: 40 22 20 00"}));
    for (int row = 0; row < 2; ++row) EXPECT_EQ(text(c.row(row)("error")), "") << row;
    EXPECT_FALSE(panel_on_meanwhile);
    // 100 is node 4's rate, read after the operation.
    EXPECT_EQ(mkr::spin_value(c.tool("ramp-spin")), 100);
    EXPECT_TRUE(sensitive(c.tool("nmt-combo")));
    EXPECT_FALSE(th::host().load_release_disabled);
}

// With send_result 0 the host refuses the off frame; the net field then shows the send failure
// with gtk-no.
TEST(MirskFaults, RefusedFrameIsReportedAndDoesNotSpoilALaterReset) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(c.run_until([&] { return shows(c.tool("net-field"), "В порядке"); }));
    th::host().send_result = 0;
    th::click(c.row(0)("off"));
    th::host().send_result = 1;
    EXPECT_TRUE(c.run_until([&] { return shows(c.tool("net-field"), "Не возможно отправить данные в CAN сеть"); }));
    EXPECT_EQ(stock(c.tool("net-icon")), "gtk-no");
    // The node still resets, boots and is probed again; the earlier failure stays shown.
    c.select_node(3);
    const size_t from = c.sent_count();
    ASSERT_TRUE(th::select_combo(c.tool("nmt-combo"), "Reset node"));
    // The reset goes out, and after the boot the identity read of 1000h is sent again.
    EXPECT_EQ(sent_with(c, from, "000:"), (Frames{"000: 81 03"}));
    EXPECT_FALSE(sent_with(c, from, "603: 40 00 10").empty());
    EXPECT_EQ(stock(c.row(0)("error-icon")), "gtk-yes");
    EXPECT_EQ(text(c.tool("net-field")), "Не возможно отправить данные в CAN сеть");
    // Only error-reset returns the net field to its all-right text.
    th::click(c.tool("error-reset"));
    EXPECT_TRUE(c.run_until([&] { return shows(c.tool("net-field"), "В порядке"); }));
    EXPECT_EQ(stock(c.tool("net-icon")), "gtk-yes");
}

// For each base 0x080 to 0x480 and 0x700, with node IDs 0, 1, 3 and 0x7F, one batch brings the
// same bytes at every length from 0 to 8 plus a copy claiming 200 bytes. No frame may be sent in
// reply, and the row's error text must stay valid UTF-8.
TEST(MirskFaults, JunkOnEveryPdoEmergencyAndHeartbeatIdSendsNothing) {
    Crate c({3}, 3, 3);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.operational(0));
    const size_t from = c.sent_count();
    for (uint32_t base : {0x080u, 0x180u, 0x280u, 0x380u, 0x480u, 0x700u}) {
        for (uint32_t node : {0u, 1u, 3u, 0x7Fu}) {
            std::vector<CanMsg> batch;
            for (uint8_t len = 0; len <= 8; ++len) {
                CanMsg m = th::frame(base + node, {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88});
                m.len = len;
                batch.push_back(m);
            }
            CanMsg over = batch.back();
            over.len = 200;  // claimed length beyond the frame
            batch.push_back(over);
            c.receive(batch);
            // One bus step after each batch lets it be handled before the next.
            c.run_for(1);
        }
    }
    c.run_for(4);
    EXPECT_EQ(c.sent_since(from), Frames{});
    EXPECT_TRUE(g_utf8_validate(text(c.row(0)("error")).c_str(), -1, nullptr));
    // The row still follows its supply afterwards.
    c.receive({th::frame(0x283, {0x10, 0x27, 0, 0, 5, 0, 0, 0})});
    // 0x2710 is 10000 mV, shown as 10 V; the current is 5 µA.
    EXPECT_TRUE(c.run_until([&] { return shows(c.row(0)("voltage"), "  10") && shows(c.row(0)("current"), "  5"); }));
}

}  // namespace
