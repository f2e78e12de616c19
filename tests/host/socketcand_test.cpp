// The socketcand back-end against a loopback TCP server written here: the handshake,
// frames both ways, the frame log's time stamps, junk, refusal, silence, and a server that
// drops the connection and comes back.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include "bus.h"
#include "bus_socketcand.h"
#include "bus_test_util.h"
#include "candump.h"
#include "frame_log.h"
#include "host_bus.h"
#include "socketcand_proto.h"
#include "temp_dir.h"

namespace {

// A socketcand stand-in: listens on a loopback port, one client at a time, non-blocking;
// step() accepts and reads whatever has arrived.
struct FakeServer {
    int listen_fd = -1;
    int conn = -1;
    int port = 0;
    std::string got;  // everything the client sent on the current connection
    int accepted = 0;

    FakeServer() {
        listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_fd, 4);
        socklen_t len = sizeof a;
        getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~FakeServer() {
        drop();
        close(listen_fd);
    }
    void step() {
        if (conn < 0) {
            conn = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK);
            if (conn >= 0) {
                ++accepted;
                got.clear();
            }
            return;
        }
        char buf[4096];
        ssize_t n;
        while ((n = recv(conn, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    }
    void say(const std::string& text) {
        ASSERT_EQ(send(conn, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size());
    }
    void drop() {
        if (conn >= 0) close(conn);
        conn = -1;
    }
    std::string bus_value(const char* iface = "vcan0") const {
        return "socketcand:127.0.0.1:" + std::to_string(port) + ":" + iface;
    }
};

class Socketcand : public ::testing::Test {
  protected:
    void SetUp() override { socketcand_set_timing(20, 200); }
    void TearDown() override {
        bus_close(bus);
        pump_briefly();  // lets a cancelled connect finish
        socketcand_set_timing(3000, 5000);
    }
    void open_bus(const std::string& bus_value) {
        std::string err;
        bus = bus_open(bus_value, "", rec.hooks(), &err);
        ASSERT_NE(bus, nullptr) << err;
    }
    bool until(const std::function<bool()>& done) {
        return pump_until(done, [this] { server.step(); });
    }
    bool client_sent(const std::string& text) {
        return until([&] { return server.got.find(text) != std::string::npos; });
    }
    // Accepts the client and walks it through the handshake into raw mode.
    void handshake() {
        ASSERT_TRUE(until([&] { return server.conn >= 0; }));
        server.say("< hi >");
        ASSERT_TRUE(client_sent("< open vcan0 >"));
        server.say("< ok >");
        ASSERT_TRUE(client_sent("< rawmode >"));
        server.say("< ok >");
        ASSERT_TRUE(until([&] { return rec.noted("vcan0 open in raw mode"); }));
    }
    FakeServer server;
    Recorder rec;
    Bus* bus = nullptr;
};

TEST_F(Socketcand, FramesGoBothWaysAfterTheHandshake) {
    open_bus(server.bus_value());
    EXPECT_EQ(bus_send(bus, th::frame(0x123, {1})), 0);  // not connected yet
    handshake();
    EXPECT_EQ(server.got, "< open vcan0 >< rawmode >");

    server.say(
        "< frame 123 1700000000.123456 11 22 >< frame 1AAAAAAA 2.000001 0102030405060708 >"
        "< rtr 7FF 3.5 2 >< error 20000040 >< frame 000 4.0 >");
    ASSERT_TRUE(until([&] { return rec.frame_count() >= 4; }));
    std::vector<CanMsg> in = rec.all_frames();
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].id, 0x123u);
    EXPECT_EQ(in[0].flags, 0);
    EXPECT_EQ(in[0].len, 2);
    EXPECT_EQ(in[0].data[1], 0x22);
    EXPECT_EQ(in[1].id, 0x1AAAAAAAu);
    EXPECT_EQ(in[1].flags, CAN_FLAG_EXTENDED);
    EXPECT_EQ(in[1].len, 8);
    EXPECT_EQ(in[1].data[7], 0x08);
    EXPECT_EQ(in[2].flags, CAN_FLAG_REMOTE);
    EXPECT_EQ(in[2].len, 2);
    EXPECT_EQ(in[3].len, 0);
    EXPECT_EQ(bus_stats(bus).error_frames, 1u);

    CanMsg ext = th::frame(0x1AAAAAAA, {0x01, 0xF1});
    ext.flags = CAN_FLAG_EXTENDED;
    CanMsg rtr = th::frame(0x605, {});
    rtr.flags = CAN_FLAG_REMOTE;
    rtr.len = 4;
    server.got.clear();
    EXPECT_EQ(bus_send(bus, th::frame(0x123, {0x11, 0x22})), 1);
    EXPECT_EQ(bus_send(bus, ext), 1);
    EXPECT_EQ(bus_send(bus, rtr), 1);
    EXPECT_EQ(bus_send(bus, th::frame(0x000, {})), 1);
    ASSERT_TRUE(client_sent("< send 000 0 >"));
    EXPECT_EQ(server.got, "< send 123 2 11 22 >< send 1AAAAAAA 2 01 F1 >< sendrtr 605 4 >< send 000 0 >");
}

// The client's end of the server's connection, found among this process's sockets by its
// port; -1 when there is none.
int client_socket_of(int server_conn) {
    sockaddr_in peer = {};
    socklen_t len = sizeof peer;
    if (getpeername(server_conn, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in local = {};
        len = sizeof local;
        if (fd != server_conn && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
            local.sin_family == AF_INET && local.sin_port == peer.sin_port)
            return fd;
    }
    return -1;
}

// Frames are small messages of their own: TCP must not hold one back until the previous
// one is acknowledged (an SDO exchange would wait for that every time).
TEST_F(Socketcand, EveryFrameLeavesWithoutWaitingForTheLastOnesAcknowledgement) {
    open_bus(server.bus_value());
    handshake();
    const int fd = client_socket_of(server.conn);
    ASSERT_GE(fd, 0);
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    EXPECT_EQ(nodelay, 1);
}

// The host's frame log over socketcand: a received frame is logged at the time stamp the
// server sent with it (when its interface captured it), as candump logs the kernel's; a
// frame without one (0, or beyond any date) and a sent frame at quorvel's own time.
TEST_F(Socketcand, TheFrameLogShowsEachFrameAtTheServersTimeStamp) {
    TempDir tmp;
    std::string err;
    FrameLog* log = frame_log_open(tmp.path("bus.log"), &err);
    ASSERT_NE(log, nullptr) << err;
    BusHooks hooks = host_bus_hooks();
    hooks.note = rec.hooks().note;
    bus = bus_open(server.bus_value(), "", hooks, &err);
    ASSERT_NE(bus, nullptr) << err;
    host_bus_start(bus, 5, log);
    handshake();

    const int64_t start_us = g_get_real_time();
    server.say(
        "< frame 123 1700000000.123456 11 22 >< frame 1AAAAAAA 2.000001 0102030405060708 >"
        "< rtr 7FF 3.5 2 >< frame 705 0.000000 05 >< frame 000 123456789012345.0 >");
    auto lines = [&] {
        const std::string text = tmp.read("bus.log");
        std::vector<std::string> out;
        for (size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1)
            out.push_back(text.substr(a, b - a));
        return out;
    };
    ASSERT_TRUE(until([&] { return lines().size() == 5; }));
    ASSERT_EQ(host_bus_send(th::frame(0x605, {0x40, 0x00, 0x10, 0x00})), 1);
    ASSERT_TRUE(client_sent("< send 605 4 40 00 10 00 >"));
    const int64_t end_us = g_get_real_time();
    host_bus_stop();  // closes the bus and the log
    bus = nullptr;

    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
              (std::vector<std::string>{"(1700000000.123456) vcan0 123#1122",
                                        "(2.000001) vcan0 1AAAAAAA#0102030405060708", "(3.500000) vcan0 7FF#R2"}));
    const char* local_frames[] = {"705#05", "000#", "605#40001000"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(got[3 + i]);
        CandumpRecord r;
        std::string why;
        ASSERT_EQ(candump_parse(got[3 + i], &r, &why), CANDUMP_FRAME) << why;
        EXPECT_NE(got[3 + i].find(std::string(") vcan0 ") + local_frames[i]), std::string::npos);
        EXPECT_GE(r.time_us, start_us);
        EXPECT_LE(r.time_us, end_us);
    }
}

TEST_F(Socketcand, ALostConnectionIsNotedSendsFailAndItComesBack) {
    open_bus(server.bus_value());
    handshake();
    server.drop();
    ASSERT_TRUE(until([&] { return rec.noted("the server closed the connection; retrying every 1 s"); }));
    EXPECT_EQ(bus_send(bus, th::frame(0x123, {1})), 0);
    EXPECT_EQ(bus_stats(bus).refused_sends, 1u);

    // The server comes back: the client connects again by itself.
    handshake();
    EXPECT_EQ(server.accepted, 2);
    server.say("< frame 705 9.0 05 >");
    ASSERT_TRUE(until([&] { return rec.frame_count() == 1; }));
    EXPECT_EQ(bus_send(bus, th::frame(0x123, {1})), 1);
}

TEST_F(Socketcand, JunkIsReportedAndSkippedAndOnlyFramesAreDelivered) {
    open_bus(server.bus_value());
    handshake();
    server.say(
        "garbage < frame XYZ 1.0 >< frame 123 1.0 112 >< frame 123 1.0 1122334455667788AA >"
        "< nonsense >< frame 123 >< rtr 123 1.0 9 >< frame 1234 1.0 >< frame 123 1.0 zz >");
    server.say("<" + std::string(500, 'x') + ">");  // an overlong message
    server.say("< frame 124 1.0 01 >");             // still understood after all that
    ASSERT_TRUE(until([&] { return rec.frame_count() == 1; }));
    pump_briefly([this] { server.step(); });
    ASSERT_EQ(rec.frame_count(), 1u);
    EXPECT_EQ(rec.all_frames()[0].id, 0x124u);
    EXPECT_GE(bus_stats(bus).bad_input, 9u);
    EXPECT_TRUE(rec.noted("junk from the server ignored: \"garbage\""));
    EXPECT_TRUE(rec.noted("message not understood, ignored: bad identifier \"XYZ\""));
}

TEST_F(Socketcand, ARefusedOpenASilentServerAndNoServerAreNotedAndRetried) {
    open_bus(server.bus_value());
    ASSERT_TRUE(until([&] { return server.conn >= 0; }));
    server.say("< hi >");
    ASSERT_TRUE(client_sent("< open vcan0 >"));
    server.say("< error could not open bus >");
    ASSERT_TRUE(until([&] { return rec.noted("the server refused (could not open bus)"); }));
    server.drop();

    // Next time the server accepts and says nothing.
    ASSERT_TRUE(until([&] { return server.accepted == 2; }));
    ASSERT_TRUE(until([&] { return rec.noted("no answer from the server to open vcan0 in raw mode"); }));
    EXPECT_EQ(bus_send(bus, th::frame(0x123, {1})), 0);
    bus_close(bus);
    bus = nullptr;

    // Nobody listens at all.
    int port = server.port;
    close(server.listen_fd);
    server.listen_fd = socket(AF_INET, SOCK_STREAM, 0);  // closed again by the destructor
    Recorder none;
    std::string err;
    bus = bus_open("socketcand:127.0.0.1:" + std::to_string(port) + ":vcan0", "", none.hooks(), &err);
    ASSERT_NE(bus, nullptr) << err;
    ASSERT_TRUE(pump_until([&] { return none.noted("can not connect ("); }));
    EXPECT_EQ(bus_send(bus, th::frame(0x123, {1})), 0);
}

TEST(SocketcandProtocol, StreamSplitsMessagesAcrossReadsAndReportsJunk) {
    ScdStream s;
    std::vector<std::string> msgs, junk;
    auto on_msg = [&](const std::string& m) { msgs.push_back(m); };
    auto on_junk = [&](const std::string& j) { junk.push_back(j); };
    const std::string text = "< hi >\n<ok>  < frame 123 1.0 11 >x<frame 1";
    for (char c : text) scd_feed(s, &c, 1, on_msg, on_junk);  // one byte per read
    EXPECT_EQ(msgs, (std::vector<std::string>{"hi", "ok", "frame 123 1.0 11"}));
    EXPECT_EQ(junk, std::vector<std::string>{"x"});
    scd_feed(s, "<", 1, on_msg, on_junk);  // the unterminated message before is junk
    EXPECT_EQ(junk.back(), "frame 1");
}

}  // namespace
