// candump log lines (byte-exact formatting, parsing of good and bad lines), the frame log
// of --log, replay pacing counted in polls, and python-can reading what quorvel wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include "bus.h"
#include "bus_test_util.h"
#include "candump.h"
#include "frame_log.h"
#include "temp_dir.h"

namespace {

CanMsg with_flags(CanMsg m, uint16_t flags, uint8_t len) {
    m.flags = flags;
    m.len = len;
    return m;
}

// Every kind of frame the log must keep apart.
std::vector<CanMsg> frame_zoo() {
    std::vector<CanMsg> out;
    for (uint8_t len = 0; len <= 8; ++len) {
        CanMsg m = th::frame(0x100 + len, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
        m.len = len;
        out.push_back(m);
    }
    out.push_back(with_flags(th::frame(0x1ABCDEF0, {0xDE, 0xAD}), CAN_FLAG_EXTENDED, 2));
    out.push_back(with_flags(th::frame(0x00000005, {}), CAN_FLAG_EXTENDED, 0));
    out.push_back(with_flags(th::frame(0x605, {}), CAN_FLAG_REMOTE, 0));
    out.push_back(with_flags(th::frame(0x1FFFFFFF, {}), CAN_FLAG_REMOTE | CAN_FLAG_EXTENDED, 3));
    out.push_back(th::frame(0x7FF, {0x00}));
    return out;
}

// Each case is formatted, compared byte for byte with the expected line, then parsed back, so
// writer and reader are checked against each other.
TEST(CandumpLines, FramesAreWrittenByteExact) {
    struct Case {
        CanMsg msg;
        int64_t time_us;
        const char* line;
    };
    // A length of 15 is beyond the 8 bytes a classic frame holds; the expected line carries only
    // the first eight data bytes, and the parse gives back 8.
    CanMsg long_one = th::frame(0x123, {1, 2, 3, 4, 5, 6, 7, 8});
    long_one.len = 15;
    // Time stamps split into whole seconds and six microsecond digits (42 µs gives 0.000042).
    // Extended identifiers are padded to eight hex digits, standard ones to three. A remote frame
    // writes no data and appends its length digit only when it is not zero, so 605#R and 605#R3
    // differ.
    const Case cases[] = {
        {th::frame(0x000, {}), 42, "(0.000042) can0 000#\n"},
        {th::frame(0x705, {0x05}), 1700000000123456, "(1700000000.123456) can0 705#05\n"},
        {th::frame(0x7FF, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0xFF}), 1000000,
         "(1.000000) can0 7FF#DEADBEEF001122FF\n"},
        {with_flags(th::frame(0x18FF0A05, {0x0a}), CAN_FLAG_EXTENDED, 1), 5, "(0.000005) can0 18FF0A05#0A\n"},
        {with_flags(th::frame(0x5, {}), CAN_FLAG_EXTENDED, 0), 5, "(0.000005) can0 00000005#\n"},
        {with_flags(th::frame(0x605, {0x40}), CAN_FLAG_REMOTE, 0), 5, "(0.000005) can0 605#R\n"},
        {with_flags(th::frame(0x605, {0x40}), CAN_FLAG_REMOTE, 3), 5, "(0.000005) can0 605#R3\n"},
        {long_one, 5, "(0.000005) can0 123#0102030405060708\n"},
    };
    for (const Case& c : cases) {
        // CANDUMP_LINE_MAX is the buffer size candump_format is given, so the longest case must
        // fit in it.
        char line[CANDUMP_LINE_MAX];
        size_t n = candump_format(line, c.time_us, "can0", c.msg);
        EXPECT_EQ(std::string(line, n), c.line);
        CandumpRecord back;
        std::string why;
        ASSERT_EQ(candump_parse(std::string(line, n), &back, &why), CANDUMP_FRAME) << c.line << why;
        EXPECT_EQ(back.time_us, c.time_us);
        // The expected identifier is masked to 29 bits for extended frames and 11 bits otherwise,
        // e.g. 0x18FF0A05 passes unchanged under 0x1FFFFFFF.
        EXPECT_EQ(back.msg.id, c.msg.id & (c.msg.flags & CAN_FLAG_EXTENDED ? 0x1FFFFFFFu : 0x7FFu));
        EXPECT_EQ(back.msg.flags, c.msg.flags);
        // The length read back is clamped to 8, matching what was written: long_one's 15 becomes
        // 8.
        EXPECT_EQ(back.msg.len, c.msg.len > 8 ? 8 : c.msg.len);
    }
}

TEST(CandumpLines, OtherWritersLinesAreReadAndBadOnesSaySo) {
    CandumpRecord r;
    std::string why;
    // Dots between the data bytes, a trailing fourth field "T" and a CR LF ending are all
    // accepted; 1.5 s becomes 1500000 µs.
    ASSERT_EQ(candump_parse("(1.5) vcan0 123#11.22.33 T\r\n", &r, &why), CANDUMP_FRAME) << why;  // python-can, dots
    EXPECT_EQ(r.time_us, 1500000);
    EXPECT_EQ(r.msg.len, 3);
    EXPECT_EQ(r.msg.data[2], 0x33);
    // Lower-case hex digits are read in both the identifier and the data.
    ASSERT_EQ(candump_parse("(1.0) can0 1abcdef0#aabb", &r, &why), CANDUMP_FRAME) << why;
    EXPECT_EQ(r.msg.id, 0x1ABCDEF0u);
    EXPECT_EQ(r.msg.data[0], 0xAA);
    // An identifier with a bit set above the 29 identifier bits is classed as an error frame
    // rather than as a bad line.
    EXPECT_EQ(candump_parse("(1.0) can0 20000080#0000000000000000", &r, &why), CANDUMP_ERROR_FRAME);
    // A line of only blanks and a newline is empty, not bad.
    EXPECT_EQ(candump_parse("   \n", &r, &why), CANDUMP_EMPTY);

    // Each bad line must be rejected, and its reason must contain the paired text.
    const std::pair<const char*, const char*> bad[] = {
        {"(1.0) can0 12#11", "the identifier has 2 hex digits"},
        {"(1.0) can0 800#", "the 11-bit identifier is out of range"},
        {"(1.0) can0 40000000#", "the 29-bit identifier is out of range"},
        {"(x.0) can0 123#", "the time stamp is not"},
        {"1.0 can0 123#", "the time stamp is not"},
        {"(1.0) can0 123#1", "the data is not pairs of hex digits"},
        {"(1.0) can0 123#GG", "the data is not pairs of hex digits"},
        {"(1.0) can0 123#112233445566778899", "more than 8 data bytes"},
        {"(1.0) can0 123##01122", "a CAN FD frame"},
        {"(1.0) can0 123#R9", "a remote frame's length must be one digit 0..8"},
        {"(1.0) can0", "expected \"(seconds.microseconds) interface ID#data\""},
        {"(1.0) can0 123#11 X", "unknown fourth field"},
        {"(1.0) can0 12311", "no '#'"},
        {"Mon Jan 1 junk junk junk", "too many fields"},
    };
    for (const auto& b : bad) {
        // The reason is cleared first so text left from the previous line can not satisfy the find
        // below.
        why.clear();
        EXPECT_EQ(candump_parse(b.first, &r, &why), CANDUMP_BAD) << b.first;
        EXPECT_NE(why.find(b.second), std::string::npos) << b.first << " gave: " << why;
    }
}

// The log is opened for appending, writes each batch in order, and keeps any earlier contents.
TEST(FrameLog, BatchesAreAppendedAsCandumpLines) {
    TempDir tmp;
    // This line was written before the log was opened and must still be first afterwards.
    tmp.write("bus.log", "(1.000000) can0 001#\n");  // an older run: kept
    std::string err;
    FrameLog* log = frame_log_open(tmp.path("bus.log"), &err);
    ASSERT_NE(log, nullptr) << err;
    std::vector<CanMsg> batch = {th::frame(0x705, {5}), th::frame(0x185, {1, 2})};
    ASSERT_EQ(frame_log_write(log, "can1", batch.data(), 2, &err), 0);
    // A second write of only the first frame of the batch checks that the count, not the vector's
    // size, limits what is logged.
    ASSERT_EQ(frame_log_write(log, "can1", batch.data(), 1, &err), 0);
    frame_log_close(log);
    const std::string text = tmp.read("bus.log");
    std::vector<std::string> tails;
    // Each newline-ended line has its time stamp cut off, because frame_log_write stamps with the
    // current time and only the interface and frame can be predicted.
    for (size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1) {
        const std::string line = text.substr(a, b - a);
        ASSERT_EQ(line[0], '(');
        tails.push_back(line.substr(line.find(')') + 1));
    }
    EXPECT_EQ(tails, (std::vector<std::string>{" can0 001#", " can1 705#05", " can1 185#0102", " can1 705#05"}));

    // Opening fails when the folder does not exist; the error names the --log option, the path and
    // the system's reason.
    EXPECT_EQ(frame_log_open(tmp.path("no/such/folder/bus.log"), &err), nullptr);
    EXPECT_NE(err.find("--log " + tmp.path("no/such/folder/bus.log") + ": No such file or directory"),
              std::string::npos)
        << err;
}

// Replay: time passes only through bus_poll, so pacing is counted in polls.
class Replay : public ::testing::Test {
  protected:
    void TearDown() override { bus_close(bus); }
    // The speed suffix, such as ":2" or ":0", is appended straight after the file path in the bus
    // value.
    void open(const std::string& text, const std::string& speed = "") {
        tmp.write("trace.log", text);
        std::string err;
        bus = bus_open("replay:" + tmp.path("trace.log") + speed, "", rec.hooks(), &err);
        ASSERT_NE(bus, nullptr) << err;
    }
    // Runs one bus_poll of the given milliseconds and returns only the identifiers of the frames
    // it delivered.
    std::vector<uint32_t> poll_ids(uint32_t ms) {
        std::vector<CanMsg> in;
        bus_poll(bus, ms, &in);
        std::vector<uint32_t> ids;
        for (const CanMsg& m : in) ids.push_back(m.id);
        return ids;
    }
    TempDir tmp;
    Recorder rec;
    Bus* bus = nullptr;
};

const char* TRACE_TEXT =
    "(100.000000) can0 001#01\n"
    "(100.010000) can0 002#02\n"
    "this is no candump line\n"
    "(100.020000) can0 20000004#0000000000000000\n"
    "\n"
    "(100.050000) can0 003#03 R\n"
    "(101.000000) can0 004#R\n";

TEST_F(Replay, FramesComeAtTheirRecordedPaceAndBadLinesAreReportedByNumber) {
    open(TRACE_TEXT);
    using Ids = std::vector<uint32_t>;
    // The first frame is due at once, so a poll of 0 ms delivers it.
    EXPECT_EQ(poll_ids(0), Ids{0x001});
    EXPECT_EQ(poll_ids(9), Ids{});
    // 9 ms plus 1 ms reaches the 10 ms offset of frame 0x002; 39 plus 1 more reaches 50 ms, and
    // 949 plus 1 reaches 1000 ms.
    EXPECT_EQ(poll_ids(1), Ids{0x002});
    EXPECT_EQ(poll_ids(39), Ids{});
    EXPECT_EQ(poll_ids(1), Ids{0x003});
    EXPECT_EQ(poll_ids(949), Ids{});
    EXPECT_EQ(poll_ids(1), Ids{0x004});  // the last frame: the end of the file is told with it
    EXPECT_EQ(poll_ids(1000), Ids{});
    // The bad line is reported by its number and reason; the blank line counts neither as a frame
    // nor as a bad line.
    EXPECT_EQ(rec.notes,
              (std::vector<std::string>{
                  "Replay " + tmp.path("trace.log") +
                      " line 3: not a candump record (too many fields): \"this is no candump line\"; skipped",
                  "Replay of " + tmp.path("trace.log") +
                      " ended: 4 frame(s) played, 1 error frame(s) not played, 1 bad line(s) skipped"}));
    EXPECT_EQ(poll_ids(1000), Ids{});
    EXPECT_EQ(rec.notes.size(), 2u);  // the end is told once
    // Frames the plug-ins send go nowhere but are taken.
    EXPECT_GT(bus_send(bus, th::frame(0x601, {0x40})), 0);
}

// With speed 2 each gap in the trace is halved: frame 0x003 at 50 ms of trace comes at 25 ms,
// after the polls of 5 and 20 ms.
TEST_F(Replay, SpeedScalesThePaceAndZeroPlaysAtOnce) {
    using Ids = std::vector<uint32_t>;
    open(TRACE_TEXT, ":2");
    EXPECT_EQ(poll_ids(0), Ids{0x001});
    EXPECT_EQ(poll_ids(5), Ids{0x002});  // 10 ms of the trace in 5 ms
    EXPECT_EQ(poll_ids(20), Ids{0x003});
    // The bus is set to null so the next open starts fresh and TearDown does not close it twice.
    bus_close(bus);
    bus = nullptr;

    open(TRACE_TEXT, ":0");
    EXPECT_EQ(poll_ids(0), (Ids{0x001, 0x002, 0x003, 0x004}));
    EXPECT_TRUE(rec.noted("ended: 4 frame(s) played"));
}

// Frame 0x002 is stamped earlier than 0x001 and comes in the same first poll. Frame 0x003 comes
// 1000 ms in, which is 6.0 minus 5.0, not 6.0 minus 4.0. The colon inside "a:b.log" is not read as
// a speed.
TEST_F(Replay, ATraceGoingBackInTimePlaysAtOnceAndAColonInTheNameIsNoSpeed) {
    using Ids = std::vector<uint32_t>;
    tmp.write("a:b.log", "(5.0) can0 001#\n(4.0) can0 002#\n(6.0) can0 003#\n");
    std::string err;
    bus = bus_open("replay:" + tmp.path("a:b.log"), "", rec.hooks(), &err);
    ASSERT_NE(bus, nullptr) << err;
    EXPECT_EQ(poll_ids(0), (Ids{0x001, 0x002}));
    EXPECT_EQ(poll_ids(999), Ids{});
    EXPECT_EQ(poll_ids(1), Ids{0x003});
}

TEST_F(Replay, ALongJunkLineIsSkippedWithoutHarm) {
    // A 100000-byte line between two good records is reported as too long with a short excerpt,
    // and the record after it is still played.
    open("(1.0) can0 001#\n" + std::string(100000, 'z') + "\n(1.0) can0 002#\n", ":0");
    EXPECT_EQ(poll_ids(0), (std::vector<uint32_t>{0x001, 0x002}));
    EXPECT_TRUE(rec.noted("line 2: line too long for a candump record: \"zzzz"));
}

TEST(PythonCan, ReadsEveryFrameOfALogQuorvelWrote) {
    // The test is skipped when no interpreter was configured or the can module fails to import.
    const std::string check = std::string(QV_PYTHON3) + " -c 'import can'";
    if (std::string(QV_PYTHON3).empty() || system((check + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python-can is not installed (Debian package python3-can)";
    TempDir tmp;
    std::string err;
    FrameLog* log = frame_log_open(tmp.path("q.log"), &err);
    ASSERT_NE(log, nullptr) << err;
    const std::vector<CanMsg> zoo = frame_zoo();
    // The whole zoo goes in one batch, so every kind of frame is in the same file.
    ASSERT_EQ(frame_log_write(log, "can0", zoo.data(), static_cast<int>(zoo.size()), &err), 0);
    frame_log_close(log);

    // The script prints one line per frame: hex identifier, extended and remote flags, length,
    // upper-case data (empty for remote frames) and channel.
    tmp.write("read.py",
              "import can, sys\n"
              "for m in can.CanutilsLogReader(sys.argv[1]):\n"
              "    data = '' if m.is_remote_frame else bytes(m.data).hex().upper()\n"
              "    print('%X %d %d %d %s %s' % (m.arbitration_id, m.is_extended_id, m.is_remote_frame, m.dlc,"
              " data, m.channel))\n");
    gchar* out = nullptr;
    gint status = 0;
    std::string cmd = std::string(QV_PYTHON3) + " " + tmp.path("read.py") + " " + tmp.path("q.log");
    // The command is split by shell quoting rules and stdout is captured; status is a wait status,
    // hence WIFEXITED and WEXITSTATUS below.
    ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr));
    std::string got = out ? out : "";
    g_free(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got;

    std::string want;
    // The expected text is built from the same frames in the same format: identifiers in unpadded
    // hex and no data for remote frames, though their length still shows.
    for (const CanMsg& m : zoo) {
        std::string data;
        char b[4];
        if (!(m.flags & CAN_FLAG_REMOTE))
            for (int i = 0; i < m.len; ++i) g_snprintf(b, sizeof b, "%02X", m.data[i]), data += b;
        gchar* line = g_strdup_printf("%X %d %d %d %s can0\n", m.id, (m.flags & CAN_FLAG_EXTENDED) ? 1 : 0,
                                      (m.flags & CAN_FLAG_REMOTE) ? 1 : 0, m.len, data.c_str());
        want += line;
        g_free(line);
    }
    EXPECT_EQ(got, want);
}

}  // namespace
