// The bus back-ends: --bus values, the simulated and empty buses, SocketCAN over a
// socketpair standing in for the CAN socket, and a real virtual CAN interface where one
// exists.
#include <gtest/gtest.h>
#include <linux/can/error.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include "bus.h"
#include "bus_socketcan.h"
#include "bus_test_util.h"
#include "temp_dir.h"

namespace {

TEST(BusOpen, BadBusValuesAreRefusedWithAReason) {
    TempDir tmp;
    struct Case {
        std::string bus_value;
        const char* devices;
        std::vector<std::string> says;  // any one of these
    };
    const Case cases[] = {
        {"can0", "", {"unknown bus \"can0\" (known: sim, none, socketcan:IFACE,"}},
        {"sim", "generic:200", {"--sim generic:200: "}},
        {"sim", "", {"no simulated devices given"}},
        {"sim:x", "generic:5", {"--bus sim:x: expected sim"}},
        {"none", "generic:5", {"--sim needs the simulated bus"}},
        {"socketcan", "", {"--bus socketcan: expected socketcan:IFACE"}},
        {"socketcan:", "", {"--bus socketcan:: expected socketcan:IFACE"}},
        {"socketcan:name-of-sixteen-ch", "", {"an interface name has at most 15 characters"}},
        // Without CAN in the kernel the first, with it the second.
        {"socketcan:qvnosuch0", "", {"this kernel has no SocketCAN support", "there is no network interface \"qvnosuch0\""}},
        {"socketcand:localhost", "", {": PORT and IFACE missing (expected socketcand:HOST:PORT:IFACE)"}},
        {"socketcand:localhost:29536", "", {": IFACE missing (expected socketcand:HOST:PORT:IFACE)"}},
        {"socketcand::29536:can0", "", {": HOST is empty (expected socketcand:HOST:PORT:IFACE)"}},
        {"socketcand:[]:29536:can0", "", {": HOST is empty"}},
        {"socketcand:localhost:0:can0", "", {"port \"0\" is not a number 1..65535"}},
        {"socketcand:localhost:29536:", "", {"interface \"\" is not a bus name"}},
        {"socketcand:localhost:29536:a-bus-name-too-long", "", {"is not a bus name of 1 to 16 characters"}},
        // A colon outside brackets always separates fields: an extra field is named as such,
        // and an IPv6 address without brackets is shown with them.
        {"socketcand:localhost:29536:can0:extra", "",
         {"--bus socketcand:localhost:29536:can0:extra: too many fields: \":extra\" after HOST:PORT:IFACE "
          "(an IPv6 address goes in brackets: [fd00::20])"}},
        {"socketcand:[fd00::20]:29536:can0:x:y", "", {": too many fields: \":x:y\" after HOST:PORT:IFACE"}},
        {"socketcand:fd00::20:29536:can0", "", {": an IPv6 address must be in brackets: socketcand:[fd00::20]:29536:can0"}},
        {"socketcand:::1:29536:can0", "", {": an IPv6 address must be in brackets: socketcand:[::1]:29536:can0"}},
        {"socketcand:fd00::20:can0", "", {": an IPv6 address must be in brackets: socketcand:[fd00::20]:PORT:IFACE"}},
        {"socketcand:fe80::1", "", {": an IPv6 address must be in brackets: socketcand:[fe80::1]:PORT:IFACE"}},
        {"socketcand:[fd00::20:29536:can0", "", {": the address after '[' has no closing ']'"}},
        {"socketcand:[fd00::20]29536:can0", "", {": expected ':' after ']', not \"29536:can0\""}},
        {"socketcand:[fd00::20]", "", {": PORT and IFACE missing"}},
        {"replay:" + tmp.path("missing.log"), "", {"missing.log: No such file or directory"}},
        {"replay:" + tmp.dir, "", {"is not a regular file"}},
        {"replay:" + tmp.path("x.log") + ":-1", "", {"SPEED must be a number from 0 to 1000"}},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(bus_open(c.bus_value, c.devices, BusHooks{}, &err), nullptr) << c.bus_value;
        bool said = false;
        for (const std::string& s : c.says) said |= err.find(s) != std::string::npos;
        EXPECT_TRUE(said) << c.bus_value << " gave: " << err;
    }
}

TEST(BusOpen, SocketcandTargetsSplitIntoHostPortAndInterface) {
    const std::pair<std::string, std::string> cases[] = {
        {"socketcand:localhost:29536:can0", "socketcand localhost:29536: connecting to open can0"},
        {"socketcand:192.168.1.20:1:vcan1", "socketcand 192.168.1.20:1: connecting to open vcan1"},
        {"socketcand:[fd00::20]:29536:can0", "socketcand [fd00::20]:29536: connecting to open can0"},
        {"socketcand:[::1]:65535:x", "socketcand [::1]:65535: connecting to open x"},
    };
    for (const auto& c : cases) {
        Recorder rec;
        std::string err;
        Bus* bus = bus_open(c.first, "", rec.hooks(), &err);
        ASSERT_NE(bus, nullptr) << c.first << ": " << err;
        EXPECT_EQ(rec.notes, std::vector<std::string>{c.second});
        bus_close(bus);
        pump_briefly();  // lets the cancelled connect finish
    }
}

TEST(BusOpen, SimAnswersAfterTimePassesAndNoneTakesEverything) {
    std::string err;
    // A leading zero is decimal for the sample device as for the others: node 10.
    Bus* bus = bus_open("sim", "sample:010,generic:5", BusHooks{}, &err);
    ASSERT_NE(bus, nullptr) << err;
    EXPECT_STREQ(bus_name(bus), "sim");
    EXPECT_GT(bus_send(bus, th::frame(0x000, {0x81, 0})), 0);  // NMT reset, all nodes
    std::vector<CanMsg> in;
    bus_poll(bus, 0, &in);
    bus_poll(bus, 300, &in);
    std::vector<uint32_t> boot_ups;
    for (const CanMsg& m : in)
        if (m.len == 1 && m.data[0] == 0 && (m.id & 0x780) == 0x700) boot_ups.push_back(m.id);
    EXPECT_EQ(boot_ups.size(), 2u);
    EXPECT_NE(std::find(boot_ups.begin(), boot_ups.end(), 0x70Au), boot_ups.end());
    EXPECT_NE(std::find(boot_ups.begin(), boot_ups.end(), 0x705u), boot_ups.end());
    bus_close(bus);

    Bus* none = bus_open("none", "", BusHooks{}, &err);
    ASSERT_NE(none, nullptr);
    EXPECT_GT(bus_send(none, th::frame(0x601, {0x40})), 0);
    in.clear();
    bus_poll(none, 100, &in);
    EXPECT_TRUE(in.empty());
    bus_close(none);
}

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
        bus = bus_wrap(&kBusSocketcan, socketcan_attach(sv[0], "can0", rec.hooks()));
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

TEST(SocketcanInterface, FramesGoBetweenTwoBusesOnAVirtualInterface) {
    int probe = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (probe < 0) GTEST_SKIP() << "this kernel has no SocketCAN support: the test needs a vcan0 interface";
    close(probe);
    if (if_nametoindex("vcan0") == 0)
        GTEST_SKIP() << "no vcan0 interface (ip link add dev vcan0 type vcan && ip link set up vcan0)";
    Recorder a, b;
    std::string err;
    Bus* one = bus_open("socketcan:vcan0", "", a.hooks(), &err);
    ASSERT_NE(one, nullptr) << err;
    Bus* two = bus_open("socketcan:vcan0", "", b.hooks(), &err);
    ASSERT_NE(two, nullptr) << err;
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
    bus_close(one);
    bus_close(two);
}

}  // namespace
