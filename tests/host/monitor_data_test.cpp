// The bus monitor's data, without widgets: the trace's ring and its bound, the row texts
// and time base, the filter (CAN-ID rules as candump writes them, node, service, free
// text), saving as a candump log that python-can reads, the status line's figures on a
// scripted bus, and the node overview. Time is always given, never read from a clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include "bus_meter.h"
#include "frame_text.h"
#include "node_table.h"
#include "temp_dir.h"
#include "trace_buffer.h"

namespace {

// Returns a copy of the frame with its flags replaced, not added to.
CanMsg flagged(CanMsg m, uint16_t flags) {
    m.flags = flags;
    return m;
}

// Builds a received frame whose absolute and relative times are both time_us, so tests can compare
// a frame's time with its serial.
TraceFrame rx(const CanMsg& m, int64_t time_us = 0) { return TraceFrame{time_us, time_us, m, TRACE_RX}; }

TEST(TraceRing, KeepsTheNewestFramesInMemoryThatNeverGrows) {
    // Capacity 1000. Adding 10500 frames with serials 0 to 10499, each with time equal to its
    // serial, leaves 9500 to 10499. IDs cycle through 11 bits with i % 0x800.
    TraceBuffer tb;
    tb_init(tb, 1000);
    // Storage and capacities are noted before adding, so the checks at the end can prove the ring
    // reused them.
    const TraceFrame* slots = tb.frames.data();
    const size_t slot_capacity = tb.frames.capacity(), shown_capacity = tb.shown.capacity();
    for (uint32_t i = 0; i < 10500; ++i) tb_add(tb, rx(th::frame(i % 0x800, {1}), i));
    EXPECT_EQ(tb.count, 1000u);
    EXPECT_EQ(tb_oldest(tb), 9500u);
    EXPECT_EQ(tb_frame(tb, 9499), nullptr);  // left the ring
    EXPECT_EQ(tb_frame(tb, 9500)->time_us, 9500);
    EXPECT_EQ(tb_frame(tb, 10499)->time_us, 10499);
    EXPECT_EQ(tb_frame(tb, 10500), nullptr);  // not yet there
    EXPECT_EQ(tb_shown_end(tb) - tb_shown_begin(tb), 1000u);
    EXPECT_EQ(tb_shown_serial(tb, tb_shown_begin(tb)), 9500u);
    // The same storage throughout: nothing was allocated per frame.
    EXPECT_EQ(tb.frames.data(), slots);
    EXPECT_EQ(tb.frames.capacity(), slot_capacity);
    EXPECT_EQ(tb.shown.capacity(), shown_capacity);
}

TEST(TraceRing, TheShownListDropsItsOldestWithTheRingAndIsBuiltAnewForAFilter) {
    // A ring of 10 with a node-5 filter. The 25 frames overflow it, so both the ring and the shown
    // list lose their oldest entries.
    TraceBuffer tb;
    tb_init(tb, 10);
    TraceFilter only_5;
    ASSERT_TRUE(trace_filter_parse_node("5", &only_5.node, nullptr));
    tb_set_filter(tb, only_5);
    // Nodes 5, 6, 7 in turn: frames 0, 3, 6, ... are node 5's.
    for (uint32_t i = 0; i < 25; ++i) tb_add(tb, rx(th::frame(0x705 + i % 3, {0x05}), i));
    // Held: serials 15..24; node 5's among them: 15, 18, 21, 24.
    std::vector<uint64_t> shown;
    // Shown positions are walked from begin to end and mapped back to serials.
    for (uint64_t p = tb_shown_begin(tb); p < tb_shown_end(tb); ++p) shown.push_back(tb_shown_serial(tb, p));
    EXPECT_EQ(shown, (std::vector<uint64_t>{15, 18, 21, 24}));
    // tb_frames with true returns only the shown frames; with false it returns every held frame.
    EXPECT_EQ(tb_frames(tb, true).size(), 4u);
    EXPECT_EQ(tb_frames(tb, false).size(), 10u);

    // A new filter: positions go on after the old ones, so no old row is mistaken for a new one.
    const uint64_t end_before = tb_shown_end(tb);
    tb_set_filter(tb, TraceFilter{});
    EXPECT_EQ(tb_shown_begin(tb), end_before);
    EXPECT_EQ(tb_shown_end(tb) - tb_shown_begin(tb), 10u);
    // Clearing empties both the ring and the shown list. The next frame, added with the filter now
    // empty, is shown.
    tb_clear(tb);
    EXPECT_EQ(tb.count, 0u);
    EXPECT_EQ(tb_shown_end(tb), tb_shown_begin(tb));
    EXPECT_TRUE(tb_frames(tb, false).empty());
    tb_add(tb, rx(th::frame(0x181, {})));
    EXPECT_EQ(tb_frames(tb, true).size(), 1u);
}

// The time column prints the relative time divided by 1000 with three decimals: 1234567 gives
// 1234.567, 5 gives 0.005 and -2500 gives -2.500. The node column is filled for 0x705, 0x605,
// 0x585 and 0x181, but is empty for ID 0 and for the 29-bit frame.
TEST(TraceRow, TextsOfEachColumn) {
    struct Case {
        CanMsg msg;
        int64_t rel_us;
        TraceDir dir;
        const char *time, *dir_text, *id, *len, *data, *node;
    };
    CanMsg long_len = th::frame(0x585, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x00, 0x00});
    // A length of 15 is shown as 8, with only 8 data bytes printed. The remote case keeps its
    // length 3 but prints "remote" instead of data.
    long_len.len = 15;
    const Case cases[] = {
        {th::frame(0x705, {0x7F}), 1234567, TRACE_RX, "1234.567", "Rx", "705", "1", "7F", "5"},
        {th::frame(0x000, {0x01, 0x00}), 5, TRACE_TX, "0.005", "Tx", "000", "2", "01 00", ""},
        {flagged(th::frame(0x18FF0005, {0xDE, 0xAD}), CAN_FLAG_EXTENDED), 0, TRACE_RX, "0.000", "Rx", "18FF0005 ext",
         "2", "DE AD", ""},
        {flagged(th::frame(0x605, {1, 2, 3}), CAN_FLAG_REMOTE), 0, TRACE_RX, "0.000", "Rx", "605", "3", "remote", "5"},
        {long_len, 0, TRACE_RX, "0.000", "Rx", "585", "8", "43 00 10 00 91 01 00 00", "5"},
        {th::frame(0x181, {}), -2500, TRACE_RX, "-2.500", "Rx", "181", "0", "", "1"},
    };
    for (const Case& c : cases) {
        TraceRowText t;
        trace_row_text(TraceFrame{0, c.rel_us, c.msg, c.dir}, &t);
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(t.time, c.time);
        EXPECT_STREQ(t.dir, c.dir_text);
        EXPECT_STREQ(t.id, c.id);
        EXPECT_STREQ(t.len, c.len);
        EXPECT_STREQ(t.data, c.data);
        EXPECT_STREQ(t.node, c.node);
    }
}

