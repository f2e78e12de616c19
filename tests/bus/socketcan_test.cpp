// The SocketCAN back-end: the mapping of frames, the back-end on a socketpair standing in
// for the CAN socket, and, where a vcan0 interface exists, on the kernel's CAN stack with
// can-utils' cansend and candump on the other side and the interface taken down and up
// while open. No GTK, so it also runs in the virtual machine of scripts/vm-can-test.sh.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/can/error.h>
#include <net/if.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "bus.h"
#include "bus_socketcan.h"
#include "bus_test_util.h"
#include "candump.h"

namespace {

TEST(SocketcanMapping, FramesMapBothWaysAndErrorFramesAreNotFrames) {
    struct Case {
        canid_t can_id;
        uint8_t dlc;
        uint32_t id;
        uint16_t flags;
        uint8_t len;
    };
    const Case cases[] = {
        {0x123, 0, 0x123, 0, 0},
        {0x7FF, 8, 0x7FF, 0, 8},
        {0x1ABCDEF0 | CAN_EFF_FLAG, 4, 0x1ABCDEF0, CAN_FLAG_EXTENDED, 4},
        {0x000 | CAN_EFF_FLAG, 1, 0x000, CAN_FLAG_EXTENDED, 1},
        {0x605 | CAN_RTR_FLAG, 3, 0x605, CAN_FLAG_REMOTE, 3},
        {0x1FFFFFFF | CAN_EFF_FLAG | CAN_RTR_FLAG, 0, 0x1FFFFFFF, CAN_FLAG_EXTENDED | CAN_FLAG_REMOTE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.can_id);
        struct can_frame cf = {};
        cf.can_id = c.can_id;
        cf.can_dlc = c.dlc;
        for (int i = 0; i < 8; ++i) cf.data[i] = static_cast<uint8_t>(0xA0 + i);
        CanMsg m;
        ASSERT_TRUE(socketcan_to_msg(cf, &m));
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.flags, c.flags);
        EXPECT_EQ(m.len, c.len);
        for (int i = 0; i < 8; ++i)  // remote frames carry no data
            EXPECT_EQ(m.data[i], !(c.flags & CAN_FLAG_REMOTE) && i < c.len ? 0xA0 + i : 0) << i;
        struct can_frame back = socketcan_from_msg(m);
        EXPECT_EQ(back.can_id, c.can_id);
        EXPECT_EQ(back.can_dlc, c.dlc);
    }
    // A length above 8 goes out as 8; the identifier keeps the bits of its kind only.
    CanMsg odd = th::frame(0x1234, {1, 2, 3, 4, 5, 6, 7, 8});
    odd.len = 15;
    struct can_frame out = socketcan_from_msg(odd);
    EXPECT_EQ(out.can_id, 0x234u);
    EXPECT_EQ(out.can_dlc, 8);

    struct can_frame err = {};
    err.can_id = CAN_ERR_FLAG | CAN_ERR_BUSOFF | CAN_ERR_ACK;
    err.can_dlc = 8;
    CanMsg m;
    EXPECT_FALSE(socketcan_to_msg(err, &m));
    EXPECT_EQ(socketcan_error_text(err.can_id), "no acknowledgement, bus-off");
}

// The SocketCAN back-end on one end of a socketpair; the test is the CAN network.
class SocketcanPair : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, sv), 0);
        bus = bus_wrap(&BUS_SOCKETCAN, socketcan_attach(sv[0], "can0", rec.hooks()));
        ASSERT_NE(bus, nullptr);
    }
    void TearDown() override {
        bus_close(bus);
        if (sv[1] >= 0) close(sv[1]);
    }
    void put(const struct can_frame& cf) { ASSERT_EQ(write(sv[1], &cf, sizeof cf), static_cast<ssize_t>(sizeof cf)); }
    void put_bytes(size_t n) {
        std::vector<char> junk(n, 'j');
        ASSERT_EQ(write(sv[1], junk.data(), n), static_cast<ssize_t>(n));
    }
    static struct can_frame frame(canid_t id, std::vector<uint8_t> data) {
        struct can_frame cf = {};
        cf.can_id = id;
        cf.can_dlc = static_cast<uint8_t>(data.size());
        for (size_t i = 0; i < data.size(); ++i) cf.data[i] = data[i];
        return cf;
    }
    int sv[2] = {-1, -1};
    Bus* bus = nullptr;
    Recorder rec;
};

