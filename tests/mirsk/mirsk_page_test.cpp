// Mirsk's page before any supply is found: layout texts, what can be used, the search mode
// button, the session range, and a search that finds nothing. Run under a UTF-8 and under
// the C locale: the Russian texts must come out the same.
#include <clocale>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "mirsk_rig.h"

namespace {

using mkr::sensitive;
using mkr::stock;
using mkr::text;

// Builds the Mirsk page on a fresh rig and checks it before any supply answers: the exact padded
// texts, which controls take input, the session range and its saved pairs, and searches over an
// out-of-range or inverted range. Each test makes its own MirskRig and stops at
// ASSERT_TRUE(r.ok()) if the rig failed, so no later check runs on a half-built page.
// th::host().sent shows whether a step put any frame on the bus.
TEST(MirskPage, StartsWithOnlyTheSearchControlsUsable) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    // The leading and trailing spaces are part of the expected text, so a trimmed or re-padded
    // label fails here.
    EXPECT_EQ(text(r.tool("search")), "            Найти            ");
    EXPECT_EQ(stock(r.tool("search-icon")), "gtk-find");
    EXPECT_EQ(mkr::stock_size(r.tool("search-icon")), GTK_ICON_SIZE_SMALL_TOOLBAR);
    EXPECT_EQ(text(r.tool("setpoint-mode")), "      Вручную      ");
    EXPECT_EQ(text(r.tool("read-all")), "Прочитать все данные");
    EXPECT_EQ(text(r.tool("stop")), "Остановить");
    EXPECT_EQ(text(r.tool("error-reset")), "Сброс ошибок");
    EXPECT_EQ(th::combo_text(r.tool("nmt-combo")), "NMT");
    // find_label has to find one label holding this whole string, every space included, so any
    // change to the header's spacing breaks the match.
    EXPECT_NE(th::find_label(r.page,
                             "   Узел           Уставка напр. В          Напр. В             Ток мкА"
                             "      Темп.           Высокое        Сост.       NMT статус         "
                             "                          Ошибки"),
              nullptr);
    for (const char* label :
         {"     Выдача уставок", "     Высокое", "до", "от", "CAN узел", "     Скорость", "В/С", "Состояние CAN сети"})
        EXPECT_NE(th::find_label(r.page, label), nullptr) << label;

    // Before a search only the search, init-mode, stop, range, node selector and error reset
    // controls take input; every command that needs a found node stays off.
    for (const char* name : {"search", "init-mode", "stop", "range-min", "range-max", "node-selector", "error-reset"})
        EXPECT_TRUE(sensitive(r.tool(name))) << name;
    for (const char* name : {"read-all", "setpoint-mode", "all-on", "all-off", "nmt-combo", "ramp-button", "ramp-spin"})
        EXPECT_FALSE(sensitive(r.tool(name))) << name;
    // Defaults: the search range covers node IDs 1 to 127, and the ramp spin starts at 10.
    EXPECT_EQ(mkr::spin_value(r.tool("range-min")), 1);
    EXPECT_EQ(mkr::spin_value(r.tool("range-max")), 127);
    EXPECT_EQ(mkr::spin_value(r.tool("ramp-spin")), 10);

    // Rows 0 to 17 are all checked: with no node found, each shows the placeholder readings, the
    // undefined NMT text, gtk-cdrom icons and no usable control.
    for (int i = 0; i < 18; ++i) {
        const mkr::Row row = r.row(i);
        EXPECT_EQ(text(row("node")), "");
        EXPECT_EQ(text(row("voltage")), "    ---");
        EXPECT_EQ(text(row("current")), "    ---");
        EXPECT_EQ(text(row("temperature")), "  ---");
        EXPECT_EQ(text(row("nmt")), "Не определен");
        EXPECT_EQ(stock(row("nmt-icon")), "gtk-cdrom");
        EXPECT_EQ(stock(row("error-icon")), "gtk-cdrom");
        EXPECT_EQ(stock(row("state-icon")), "gtk-cdrom");
        EXPECT_EQ(stock(row("hv-icon")), "gtk-cdrom");
        for (const char* name : {"issue", "on", "off", "setpoint", "node", "voltage", "error"})
            EXPECT_FALSE(sensitive(row(name))) << i << " " << name;
    }
    // The network field is filled only once the loop runs, so the test waits for the OK text
    // instead of reading it at once; reaching it must still send no frame.
    EXPECT_TRUE(r.run_until([&] { return text(r.tool("net-field")) == "В порядке"; }));
    EXPECT_EQ(stock(r.tool("net-icon")), "gtk-yes");
    EXPECT_TRUE(th::host().sent.empty());
}