TEST(TraceClock, CaptureTimesOfAnotherClockKeepTheirIntervals) {
    // Times are in µs, and the clock starts at 5000 s.
    constexpr int64_t s = 1000000;
    constexpr int64_t start = 5000 * s;
    TraceClock c{start};
    EXPECT_EQ(trace_clock_rel(c, start + 250000, 0), 250000);  // no capture time: the host's clock
    // A server whose clock is an hour behind; its frames, captured 10 ms apart, arrive 3 ms,
    // then 1 ms, then 8 ms after capture: the smallest delay sets the offset, and from there
    // the frames lie as far apart as they were captured.
    const int64_t cap0 = start - 3600 * s + 500000;
    // The first frame arrives 3 ms after capture, so the offset becomes arrival minus capture and
    // its time is its arrival, 503000.
    EXPECT_EQ(trace_clock_rel(c, start + 503000, cap0), 503000);
    EXPECT_EQ(trace_clock_rel(c, start + 511000, cap0 + 10000), 511000);  // a shorter delay: the offset moves
    // The second frame's 1 ms delay reset the offset, so its time was its arrival, 511000. This
    // frame's 8 ms delay keeps that offset, placing it 10 ms after the second as captured: 511000
    // + 10000 = 521000.
    EXPECT_EQ(trace_clock_rel(c, start + 528000, cap0 + 20000), 521000);  // a longer one: it stays
    // The server's clock is set back a minute: that is no frame a minute old, the offset is new.
    EXPECT_EQ(trace_clock_rel(c, start + s, cap0 - 60 * s), s);
}

// One filter case: the rule text, a frame, and whether that frame should pass.
struct RuleCase {
    const char* rules;
    CanMsg frame;
    bool passes;
};

