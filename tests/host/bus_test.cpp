// The bus back-ends: --bus values and the simulated and empty buses. The SocketCAN
// back-end has its own tests (tests/bus).
#include <gtest/gtest.h>
#include <algorithm>
#include "bus.h"
#include "bus_test_util.h"
#include "temp_dir.h"

namespace {

// Every bad value makes bus_open return nullptr with a reason in `err`. A row passes if any one of
// its phrases appears, because the SocketCAN message depends on the kernel. The devices string is
// the simulated device list, and it is refused with any bus but sim.
TEST(BusOpen, BadBusValuesAreRefusedWithAReason) {
    // The temporary directory provides a missing file path and a directory path for the replay
    // rows.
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
        {"socketcan:qvnosuch0",
         "",
         {"this kernel has no SocketCAN support", "there is no network interface \"qvnosuch0\""}},
        {"socketcand:localhost", "", {": PORT and IFACE missing (expected socketcand:HOST:PORT:IFACE)"}},
        {"socketcand:localhost:29536", "", {": IFACE missing (expected socketcand:HOST:PORT:IFACE)"}},
        {"socketcand::29536:can0", "", {": HOST is empty (expected socketcand:HOST:PORT:IFACE)"}},
        {"socketcand:[]:29536:can0", "", {": HOST is empty"}},
        {"socketcand:localhost:0:can0", "", {"port \"0\" is not a number 1..65535"}},
        {"socketcand:localhost:29536:", "", {"interface \"\" is not a bus name"}},
        {"socketcand:localhost:29536:a-bus-name-too-long", "", {"is not a bus name of 1 to 16 characters"}},
        // A colon outside brackets always separates fields: an extra field is named as such,
        // and an IPv6 address without brackets is shown with them.
        {"socketcand:localhost:29536:can0:extra",
         "",
         {"--bus socketcand:localhost:29536:can0:extra: too many fields: \":extra\" after HOST:PORT:IFACE "
          "(an IPv6 address goes in brackets: [fd00::20])"}},
        {"socketcand:[fd00::20]:29536:can0:x:y", "", {": too many fields: \":x:y\" after HOST:PORT:IFACE"}},
        {"socketcand:fd00::20:29536:can0",
         "",
         {": an IPv6 address must be in brackets: socketcand:[fd00::20]:29536:can0"}},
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
        // `said` ORs every phrase match, so the order of the alternatives does not matter.
        for (const std::string& s : c.says) said |= err.find(s) != std::string::npos;
        EXPECT_TRUE(said) << c.bus_value << " gave: " << err;
    }
}

// A well-formed socketcand value opens a bus at once and reports one note naming HOST:PORT and the
// interface. An IPv6 host keeps its brackets in the note.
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
        // Recorder hooks collect the notes that the check below compares as a one-element vector.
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
    // An NMT reset to node 0 reaches both simulated devices. Each answers with a boot-up frame
    // only after bus time passes, so a poll with timeout 0 is followed by a 300 ms poll.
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
    // The "none" bus accepts a send and returns no frames, even after a 100 ms poll.
    EXPECT_GT(bus_send(none, th::frame(0x601, {0x40})), 0);
    in.clear();
    bus_poll(none, 100, &in);
    EXPECT_TRUE(in.empty());
    bus_close(none);
}

}  // namespace