TEST_F(SocketcanPair, FramesWaitingTogetherArriveAsOneBatchWithoutErrorFramesOrShortRecords) {
    put(frame(0x705, {0x05}));
    put(frame(0x18FF0A05 | CAN_EFF_FLAG, {1, 2}));
    struct can_frame busoff = frame(CAN_ERR_FLAG | CAN_ERR_BUSOFF, {0, 0, 0, 0, 0, 0, 0, 0});
    put(busoff);
    put_bytes(7);   // a short record
    put_bytes(72);  // a CAN FD sized record
    put(frame(0x605 | CAN_RTR_FLAG, {}));
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() >= 3; }));
    pump_briefly();
    ASSERT_EQ(rec.batches.size(), 1u);
    const std::vector<CanMsg>& b = rec.batches[0];
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].id, 0x705u);
    EXPECT_EQ(b[1].id, 0x18FF0A05u);
    EXPECT_EQ(b[1].flags, CAN_FLAG_EXTENDED);
    EXPECT_EQ(b[1].len, 2);
    EXPECT_EQ(b[2].flags, CAN_FLAG_REMOTE);
    const BusStats st = bus_stats(bus);
    EXPECT_EQ(st.error_frames, 1u);
    EXPECT_EQ(st.bad_input, 2u);
    EXPECT_TRUE(rec.noted("can0: CAN error frame: bus-off (1 so far)"));
    EXPECT_TRUE(rec.noted("can0: a record of 7 bytes is not a CAN frame (16 bytes); ignored"));
}

TEST_F(SocketcanPair, SentFramesReachTheSocketAndARefusedSendFails) {
    CanMsg ext = th::frame(0x1ABCDEF0, {0xFF});
    ext.flags = CAN_FLAG_EXTENDED;
    EXPECT_EQ(bus_send(bus, th::frame(0x605, {0x40, 0x00, 0x10, 0x00})), 1);
    EXPECT_EQ(bus_send(bus, ext), 1);
    struct can_frame got[2];
    ASSERT_EQ(read(sv[1], &got[0], sizeof got[0]), static_cast<ssize_t>(sizeof got[0]));
    ASSERT_EQ(read(sv[1], &got[1], sizeof got[1]), static_cast<ssize_t>(sizeof got[1]));
    EXPECT_EQ(got[0].can_id, 0x605u);
    EXPECT_EQ(got[0].can_dlc, 4);
    EXPECT_EQ(got[0].data[0], 0x40);
    EXPECT_EQ(got[1].can_id, 0x1ABCDEF0u | CAN_EFF_FLAG);

    // Nobody reads: the socket's queue fills up and a send is refused, not waited for.
    int refused_after = -1;
    for (int i = 0; i < 100000 && refused_after < 0; ++i)
        if (bus_send(bus, th::frame(0x80, {})) <= 0) refused_after = i;
    ASSERT_GE(refused_after, 0);
    EXPECT_EQ(bus_stats(bus).refused_sends, 1u);
    EXPECT_TRUE(rec.noted("can0: a frame could not be sent: "));
}

TEST_F(SocketcanPair, AClosedSocketIsNotedOnceAndNothingSpins) {
    close(sv[1]);
    sv[1] = -1;
    ASSERT_TRUE(pump_until([&] { return rec.noted("the CAN socket was closed"); }));
    pump_briefly();
    EXPECT_EQ(rec.notes.size(), 1u);  // a watch left on the closed socket would note it again and again
    EXPECT_EQ(bus_send(bus, th::frame(0x80, {})), 0);
}