TEST(TraceFilterIds, RangesAndCandumpMasksPassTheRightFrames) {
    // The 80000000 bit selects 29-bit frames and the 40000000 bit selects remote frames. A mask
    // without those bits ignores the frame's kind, so the 29-bit frame with ID 0x123 passes
    // 123:7FF.
    const CanMsg ext_a = flagged(th::frame(0x18FF0005, {1}), CAN_FLAG_EXTENDED);
    const CanMsg ext_small = flagged(th::frame(0x123, {1}), CAN_FLAG_EXTENDED);
    const CanMsg rtr = flagged(th::frame(0x605, {}), CAN_FLAG_REMOTE);
    // In id:mask, a frame passes when its ID and the rule agree on the mask bits: 0x1FF & 0x780 is
    // 0x180 and passes, while 0x201 & 0x780 is 0x200 and fails. With ~ the result is inverted, so
    // 0x181 fails and 0x281 passes. With j, 0x185 is in 100-2FF and masks to 0x180, but 0x285
    // masks to 0x280.
    const RuleCase cases[] = {
        {"", th::frame(0x7FF, {}), true},
        {"123", th::frame(0x123, {}), true},
        {"0x123", th::frame(0x123, {}), true},
        {"123", th::frame(0x124, {}), false},
        {"580-5FF", th::frame(0x580, {}), true},
        {"580-5FF", th::frame(0x5FF, {}), true},
        {"580-5FF", th::frame(0x600, {}), false},
        {"580-5FF, 605", th::frame(0x605, {}), true},  // any rule
        {"123:7FF", th::frame(0x123, {}), true},
        {"123:7FF", th::frame(0x124, {}), false},
        {"180:780", th::frame(0x1FF, {}), true},  // TPDO1 of every node
        {"180:780", th::frame(0x201, {}), false},
        {"100~700", th::frame(0x181, {}), false},  // id~mask: all but
        {"100~700", th::frame(0x281, {}), true},
        {"100-2FF 180:780 j", th::frame(0x185, {}), true},  // j: every rule
        {"100-2FF 180:780 j", th::frame(0x285, {}), false},
        {"123:7FF", ext_small, true},        // a mask without flags: both kinds
        {"80000000:80000000", ext_a, true},  // 29-bit frames only
        {"80000000:80000000", th::frame(0x181, {}), false},
        {"18FF0000:1FFF0000", ext_a, true},
        {"0:40000000", rtr, false},  // all but remote frames
        {"0:40000000", th::frame(0x605, {}), true},
        {"40000000:40000000", rtr, true},
        {"18FF0000-18FFFFFF", ext_a, true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rules);
        TraceFilter f;
        std::string why;
        // Each rule text must parse, and a failure prints the reason.
        ASSERT_TRUE(trace_filter_parse_ids(c.rules, &f.ids, &f.join, &why)) << why;
        EXPECT_EQ(trace_filter_passes(f, rx(c.frame)), c.passes) << std::hex << c.frame.id;
    }
}

TEST(TraceFilterIds, BadRulesAreRefusedWithTheReasonAndChangeNothing) {
    // Before each parse the outputs hold one rule and join is true, and both must be unchanged
    // afterwards. So in "580, 20000000" the good first rule is not applied either, and the reason
    // quotes only the bad rule.
    const std::pair<const char*, const char*> bad[] = {
        {"12G", "bad CAN-ID rule \"12G\": a CAN-ID is 1 to 8 hexadecimal digits"},
        {"5FF-580", "bad CAN-ID rule \"5FF-580\": the range ends before it starts"},
        {"123:", "bad CAN-ID rule \"123:\": expected id, first-last, id:mask or id~mask in hexadecimal"},
        {"580, 20000000", "bad CAN-ID rule \"20000000\": a CAN-ID is at most 1FFFFFFF"},
        {"123456789", "bad CAN-ID rule \"123456789\": a CAN-ID is 1 to 8 hexadecimal digits"},
        {"0x", "bad CAN-ID rule \"0x\": a CAN-ID is 1 to 8 hexadecimal digits"},
    };
    for (const auto& [text, reason] : bad) {
        std::vector<TraceIdRule> rules = {{TraceIdRule::RANGE, 1, 2}};
        bool join = true;
        std::string why;
        EXPECT_FALSE(trace_filter_parse_ids(text, &rules, &join, &why)) << text;
        EXPECT_EQ(why, reason);
        EXPECT_EQ(rules.size(), 1u);
        EXPECT_TRUE(join);
    }
    // An empty field gives 0, spaces are trimmed, and 0x marks hex. Only 1 to 127 are accepted,
    // and "5a" fails because a field without 0x is decimal.
    const std::pair<const char*, int> nodes[] = {{"", 0},   {" 5 ", 5},  {"127", 127}, {"0x7F", 127},
                                                 {"0", -1}, {"128", -1}, {"x", -1},    {"5a", -1}};
    for (const auto& [text, node] : nodes) {
        uint8_t got = 99;
        std::string why;
        EXPECT_EQ(trace_filter_parse_node(text, &got, &why), node >= 0) << text;
        EXPECT_EQ(got, node >= 0 ? node : 99) << text;  // a bad field leaves the node as it was
        // Only a failure gives a reason that starts with "bad node-ID".
        EXPECT_EQ(why.find("bad node-ID") == 0, node < 0) << text;
    }
}