// Each click of init-mode flips the search button between its find and initialise label and icon;
// two clicks bring back the start state, and neither click sends a frame.
TEST(MirskPage, ResetButtonSwitchesTheNextSearchToInitialiseAndBack) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    th::click(r.tool("init-mode"));
    EXPECT_EQ(text(r.tool("search")), "Инициализировать");
    EXPECT_EQ(stock(r.tool("search-icon")), "gtk-dialog-warning");
    th::click(r.tool("init-mode"));
    EXPECT_EQ(text(r.tool("search")), "            Найти            ");
    EXPECT_EQ(stock(r.tool("search-icon")), "gtk-find");
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(MirskPage, SessionRangeGoesIntoTheSpinsWithoutTrafficOrAutosave) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    // save() reports the range as two name/value string pairs; on a new page they are 1 and 127.
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "1"}, {"HVPS_nodeidmax", "127"}}));
    r.p.restore({{"HVPS_nodeidmin", "10"}, {"HVPS_nodeidmax", "20"}});
    EXPECT_EQ(mkr::spin_value(r.tool("range-min")), 10);
    EXPECT_EQ(mkr::spin_value(r.tool("range-max")), 20);
    // Waiting after restore shows that loading the range neither starts bus traffic nor asks the
    // host for an autosave.
    r.run_for(4);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(th::host().autosave_requests, 0);
    // The spins set the range that is saved.
    th::set_spin(r.tool("range-min"), 3);
    th::set_spin(r.tool("range-max"), 4);
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "3"}, {"HVPS_nodeidmax", "4"}}));
}

// A restored range is clamped into 1..127: 300 and 99999999999 both become 127, so the search
// covers node 127 alone.
TEST(MirskPage, JunkSessionRangeIsKeptInNodeIdsAndItsSearchEnds) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.p.restore({{"HVPS_nodeidmin", "300"}, {"HVPS_nodeidmax", "99999999999"}});
    EXPECT_EQ(mkr::spin_value(r.tool("range-min")), 127);
    EXPECT_EQ(mkr::spin_value(r.tool("range-max")), 127);
    EXPECT_TRUE(th::host().sent.empty());
    th::click(r.tool("search"));
    // Only node 127 was asked; nothing answers there.
    std::vector<std::string> nmt;
    // Only frames to identifier 000, the CANopen NMT frames, are kept; the single one addresses 7F
    // hex, which is node 127.
    for (const std::string& f : r.sent_since(0))
        if (f.compare(0, 4, "000:") == 0) nmt.push_back(f);
    EXPECT_EQ(nmt, (std::vector<std::string>{"000: 80 7F"}));
    EXPECT_EQ(text(r.row(0)("node")), "");
    // Text that is not a number and a negative value both end up as 1, the bottom of the range.
    r.p.restore({{"HVPS_nodeidmin", "abc"}, {"HVPS_nodeidmax", "-5"}});
    EXPECT_EQ(r.p.save(), (th::SessionPairs{{"HVPS_nodeidmin", "1"}, {"HVPS_nodeidmax", "1"}}));
}

// With start 9 above end 8 the search sends no frame and finds no row. It still asks for one
// autosave, gives the search button back and leaves load/release enabled.
TEST(MirskPage, SearchWithStartAboveEndProbesNothing) {
    mkr::MirskRig r;
    ASSERT_TRUE(r.ok());
    r.search(9, 8);
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(text(r.row(0)("node")), "");
    EXPECT_TRUE(sensitive(r.tool("search")));
    EXPECT_FALSE(sensitive(r.tool("read-all")));
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_FALSE(th::host().load_release_disabled);
}

}  // namespace