// A program from PATH run to its end: its exit status (-1 when it could not be started)
// and what it wrote to stderr.
int run_program(std::vector<std::string> args, std::string* err_text = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    gchar* err = nullptr;
    gint wait = 0;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                                  nullptr, nullptr, &err, &wait, nullptr);
    if (err_text) *err_text = err ? err : "";
    g_free(err);
    if (!ran) return -1;
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
}

bool on_path(const char* program) {
    gchar* path = g_find_program_in_path(program);
    g_free(path);
    return path != nullptr;
}

// candump -L on vcan0 beside the test: its lines are taken as they come.
struct Candump {
    GPid pid = 0;
    int out_fd = -1;
    std::string out;

    Candump() {
        std::vector<std::string> args = {"candump", "-L", "vcan0"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        GError* e = nullptr;
        g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                 nullptr, &pid, nullptr, &out_fd, nullptr, &e);
        EXPECT_EQ(e, nullptr) << (e ? e->message : "");
        g_clear_error(&e);
        if (out_fd >= 0) fcntl(out_fd, F_SETFL, fcntl(out_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Candump() {
        if (pid) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            g_spawn_close_pid(pid);
        }
        if (out_fd >= 0) close(out_fd);
    }
    // Takes what candump has written so far.
    void take() {
        char buf[4096];
        ssize_t n;
        while (out_fd >= 0 && (n = read(out_fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    }
    // The complete lines, time stamps left out ("vcan0 123#11"), except those of `skip`.
    std::vector<std::string> frames(const std::string& skip) const {
        std::vector<std::string> got;
        for (size_t a = 0, b; (b = out.find('\n', a)) != std::string::npos; a = b + 1) {
            const std::string line = out.substr(a, b - a);
            const size_t at = line.find(") ");
            const std::string frame = at == std::string::npos ? line : line.substr(at + 2);
            if (frame != skip) got.push_back(frame);
        }
        return got;
    }
};

// On the kernel's CAN stack: needs CAN support and an interface vcan0 that is up
// (ip link add dev vcan0 type vcan && ip link set up vcan0).
class Vcan : public ::testing::Test {
  protected:
    void SetUp() override {
        const int probe = socket(PF_CAN, SOCK_RAW, CAN_RAW);
        if (probe < 0) GTEST_SKIP() << "this kernel has no SocketCAN support: the test needs a vcan0 interface";
        close(probe);
        if (if_nametoindex("vcan0") == 0)
            GTEST_SKIP() << "no vcan0 interface (ip link add dev vcan0 type vcan && ip link set up vcan0)";
    }
    void TearDown() override {
        for (Bus* b : buses) bus_close(b);
        if (taken_down) run_program({"ip", "link", "set", "vcan0", "up"});
    }
    Bus* open(Recorder& rec) {
        std::string err;
        Bus* bus = bus_open("socketcan:vcan0", "", rec.hooks(), &err);
        EXPECT_NE(bus, nullptr) << err;
        if (bus) buses.push_back(bus);
        return bus;
    }
    std::vector<Bus*> buses;
    bool taken_down = false;
};

TEST_F(Vcan, FramesGoBetweenTwoBusesAndNotBackToTheSender) {
    Recorder a, b;
    Bus* one = open(a);
    Bus* two = open(b);
    ASSERT_TRUE(one && two);
    CanMsg ext = th::frame(0x1ABCDEF0, {9, 8, 7});
    ext.flags = CAN_FLAG_EXTENDED;
    EXPECT_EQ(bus_send(one, th::frame(0x705, {0x7F})), 1);
    EXPECT_EQ(bus_send(one, ext), 1);
    ASSERT_TRUE(pump_until([&] { return b.frame_count() >= 2; }));
    std::vector<CanMsg> got = b.all_frames();
    EXPECT_EQ(got[0].id, 0x705u);
    EXPECT_EQ(got[1].id, 0x1ABCDEF0u);
    EXPECT_EQ(got[1].flags, CAN_FLAG_EXTENDED);
    EXPECT_EQ(got[1].len, 3);
    EXPECT_EQ(a.frame_count(), 0u);  // a socket does not get its own frames back
}

// Each frame in cansend's and candump's notation (the same for classic frames) and as the
// back-end hands it on: 11-bit and 29-bit identifiers, 0 to 8 data bytes, remote frames
// with and without a length.
struct KernelFrame {
    const char* text;
    uint32_t id;
    uint16_t flags;
    uint8_t len;
    const char* data;
};
constexpr KernelFrame KERNEL_FRAMES[] = {
    {"123#", 0x123, 0, 0, ""},
    {"7FF#FF", 0x7FF, 0, 1, "FF"},
    {"000#8105", 0x000, 0, 2, "81 05"},
    {"605#400010", 0x605, 0, 3, "40 00 10"},
    {"585#43001000", 0x585, 0, 4, "43 00 10 00"},
    {"001#0102030405", 0x001, 0, 5, "01 02 03 04 05"},
    {"285#00FF00FF00FF", 0x285, 0, 6, "00 FF 00 FF 00 FF"},
    {"705#11223344556677", 0x705, 0, 7, "11 22 33 44 55 66 77"},
    {"185#0123456789ABCDEF", 0x185, 0, 8, "01 23 45 67 89 AB CD EF"},
    {"00000123#", 0x123, CAN_FLAG_EXTENDED, 0, ""},
    {"00000000#AA", 0x0, CAN_FLAG_EXTENDED, 1, "AA"},
    {"1ABCDEF0#01020304", 0x1ABCDEF0, CAN_FLAG_EXTENDED, 4, "01 02 03 04"},
    {"1FFFFFFF#0102030405060708", 0x1FFFFFFF, CAN_FLAG_EXTENDED, 8, "01 02 03 04 05 06 07 08"},
    {"705#R", 0x705, CAN_FLAG_REMOTE, 0, ""},
    {"605#R3", 0x605, CAN_FLAG_REMOTE, 3, ""},
    {"18FF0A05#R8", 0x18FF0A05, CAN_FLAG_REMOTE | CAN_FLAG_EXTENDED, 8, ""},
};

CanMsg msg_of(const KernelFrame& k) {
    CanMsg m = th::frame(k.id, th::bytes_from_text(k.data));
    m.len = k.len;
    m.flags = k.flags;
    return m;
}

void expect_same(const CanMsg& got, const CanMsg& want, const char* text) {
    EXPECT_EQ(got.id, want.id) << text;
    EXPECT_EQ(got.flags, want.flags) << text;
    EXPECT_EQ(got.len, want.len) << text;
    EXPECT_EQ(th::bytes_text(got.data, 8), th::bytes_text(want.data, 8)) << text;
}

TEST_F(Vcan, FramesOfCansendArriveAndSentFramesReachCandump) {
    if (!on_path("cansend") || !on_path("candump")) GTEST_SKIP() << "can-utils (cansend, candump) is not installed";
    Recorder rec;
    Bus* bus = open(rec);
    ASSERT_NE(bus, nullptr);

    // In: cansend's frames as the back-end hands them on, in the order sent.
    for (const KernelFrame& k : KERNEL_FRAMES) ASSERT_EQ(run_program({"cansend", "vcan0", k.text}), 0) << k.text;
    ASSERT_TRUE(pump_until([&] { return rec.frame_count() >= std::size(KERNEL_FRAMES); })) << rec.frame_count();
    const std::vector<CanMsg> got = rec.all_frames();
    ASSERT_EQ(got.size(), std::size(KERNEL_FRAMES));
    for (size_t i = 0; i < got.size(); ++i) expect_same(got[i], msg_of(KERNEL_FRAMES[i]), KERNEL_FRAMES[i].text);

    // Out: once candump shows a marker frame it listens; then the table goes out.
    Candump dump;
    const std::string marker = "vcan0 7EE#AA";
    int round = 0;
    ASSERT_TRUE(pump_until([&] { return dump.out.find(marker) != std::string::npos; },
                           [&] {
                               if (round++ % 10 == 0) bus_send(bus, th::frame(0x7EE, {0xAA}));
                               dump.take();
                           }))
        << "candump showed no frame: " << dump.out;
    for (const KernelFrame& k : KERNEL_FRAMES) EXPECT_EQ(bus_send(bus, msg_of(k)), 1) << k.text;
    ASSERT_TRUE(
        pump_until([&] { return dump.frames(marker).size() >= std::size(KERNEL_FRAMES); }, [&] { dump.take(); }))
        << dump.out;
    const std::vector<std::string> seen = dump.frames(marker);
    ASSERT_EQ(seen.size(), std::size(KERNEL_FRAMES)) << dump.out;
    for (size_t i = 0; i < seen.size(); ++i) {
        const KernelFrame& k = KERNEL_FRAMES[i];
        EXPECT_EQ(seen[i], std::string("vcan0 ") + k.text);
        // The project's log reader takes candump's own lines as they are.
        CandumpRecord r;
        std::string why;
        ASSERT_EQ(candump_parse("(1.000000) " + seen[i], &r, &why), CANDUMP_FRAME) << seen[i] << ": " << why;
        expect_same(r.msg, msg_of(k), k.text);
    }
    EXPECT_EQ(rec.frame_count(), got.size());  // nor does candump's socket send anything back
}

TEST_F(Vcan, WhileTheInterfaceIsDownSendsAreRefusedAndAfterItIsUpFramesFlowAgain) {
    Recorder a, b;
    Bus* one = open(a);
    ASSERT_NE(one, nullptr);
    std::string why;
    if (run_program({"ip", "link", "set", "vcan0", "down"}, &why) != 0)
        GTEST_SKIP() << "vcan0 can not be taken down here (iproute2's ip and root needed): " << why;
    taken_down = true;

    // The open socket hears of it once; a send is refused, counted and said why.
    ASSERT_TRUE(pump_until([&] { return a.noted("vcan0: Network is down"); })) << a.notes.size();
    EXPECT_EQ(bus_send(one, th::frame(0x705, {0x05})), 0);
    EXPECT_EQ(bus_stats(one).refused_sends, 1u);
    EXPECT_TRUE(a.noted("vcan0: a frame could not be sent: Network is down (the interface is down)"));
    pump_briefly();
    EXPECT_EQ(a.notes.size(), 2u) << "a socket error left pending would be noted again and again";
    // A bus opened meanwhile says once that nothing goes through until the interface is up.
    Bus* two = open(b);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(b.notes, std::vector<std::string>{"vcan0 is down: nothing is sent or received until it is brought up "
                                                "(ip link set vcan0 up type can bitrate 125000)"});

    // Up again: the first send of either bus goes out, the new one's before the main loop ran.
    ASSERT_EQ(run_program({"ip", "link", "set", "vcan0", "up"}, &why), 0) << why;
    taken_down = false;
    EXPECT_EQ(bus_send(one, th::frame(0x705, {0x05})), 1);
    EXPECT_EQ(bus_send(two, th::frame(0x706, {0x7F})), 1);
    ASSERT_TRUE(pump_until([&] { return a.frame_count() >= 1 && b.frame_count() >= 1; }));
    EXPECT_EQ(th::texts(a.all_frames()), std::vector<std::string>{"706: 7F"});
    EXPECT_EQ(th::texts(b.all_frames()), std::vector<std::string>{"705: 05"});
    EXPECT_EQ(bus_stats(one).refused_sends, 1u);
    EXPECT_EQ(bus_stats(two).refused_sends, 0u);
    EXPECT_EQ(b.notes.size(), 1u) << b.notes.back();
}

}  // namespace