TEST(TraceFilter, ServiceNodeAndTextPassOnlyTheirFrames) {
    // A services mask of 0, a node of 0 or empty text do not restrict. When several are given, all
    // must hold, so SDO of node 6 passes nothing, because node 6 sends no SDO on this bus.
    const std::vector<CanMsg> bus = {
        th::frame(0x705, {0x7F}),                                      // 0 heartbeat node 5
        th::frame(0x000, {0x01, 0x05}),                                // 1 NMT start node 5
        th::frame(0x605, {0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0}),        // 2 SDO request node 5
        th::frame(0x585, {0x80, 0x18, 0x10, 0x01, 0, 0, 0x02, 0x06}),  // 3 SDO abort node 5
        th::frame(0x086, {0x30, 0x81, 0x11, 0, 0, 0, 0, 0}),           // 4 EMCY node 6
        th::frame(0x186, {0xE8, 0x03}),                                // 5 TPDO1 node 6
        flagged(th::frame(0x18FF0005, {0xAB}), CAN_FLAG_EXTENDED),     // 6 29-bit
        th::frame(0x706, {0x05}),                                      // 7 heartbeat node 6
    };
    struct Case {
        const char* what;
        uint32_t services;
        uint8_t node;
        const char* text;
        std::vector<int> passing;
    };
    // Both SDO directions are included, so the request in frame 2 and the abort answer in frame 3
    // pass.
    const uint32_t sdo = trace_service_bit(CO_SVC_SDO_REQUEST) | trace_service_bit(CO_SVC_SDO_RESPONSE);
    const Case cases[] = {
        {"SDO", sdo, 0, "", {2, 3}},
        {"heartbeats", trace_service_bit(CO_SVC_HEARTBEAT), 0, "", {0, 7}},
        {"other identifiers", trace_service_bit(CO_SVC_NONE), 0, "", {6}},
        {"node 5 (NMT to it too)", 0, 5, "", {0, 1, 2, 3}},
        {"SDO of node 6", sdo, 6, "", {}},
        {"abort text", 0, 0, "ABORT", {3}},
        {"abort code's text", 0, 0, "does not exist", {3}},
        {"state name in any case", 0, 0, "operational", {0, 7}},
        {"index", 0, 0, "1018:01", {2, 3}},
        {"29-bit id", 0, 0, "18ff", {6}},
        {"data bytes", 0, 0, "e8 03", {5}},
        {"service name", 0, 0, "tpdo", {5}},
        {"text and node", 0, 6, "operational", {7}},
    };
    // Text is matched case-insensitively against the decoded row, not only the raw bytes. "18ff"
    // finds the 29-bit ID, "e8 03" finds frame 5's data, "1018:01" finds the SDO index in frames 2
    // and 3, and "operational" finds the state names of both heartbeats. Node 5 also passes frame
    // 1, an NMT frame whose second byte is 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFilter f;
        f.services = c.services;
        f.node = c.node;
        trace_filter_set_text(f, c.text);
        std::vector<int> got;
        for (size_t i = 0; i < bus.size(); ++i)
            if (trace_filter_passes(f, rx(bus[i]))) got.push_back(static_cast<int>(i));
        EXPECT_EQ(got, c.passing);
    }
}

// python-can's reading of a candump log: "id ext remote dlc data channel time" per frame.
std::string python_can_reads(const TempDir& tmp, const std::string& log) {
    // Writes a python-can script into tmp and runs it on the log with QV_PYTHON3, capturing stdout
    // only. It returns "<not run>" if the process cannot start, and "<failed> " plus the output on
    // a non-zero exit, so a broken run shows in the failing comparison. Remote frames print empty
    // data, leaving two spaces in a row.
    tmp.write("read.py",
              "import can, sys\n"
              "for m in can.CanutilsLogReader(sys.argv[1]):\n"
              "    data = '' if m.is_remote_frame else bytes(m.data).hex().upper()\n"
              "    print('%X %d %d %d %s %s %.6f' % (m.arbitration_id, m.is_extended_id, m.is_remote_frame, m.dlc,"
              " data, m.channel, m.timestamp))\n");
    gchar* out = nullptr;
    gint status = 0;
    const std::string cmd = std::string(QV_PYTHON3) + " " + tmp.path("read.py") + " " + log;
    if (!g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr)) return "<not run>";
    std::string got = out ? out : "";
    g_free(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "<failed> " + got;
}

TEST(TraceSave, TheShownFramesOrTheWholeBufferAsACandumpLogThatPythonCanReads) {
    // The test is skipped when QV_PYTHON3 is empty or cannot import python-can.
    const std::string check = std::string(QV_PYTHON3) + " -c 'import can'";
    if (std::string(QV_PYTHON3).empty() || system((check + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python-can is not installed (Debian package python3-can)";
    TempDir tmp;
    TraceBuffer tb;
    tb_init(tb, 4);  // the first of the five frames below leaves the ring
    // t0 is in µs, so the log shows seconds with six decimals: t0 + 1 becomes 1700000000.000001.
    const int64_t t0 = 1700000000000000;
    tb_add(tb, rx(th::frame(0x080, {}), t0));
    tb_add(tb, rx(th::frame(0x705, {0x05}), t0 + 1));
    // This Tx frame has relative time 0 but is logged at t0 + 250000, so the log is written from
    // the absolute time.
    tb_add(tb, TraceFrame{t0 + 250000, 0, flagged(th::frame(0x18FF0005, {0xDE, 0xAD}), CAN_FLAG_EXTENDED), TRACE_TX});
    tb_add(tb, rx(flagged(th::frame(0x605, {0, 0, 0}), CAN_FLAG_REMOTE), t0 + 999999));
    tb_add(tb, rx(th::frame(0x585, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x00, 0x00}), t0 + 1000000));
    TraceFilter f;
    std::string why;
    // The rule 600-7FF leaves 705 and 605 shown. Frame 080 has already left the ring of 4, so
    // neither file holds it.
    ASSERT_TRUE(trace_filter_parse_ids("600-7FF", &f.ids, &f.join, &why));
    tb_set_filter(tb, f);

    ASSERT_TRUE(tb_save(tb_frames(tb, true), tmp.path("shown.log"), "can0", &why)) << why;
    EXPECT_EQ(python_can_reads(tmp, tmp.path("shown.log")),
              "705 0 0 1 05 can0 1700000000.000001\n"
              "605 0 1 3  can0 1700000000.999999\n");
    // all.log gets the four held frames in order. The remote 605 keeps its length 3 with no data,
    // and 18FF0005 is read back as extended.
    ASSERT_TRUE(tb_save(tb_frames(tb, false), tmp.path("all.log"), "can0", &why)) << why;
    EXPECT_EQ(python_can_reads(tmp, tmp.path("all.log")),
              "705 0 0 1 05 can0 1700000000.000001\n"
              "18FF0005 1 0 2 DEAD can0 1700000000.250000\n"
              "605 0 1 3  can0 1700000000.999999\n"
              "585 0 0 8 4300100091010000 can0 1700000001.000000\n");
    // A file that can not be written says why and leaves nothing.
    EXPECT_FALSE(tb_save(tb_frames(tb, false), tmp.path("no/such/folder/x.log"), "can0", &why));
    EXPECT_NE(why.find("x.log"), std::string::npos) << why;
}

TEST(BusMeter, BitsOfAFrameWithWorstCaseStuffing) {
    // The data field adds 8 bits per byte, so 111 is 47 plus 64 for 8 bytes. A remote frame counts
    // as carrying no data, whatever its length field says.
    const std::pair<CanMsg, unsigned> cases[] = {
        {th::frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8}), 135},                                   // 111 + 24 stuff bits
        {th::frame(0x080, {}), 55},                                                          // 47 + 8
        {flagged(th::frame(0x18FF0005, {1, 2, 3, 4, 5, 6, 7, 8}), CAN_FLAG_EXTENDED), 160},  // 131 + 29
        {flagged(th::frame(0x605, {}), CAN_FLAG_REMOTE), 55},
        {[] {
             CanMsg m = flagged(th::frame(0x605, {}), CAN_FLAG_REMOTE);
             m.len = 8;
             return m;
         }(),
         55},  // no data on the wire
    };
    for (const auto& [m, bits] : cases) EXPECT_EQ(can_frame_bits(m), bits) << std::hex << m.id;
}

TEST(BusMeter, FiguresOfAScriptedBusCountEveryFrameOfTheInterval) {
    constexpr int64_t s = 1000000;
    BusMeter m;
    // Times are in µs. The interval starts at 50 s and is taken at 51 s with a bitrate of 500000,
    // so rates are per 1 s and load is the bits sent divided by 500000.
    meter_start(m, 50 * s);
    for (int i = 0; i < 800; ++i) meter_count(m, th::frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8}), TRACE_RX);
    for (int i = 0; i < 10; ++i) meter_count(m, th::frame(0x601, {0x40, 0x00}), TRACE_TX);
    // 800 × 135 + 10 × 75 = 108750 bits in one second, out of 500000.
    BusFigures f = meter_take(m, 51 * s, 500000);
    EXPECT_DOUBLE_EQ(f.rx_per_s, 800);
    EXPECT_DOUBLE_EQ(f.tx_per_s, 10);
    EXPECT_DOUBLE_EQ(f.load_pct, (800 * 135 + 10 * 75) / 500000.0 * 100);  // 21.75 %
    // The next interval starts where this one ended: half a second, 100 frames.
    for (int i = 0; i < 100; ++i) meter_count(m, th::frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8}), TRACE_RX);
    // Half a second with 100 frames gives 200 frames/s. 13500 bits in 0.5 s is 27000 bit/s, out of
    // 1000000.
    f = meter_take(m, 51 * s + s / 2, 1000000);
    EXPECT_DOUBLE_EQ(f.rx_per_s, 200);
    EXPECT_DOUBLE_EQ(f.tx_per_s, 0);
    EXPECT_DOUBLE_EQ(f.load_pct, 100 * 135 / 0.5 / 1e6 * 100);  // 2.7 %
    // A take with no elapsed time returns zeros instead of dividing by zero.
    f = meter_take(m, 51 * s + s / 2, 1000000);                 // no time passed
    EXPECT_EQ(f.rx_per_s, 0);
    EXPECT_EQ(f.load_pct, 0);
}

TEST(BusMeter, StatusLineSaysWhatTheBusAndTheHostKnow) {
    // Fields left unset give a 500 kbit/s bus, no error count and no connection word, as the sim
    // case shows. Rates print without decimals, and the load prints with one.
    BusStatus sim;
    sim.figures = {812.4, 3.0, 14.25};
    BusStatus can = sim;
    can.bitrate = 125000;
    can.counts_error_frames = true;
    can.error_frames = 2;
    BusStatus down = can;
    down.bitrate = 1000000;
    down.link = 0;
    BusStatus up_busy = down;
    up_busy.link = 1;
    up_busy.busy = true;
    up_busy.busy_plugin = "Mirsk";
    up_busy.busy_us = 12900000;
    BusStatus unknown_busy = sim;
    unknown_busy.bitrate = 83333;
    unknown_busy.busy = true;
    unknown_busy.busy_us = 999999;
    // Whole bitrates print as 125 kbit/s or 1 Mbit/s, and 83333 prints in bit/s. Error frames
    // appear only with counts_error_frames, and link 0 or 1 gives Not connected or Connected. Busy
    // time is cut to whole seconds (12.9 s to 12, 0.999999 s to 0), and a busy status without a
    // plug-in name says A plug-in.
    const std::pair<BusStatus, const char*> cases[] = {
        {sim, "Rx 812 frames/s   Tx 3 frames/s   Bus load 14.2 % of 500 kbit/s"},
        {can, "Rx 812 frames/s   Tx 3 frames/s   Bus load 14.2 % of 125 kbit/s   Error frames 2"},
        {down, "Rx 812 frames/s   Tx 3 frames/s   Bus load 14.2 % of 1 Mbit/s   Error frames 2   Not connected"},
        {up_busy,
         "Rx 812 frames/s   Tx 3 frames/s   Bus load 14.2 % of 1 Mbit/s   Error frames 2   Connected   "
         "Mirsk busy for 12 s"},
        {unknown_busy, "Rx 812 frames/s   Tx 3 frames/s   Bus load 14.2 % of 83333 bit/s   A plug-in busy for 0 s"},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(status_line_text(status), text);
}

TEST(NodeTable, NodesHeardWithTheirStateLastEmergencyAndAge) {
    constexpr int64_t s = 1000000;
    NodeTable t;
    // For node 5, two emergencies at 11 s leave only the later one in the row, and the 12 s
    // heartbeat sets its state.
    nodes_add(t, th::frame(0x705, {0x00}), TRACE_RX, 10 * s);                             // boot-up
    nodes_add(t, th::frame(0x085, {0x30, 0x81, 0x11, 0, 0, 0, 0, 0}), TRACE_RX, 11 * s);  // EMCY
    nodes_add(t, th::frame(0x085, {0x00, 0x00, 0x00, 0, 0, 0, 0, 0}), TRACE_RX, 11 * s);  // reset: the last
    nodes_add(t, th::frame(0x705, {0x7F}), TRACE_RX, 12 * s);                             // heartbeat
    // A TPDO1 from node 6 adds that node, but with no state.
    nodes_add(t, th::frame(0x186, {0x01}), TRACE_RX, 13 * s);                             // TPDO1: heard, no state
    nodes_add(t, th::frame(0x5FF, {0x60, 0x17, 0x10, 0, 0, 0, 0, 0}), TRACE_RX, 5 * s);   // SDO answer
    // 0x71A is node 26, whose state byte 0x10 is not a known state.
    nodes_add(t, th::frame(0x71A, {0x10}), TRACE_RX, 14 * s);                             // odd state
    // Sent to nodes, or by the host: nobody heard.
    nodes_add(t, th::frame(0x000, {0x01, 0x07}), TRACE_RX, 14 * s);
    nodes_add(t, th::frame(0x607, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0}), TRACE_RX, 14 * s);
    nodes_add(t, th::frame(0x208, {0x01}), TRACE_RX, 14 * s);
    nodes_add(t, th::frame(0x709, {0x05}), TRACE_TX, 14 * s);
    nodes_add(t, flagged(th::frame(0x70A, {}), CAN_FLAG_REMOTE), TRACE_RX, 14 * s);
    nodes_add(t, flagged(th::frame(0x705, {0x04}), CAN_FLAG_EXTENDED), TRACE_RX, 14 * s);

    // Read at 12.4 s, only nodes 5, 6, 26 and 127 remain, in node order. Node 5 was last heard at
    // 12 s, which is 0.4 s ago, so the 29-bit frame at 14 s did not count. Node 127 was heard only
    // through its SDO answer at 5 s, which is 7.4 s ago.
    const std::vector<NodeRow> rows = nodes_rows(t, 12 * s + 400000);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].node, 5u);
    EXPECT_EQ(rows[0].state, "Pre-operational");
    EXPECT_EQ(rows[0].emcy, "0x0000 Error reset or no error, error register 0x00");
    EXPECT_EQ(rows[0].heard, "0.4 s ago");
    EXPECT_EQ(rows[1].node, 6u);
    EXPECT_EQ(rows[1].state, "");
    EXPECT_EQ(rows[1].emcy, "");
    EXPECT_EQ(rows[2].node, 26u);
    EXPECT_EQ(rows[2].state, "Unknown state 0x10");
    EXPECT_EQ(rows[3].node, 127u);
    EXPECT_EQ(rows[3].heard, "7.4 s ago");

    // Ages are in µs. Under 10 s one decimal is shown, cut rather than rounded, so 9.99 s gives
    // 9.9. From 10 s whole seconds are shown, then minutes with two-digit seconds, then hours with
    // two-digit minutes. Negative ages show 0.0 s.
    const std::pair<int64_t, const char*> ages[] = {
        {0, "0.0 s ago"},
        {9990000, "9.9 s ago"},
        {12 * s, "12 s ago"},
        {185 * s, "3 min 05 s ago"},
        {7380 * s, "2 h 03 min ago"},
        {-5 * s, "0.0 s ago"},
    };
    for (const auto& [ago, text] : ages) EXPECT_EQ(heard_text(ago), text);
}

}  // namespace
