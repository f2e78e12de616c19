// The simulated high-voltage supply as a master sees it on the bus: identity, PDOs, ramp,
// load and trip, keyed service writes, node-ID change, EEPROM groups and calibration.
#include "hv_common.h"
#include "sim_hv_supply.h"
#include "sim_script.h"

#include <cmath>
#include <cstring>
#include <random>

using Frames = std::vector<std::string>;

namespace {

// Joins the four bytes at off, lowest first, into a signed value; off + 3 must stay inside the 8
// data bytes. For example, the bytes 40 42 0F 00 give 0x000F4240, which is 1000000.
int32_t i32_at(const CanMsg& m, int off) {
    return static_cast<int32_t>(uint32_t(m.data[off]) | uint32_t(m.data[off + 1]) << 8 |
                                uint32_t(m.data[off + 2]) << 16 | uint32_t(m.data[off + 3]) << 24);
}

// Emits the low n bytes of v, least significant first. Negative values come out in two's
// complement, so le(-1, 4) is FF FF FF FF and le(600, 4) is 58 02 00 00.
std::vector<uint8_t> le(int64_t v, int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return b;
}

// Copies the float's bit pattern through memcpy and sends it as four little-endian bytes, so float
// entries use the same expedited write as integers.
std::vector<uint8_t> f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return le(bits, 4);
}

// Keeps only the frames with this identifier, in their original order, as text.
Frames only(const std::vector<CanMsg>& frames, uint32_t id) {
    Frames out;
    for (const CanMsg& m : frames)
        if (m.id == id) out.push_back(frame_text(m));
    return out;
}

}  // namespace

// Fixture for one simulated supply. A test may change node or opt before calling start(), because
// the device is built from them only at that point.
struct PsuBus : ::testing::Test {
    SimBus bus;
    // A test that moves the device to another node ID assigns this, so every helper and psu()
    // follow the device there.
    uint8_t node = 5;
    SimPsuOptions opt = sim_psu_options(5);
    // Frames that sdo, read or the state helpers drained from the bus without using them; the next
    // wait returns them ahead of newer ones.
    std::vector<CanMsg> rx;  // device frames not yet handed to the test

    // The ASSERTs here leave only start() on failure, not the calling test. The boot-up frame
    // "705: 00" must come within 1 ms of adding the device.
    void start() {
        std::string err;
        SimDevice dev;
        ASSERT_EQ(sim_psu_make(node, opt, dev, err), 0) << err;
        ASSERT_EQ(sim_bus_add_device(bus, std::move(dev), err), 0) << err;
        ASSERT_EQ(texts(wait(1)), Frames{"705: 00"});
    }
    // Looks the device up by the current node and dereferences it without a check. The device must
    // exist at that node, so call this only after start() or after the device has been added.
    SimPsu& psu() { return *sim_psu(*sim_bus_device(bus, node)); }

    // Lets ms pass; returns every device frame not handed out before.
    std::vector<CanMsg> wait(uint32_t ms) {
        sim_bus_advance(bus, ms);
        std::vector<CanMsg> out;
        // Swapping first puts the frames held back in rx ahead of the new ones, so callers see
        // them in the order they were sent.
        out.swap(rx);
        for (const CanMsg& m : sim_bus_take_frames(bus)) out.push_back(m);
        return out;
    }
    // Sends a frame and lets ms pass; returns what wait returns.
    std::vector<CanMsg> send(const CanMsg& m, uint32_t ms = 1) {
        sim_bus_send(bus, m);
        return wait(ms);
    }
    // The returned frames are the caller's to keep; a caller that ignores them loses the frames
    // for later waits.
    std::vector<CanMsg> nmt(uint8_t cs, uint32_t ms = 1) { return send(sim_frame(0x000, {cs, node}), ms); }

    // One SDO request; returns the answer's bytes ("none" without one). Other frames stay
    // for the next wait.
    std::string sdo(const CanMsg& req) {
        // Stays "none" when no frame with the node's SDO answer identifier arrives within the 1 ms
        // that send lets pass.
        std::string answer = "none";
        for (const CanMsg& m : send(req)) {
            // Only the answer identifier 0x580 + node is taken. Every other frame goes to rx, and
            // if several answers came, the last one wins.
            if (m.id == 0x580u + node)
                answer = th::bytes_text(m);
            else
                rx.push_back(m);
        }
        return answer;
    }
    std::string write(uint16_t index, uint8_t sub, const std::vector<uint8_t>& v) {
        CanMsg m{};
        m.id = 0x600u + node;
        m.len = 8;
        // Builds an expedited, size-indicated download. Bits 2 and 3 hold the number of unused
        // bytes: 4 bytes give 0x23, 2 give 0x2B and 1 gives 0x2F. v must hold 1 to 4 bytes.
        m.data[0] = static_cast<uint8_t>(0x23 | ((4 - v.size()) << 2));
        m.data[1] = index & 0xFF;
        m.data[2] = index >> 8;
        m.data[3] = sub;
        std::copy(v.begin(), v.end(), m.data + 4);
        return sdo(m);
    }
    // A write opened by a key at 0x2100 first, as the service console does it.
    std::string keyed(uint16_t index, uint8_t sub, const std::vector<uint8_t>& v, uint32_t key = HV_PSU_KEY_ACCESS) {
        // Uses EXPECT rather than ASSERT, so the real write is still sent and its answer returned
        // even when opening the key fails.
        EXPECT_EQ(write(0x2100, 0, le(key, 4)), "60 00 21 00 00 00 00 00");
        return write(index, sub, v);
    }
    // Reads a value of up to 4 bytes; signed when the entry is.
    int64_t read(uint16_t index, uint8_t sub) {
        // An upload request, command 0x40, for the given index and sub-index.
        CanMsg m = sim_frame(0x600u + node, {0x40, uint8_t(index), uint8_t(index >> 8), sub, 0, 0, 0, 0});
        for (const CanMsg& a : send(m)) {
            if (a.id != 0x580u + node) {
                rx.push_back(a);
                continue;
            }
            // The mask drops the size bits, so any expedited upload answer with a size (43, 47,
            // 4B, 4F) passes.
            EXPECT_EQ(a.data[0] & 0xF3, 0x43)
                << "read of " << std::hex << index << " sub " << int(sub) << ": " << th::bytes_text(a);
            // Signedness comes from the device's own dictionary entry. For 0x2132 sub 2, the
            // answer FD FF FF FF gives -3; for an unsigned entry the same bytes give 4294967293.
            const SimOdEntry* e = sim_od_find(sim_bus_device(bus, node)->od, index, sub);
            const bool is_signed = e && e->type == SIM_INTEGER32;
            // The byte count is 4 minus the unused count in bits 2 and 3; for example, 0x4F gives
            // 1 byte.
            const int n = 4 - ((a.data[0] >> 2) & 3);
            int64_t v = 0;
            for (int i = 0; i < n; ++i) v |= int64_t(a.data[4 + i]) << (8 * i);
            return is_signed ? int64_t(int32_t(uint32_t(v))) : v;
        }
        // Returns 0 after the failure, so the test's later comparisons still run.
        ADD_FAILURE() << "no answer to a read of " << std::hex << index;
        return 0;
    }
    float read_float(uint16_t index, uint8_t sub) {
        // The low 32 bits are the float's raw pattern.
        const uint32_t bits = static_cast<uint32_t>(read(index, sub));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Operational with change-driven PDOs, like the crate console configures a node.
    void go_operational() {
        // Enables 0x6423 before the start command. With it at 0, a start gives an emergency and no
        // PDOs, as the next test shows.
        ASSERT_EQ(write(0x6423, 0, {1}), "60 23 64 00 00 00 00 00");
        // Assigning to rx replaces anything still held there, and keeps the initial TPDOs for the
        // next wait.
        rx = nmt(0x01);
    }
    void rpdo_setpoint(int32_t mv) {
        const std::vector<uint8_t> b = le(mv, 4);
        // No time passes (ms 0), so a following switch-on frame lands in the same instant. The
        // result also replaces rx.
        rx = send(sim_frame(0x300u + node, {b[0], b[1], b[2], b[3]}), 0);
    }
};

TEST_F(PsuBus, IdentityPassesTheSupplyChecksAndTheDeviceListKnowsIt) {
    std::string err;
    // Adds the supply through the device-list text "psu:5" instead of start(), which checks that
    // the list parser knows this type.
    ASSERT_EQ(sim_bus_add_devices(bus, "psu:5", err), 0) << err;
    ASSERT_EQ(texts(wait(1)), Frames{"705: 00"});
    EXPECT_EQ(sdo(frame_from_text(0x605, "40 00 10 00 00 00 00 00")), "43 00 10 00 91 01 0C 00");
    EXPECT_EQ(sdo(frame_from_text(0x605, "40 18 10 02 00 00 00 00")), "43 18 10 02 01 00 51 00");
    EXPECT_EQ(read(0x1018, 1), HV_VENDOR_ID);
    EXPECT_EQ(read(0x1000, 0) & 0x7FFFFF, 0x0C0191);
    EXPECT_EQ(read(0x1018, 2) & 0xFFFF0000, 0x00510000);
    EXPECT_EQ(read(0x1018, 4), 51005);
    EXPECT_EQ(read(0x2001, 0), HV_STATE_OFF);

    // Sets the 0x1017 period to 100 ms, so exactly one heartbeat arrives in the next 100 ms.
    ASSERT_EQ(write(0x1017, 0, {100, 0}), "60 17 10 00 00 00 00 00");
    EXPECT_EQ(texts(wait(100)), Frames{"705: 7F"});
    EXPECT_EQ(sim_psu(*sim_bus_device(bus, 5))->hv_state, HV_STATE_OFF);

    SimDevice generic;
    ASSERT_EQ(sim_make_device("generic", 6, generic, err), 0);
    // sim_psu returns null for a device of another type, so it also serves as the type check.
    EXPECT_EQ(sim_psu(generic), nullptr);
}

TEST_F(PsuBus, StartSendsEveryTpdoThenOnlyChangesFollow) {
    start();
    go_operational();
    // After the start command, each of the three TPDOs is sent once, within 20 ms.
    EXPECT_EQ(texts(wait(20)), (Frames{"185: 00", "285: 00 00 00 00 00 00 00 00", "385: 19 00 00 00"}));
    EXPECT_TRUE(wait(1000).empty()) << "nothing changes, nothing is sent";

    // Pre-operational: no PDOs, and RPDOs count for nothing.
    nmt(0x80);
    rpdo_setpoint(500000);
    send(sim_frame(0x205, {1}), 100);
    EXPECT_EQ(read(0x6412, 1), 0);
    EXPECT_EQ(read(0x2001, 0), HV_STATE_OFF);

    // Started again without the interrupt enable: an emergency says so and no PDO comes.
    ASSERT_EQ(write(0x6423, 0, {0}), "60 23 64 00 00 00 00 00");
    // Starting while 0x6423 is 0 yields only an emergency, with no TPDOs.
    EXPECT_EQ(texts(nmt(0x01, 100)), Frames{"085: 80 00 00 00 00 00 00 00"});
    ASSERT_EQ(write(0x6423, 0, {1}), "60 23 64 00 00 00 00 00");
    // Enabling 0x6423 while operational sends every TPDO at once.
    EXPECT_EQ(texts(wait(10)), (Frames{"185: 00", "285: 00 00 00 00 00 00 00 00", "385: 19 00 00 00"}));
    EXPECT_EQ(write(0x6423, 0, {0}), "60 23 64 00 00 00 00 00");
    // The emergency came with the SDO answer, so sdo() parked it in rx.
    EXPECT_EQ(texts(rx), Frames{"085: 80 00 00 00 00 00 00 00"});
    // 0x6423 takes only 0 and 1; 2 is refused with an abort.
    EXPECT_EQ(write(0x6423, 0, {2}), "80 23 64 00 31 00 09 06");
}

TEST_F(PsuBus, OutputRampsAtTheRateWhileOnAndBackToZeroWhenOff) {
    start();
    ASSERT_EQ(keyed(0x2140, 0, {0}), "60 40 21 00 00 00 00 00");            // no filtering: exact readings
    // Setpoints and readings are in mV, so 500000 per second is 500 V/s.
    ASSERT_EQ(write(0x2022, 0, le(500000, 4)), "60 22 20 00 00 00 00 00");  // 500 V/s
    go_operational();
    wait(20);

    rpdo_setpoint(1000000);
    send(sim_frame(0x205, {1}), 0);
    // Taken right after the switch-on frame, which was sent with no delay, so t_on is the
    // switch-on instant.
    const uint32_t t_on = bus.now_ms;
    const std::vector<CanMsg> up = wait(2100);
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(frame_text(up[0]), "185: 01");
    std::vector<std::pair<uint32_t, CanMsg>> tpdo2;
    // Reads bus.log rather than the returned frames, because only the log carries timestamps.
    for (const SimLogEntry& e : bus.log)
        if (e.time_ms > t_on && e.msg.id == 0x285) tpdo2.push_back({e.time_ms, e.msg});
    // 1000 V in steps of 5000 mV gives 200 samples; the bounds allow one either way. 5000 mV per
    // sample at 500 V/s means one sample every 10 ms.
    ASSERT_GE(tpdo2.size(), 199u);
    ASSERT_LE(tpdo2.size(), 201u);
    // Checks each step between neighbouring samples, but leaves out the step into the last sample.
    for (size_t k = 1; k + 1 < tpdo2.size(); ++k)
        EXPECT_EQ(i32_at(tpdo2[k].second, 0) - i32_at(tpdo2[k - 1].second, 0), 5000) << "sample " << k;
    // 1000 V through the 4 MOhm load: 250 uA, reached 2 s after switching on.
    EXPECT_EQ(frame_text(tpdo2.back().second), "285: 40 42 0F 00 FA 00 00 00");
    EXPECT_GE(tpdo2.back().first - t_on, 2000u);
    EXPECT_LE(tpdo2.back().first - t_on, 2010u);
    EXPECT_EQ(read(0x6402, 1), 1000000);
    EXPECT_EQ(read(0x6402, 2), 250);
    EXPECT_EQ(read(0x2001, 0), HV_STATE_ON);
    EXPECT_TRUE(only(wait(500), 0x285).empty()) << "a steady output sends no TPDO2";

    // A new setpoint by SDO is followed the same way; switching off ramps down to 0.
    ASSERT_EQ(write(0x6412, 1, le(500000, 4)), "60 12 64 01 00 00 00 00");
    // Dropping 500 V at 500 V/s takes 1 s, plus 10 ms of slack.
    wait(1010);
    EXPECT_EQ(read(0x6402, 1), 500000);
    send(sim_frame(0x205, {0}), 0);
    const std::vector<CanMsg> down = wait(1020);
    EXPECT_EQ(only(down, 0x185), Frames{"185: 00"});
    ASSERT_FALSE(only(down, 0x285).empty());
    EXPECT_EQ(only(down, 0x285).back(), "285: 00 00 00 00 00 00 00 00");
    // The supply is off, but 0x6412 still holds the last setpoint.
    EXPECT_EQ(read(0x6412, 1), 500000) << "the setpoint stays for the next switch-on";
}

TEST_F(PsuBus, OverCurrentTripsTheSupplyUntilItIsSwitchedOff) {
    // At this load the current is 1 uA per volt, so the trip level is reached well before the 2000
    // V setpoint.
    opt.load_ohm = 1000000;  // 1 mA at 1000 V
    start();
    ASSERT_EQ(write(0x2022, 0, le(1000000, 4)), "60 22 20 00 00 00 00 00");
    go_operational();
    wait(20);
    rpdo_setpoint(2000000);
    send(sim_frame(0x205, {1}), 0);
    const std::vector<CanMsg> f = wait(2500);
    EXPECT_EQ(only(f, 0x085), Frames{"085: 81 23 03 00 00 00 00 00"});
    EXPECT_EQ(only(f, 0x185), (Frames{"185: 01", "185: 02"}));
    ASSERT_FALSE(only(f, 0x285).empty());
    EXPECT_EQ(only(f, 0x285).back(), "285: 00 00 00 00 00 00 00 00") << "the readings settle at 0";
    for (const CanMsg& m : f) {
        if (m.id == 0x285) {
            // At 1000 V/s, one 10 ms sample adds 10 V, which is 10 uA through 1 MOhm; so no
            // reading may go more than 10 uA past 1000.
            EXPECT_LE(i32_at(m, 4), 1010) << "the trip comes within one sample";
        }
    }
    EXPECT_EQ(read(0x2001, 0), HV_STATE_STOPPED);
    EXPECT_EQ(read(0x1001, 0), 0x03);

    // While stopped, a switch-on is ignored. Only a switch-off clears the trip: an all-zero
    // emergency and state 0 follow, and 0x1001 returns to 0.
    send(sim_frame(0x205, {1}), 0);
    EXPECT_TRUE(wait(500).empty()) << "a stopped supply does not switch on again";
    EXPECT_EQ(texts(send(sim_frame(0x205, {0}), 20)), (Frames{"085: 00 00 00 00 00 00 00 00", "185: 00"}));
    EXPECT_EQ(read(0x1001, 0), 0);

    // Changes the load on the live device through its options; 2000 V through 4 MOhm then gives
    // 500 uA.
    psu().opt.load_ohm = 4000000;
    send(sim_frame(0x205, {1}), 0);
    wait(2500);
    EXPECT_EQ(read(0x2001, 0), HV_STATE_ON);
    EXPECT_EQ(read(0x6402, 2), 500);
}

TEST_F(PsuBus, ShortOrOutOfRangeRpdosAreDroppedWithAnEmergency) {
    start();
    go_operational();
    wait(20);
    struct Case {
        CanMsg frame;
        Frames emcy;
    };
    // Short frames give one emergency and out-of-range setpoints another. A state byte other than
    // 0 and 1 is dropped silently. A longer frame with a valid value is accepted, and its extra
    // byte is ignored.
    const Case cases[] = {
        {sim_frame(0x205, {}), {"085: 10 82 11 00 00 00 00 00"}},
        {sim_frame(0x305, {0x40, 0x42, 0x0F}), {"085: 10 82 11 00 00 00 00 00"}},
        {sim_frame(0x305, {0xC1, 0xC6, 0x2D, 0x00}), {"085: 80 33 05 00 00 00 00 00"}},  // 3 000 001 mV
        {sim_frame(0x305, {0xFF, 0xFF, 0xFF, 0xFF}), {"085: 80 33 05 00 00 00 00 00"}},  // -1 mV
        {sim_frame(0x205, {7}), {}},                                                     // neither on nor off
        {sim_frame(0x305, {0xC0, 0xC6, 0x2D, 0x00, 0xAA}), {}},                          // 3 000 000 mV
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(send(c.frame, 20)), c.emcy) << frame_text(c.frame);
    }
    // The last case set 3000000 through the RPDO, so the RPDO setpoint lands in 0x6412 sub 1. The
    // state byte 7 did not switch the supply on.
    EXPECT_EQ(read(0x6412, 1), 3000000);
    EXPECT_EQ(read(0x2001, 0), HV_STATE_OFF);
    EXPECT_EQ(read(0x1001, 0), 0) << "passing errors leave no error register behind";
}

TEST_F(PsuBus, ServiceWritesNeedTheirKeyJustBefore) {
    start();
    struct Case {
        uint16_t index;
        uint8_t sub;
        std::vector<uint8_t> value;
        uint32_t key;
    };
    const Case cases[] = {
        {0x2110, 0, {9}, SIM_SIGNATURE_SAVE},       {0x2111, 0, {4}, SIM_SIGNATURE_SAVE},
        {0x2131, 1, f32(1.25f), HV_PSU_KEY_ACCESS}, {0x2131, 2, le(-100, 4), HV_PSU_KEY_ACCESS},
        {0x2132, 1, f32(0.5f), HV_PSU_KEY_ACCESS},  {0x2132, 2, le(7, 4), HV_PSU_KEY_ACCESS},
        {0x2140, 0, {100}, HV_PSU_KEY_ACCESS},      {0x2150, 0, le(600, 4), HV_PSU_KEY_ACCESS},
    };
    for (const Case& c : cases) {
        char refused[32];
        // The abort text expected for each refusal. The index and sub-index bytes are echoed in
        // the same order as in the request.
        std::snprintf(refused, sizeof refused, "80 %02X %02X %02X 22 00 00 08", c.index & 0xFF, c.index >> 8, c.sub);
        char done[32];
        std::snprintf(done, sizeof done, "60 %02X %02X %02X 00 00 00 00", c.index & 0xFF, c.index >> 8, c.sub);
        const int64_t before = read(c.index, c.sub);
        SCOPED_TRACE(done);
        EXPECT_EQ(write(c.index, c.sub, c.value), refused) << "no key";
        // Picks whichever of the two keys this entry does not take.
        const uint32_t other = c.key == SIM_SIGNATURE_SAVE ? HV_PSU_KEY_ACCESS : SIM_SIGNATURE_SAVE;
        EXPECT_EQ(keyed(c.index, c.sub, c.value, other), refused) << "the other key";
        ASSERT_EQ(write(0x2100, 0, le(c.key, 4)), "60 00 21 00 00 00 00 00");
        EXPECT_EQ(read(0x1000, 0), 0x000C0191) << "a read between key and write is allowed";
        // A write to an entry that needs no key uses up the open key, while the read before it
        // does not.
        EXPECT_EQ(write(0x2022, 0, le(50000, 4)), "60 22 20 00 00 00 00 00");
        EXPECT_EQ(write(c.index, c.sub, c.value), refused) << "the key opened the write before";
        EXPECT_EQ(read(c.index, c.sub), before);
        EXPECT_EQ(keyed(c.index, c.sub, c.value, c.key), done);
        uint32_t written = 0;
        for (size_t i = 0; i < c.value.size(); ++i) written |= uint32_t(c.value[i]) << (8 * i);
        // Compares the raw bit patterns. A float is compared as its bits, and the sign extension
        // of le(-100) is undone by the cast.
        EXPECT_EQ(static_cast<uint32_t>(read(c.index, c.sub)), written);
        // The key is spent by the write it opened, so a repeated write is refused again.
        EXPECT_EQ(write(c.index, c.sub, c.value), refused) << "one key, one write";
    }
    // A value that matches neither key is refused at 0x2100 itself.
    EXPECT_EQ(write(0x2100, 0, {0x01, 0x02, 0x03, 0x04}), "80 00 21 00 30 00 09 06");
    // The key entry can only be written; an upload of it is refused.
    EXPECT_EQ(sdo(frame_from_text(0x605, "40 00 21 00 00 00 00 00")), "80 00 21 00 01 00 01 06");
    EXPECT_EQ(write(0x1010, 8, le(SIM_SIGNATURE_SAVE, 4)), "60 10 10 08 00 00 00 00") << "storing needs no key";
}

TEST_F(PsuBus, ValuesOutOfRangeAreRefusedAndTheOldValueStays) {
    start();
    struct Case {
        uint16_t index;
        uint8_t sub;
        std::vector<uint8_t> value;
        uint32_t key;  // 0 = none needed
        const char* abort;
    };
    // Short names so the case table fits.
    const uint32_t S = SIM_SIGNATURE_SAVE, A = HV_PSU_KEY_ACCESS;
    const Case cases[] = {
        {0x2110, 0, {0}, S, "32 00 09 06"},
        {0x2110, 0, {128}, S, "31 00 09 06"},
        {0x2111, 0, {5}, S, "30 00 09 06"},
        {0x2111, 0, {9}, S, "31 00 09 06"},
        {0x2150, 0, le(199, 4), A, "32 00 09 06"},
        {0x2150, 0, le(1001, 4), A, "31 00 09 06"},
        {0x2131, 1, f32(0.0f), A, "32 00 09 06"},
        {0x2132, 1, f32(-1.0f), A, "32 00 09 06"},
        {0x2131, 1, f32(std::nanf("")), A, "30 00 09 06"},
        {0x2132, 1, f32(INFINITY), A, "30 00 09 06"},
        {0x2022, 0, le(999, 4), 0, "32 00 09 06"},
        {0x2022, 0, le(1000001, 4), 0, "31 00 09 06"},
        {0x6412, 1, le(3000001, 4), 0, "31 00 09 06"},
        {0x6412, 1, le(-1, 4), 0, "32 00 09 06"},
        {0x2001, 0, {1}, 0, "02 00 01 06"},
        {0x6402, 1, le(5, 4), 0, "02 00 01 06"},
    };
    for (const Case& c : cases) {
        const int64_t before = read(c.index, c.sub);
        const std::string got = c.key ? keyed(c.index, c.sub, c.value, c.key) : write(c.index, c.sub, c.value);
        // substr(12) skips "80 ii ii ss " and compares only the four abort-code bytes.
        EXPECT_EQ(got.substr(12), c.abort) << std::hex << c.index << " sub " << int(c.sub) << ": " << got;
        EXPECT_EQ(read(c.index, c.sub), before) << std::hex << c.index;
    }
    // 8 is accepted although 9 is refused, and 5 was refused above even though 4 was accepted in
    // the key test.
    EXPECT_EQ(keyed(0x2111, 0, {8}, S), "60 11 21 00 00 00 00 00") << "10 kbit/s is a valid code";
    EXPECT_EQ(keyed(0x2150, 0, le(1000, 4), A), "60 50 21 00 00 00 00 00");
}

TEST_F(PsuBus, StoredNodeIdAndBitRateTakeEffectAtTheNextReset) {
    start();
    go_operational();
    // Written but not stored: the reset brings back what the EEPROM holds.
    ASSERT_EQ(keyed(0x2110, 0, {9}, SIM_SIGNATURE_SAVE), "60 10 21 00 00 00 00 00");
    // 0x2110 was written but not stored, so node reset 0x81 brings the device back as 5 with
    // 0x2110 reading 5.
    EXPECT_EQ(only(nmt(0x81), 0x705), Frames{"705: 00"});
    EXPECT_EQ(read(0x2110, 0), 5);

    ASSERT_EQ(keyed(0x2110, 0, {9}, SIM_SIGNATURE_SAVE), "60 10 21 00 00 00 00 00");
    // Store sub 5 keeps the node-ID group, and sub 6 below keeps the bit-rate group; each group is
    // stored on its own.
    ASSERT_EQ(write(0x1010, 5, le(SIM_SIGNATURE_SAVE, 4)), "60 10 10 05 00 00 00 00");
    ASSERT_EQ(keyed(0x2111, 0, {6}, SIM_SIGNATURE_SAVE), "60 11 21 00 00 00 00 00");
    ASSERT_EQ(write(0x1010, 6, le(SIM_SIGNATURE_SAVE, 4)), "60 10 10 06 00 00 00 00");
    // The written value shows at once, but the device stays at node 5 until a reset.
    EXPECT_EQ(read(0x2110, 0), 9);
    EXPECT_EQ(texts(nmt(0x81)), Frames{"709: 00"}) << "the reset goes to node 5; node 9 boots";
    EXPECT_EQ(sdo(frame_from_text(0x605, "40 10 21 00 00 00 00 00")), "none");
    // From here, every helper and psu() address node 9.
    node = 9;
    EXPECT_EQ(sdo(frame_from_text(0x609, "40 10 21 00 00 00 00 00")), "4F 10 21 00 09 00 00 00");
    EXPECT_EQ(read(0x2111, 0), 6);
    EXPECT_EQ(psu().bitrate_code, 6);
    go_operational();
    EXPECT_EQ(texts(wait(20)), (Frames{"189: 00", "289: 00 00 00 00 00 00 00 00", "389: 19 00 00 00"}));
    ASSERT_EQ(write(0x1017, 0, {100, 0}), "60 17 10 00 00 00 00 00");
    // The heartbeat now comes from 0x709, reporting operational (05).
    EXPECT_EQ(texts(wait(100)), Frames{"709: 05"});

    // Back to 5 by a reset communication.
    ASSERT_EQ(keyed(0x2110, 0, {5}, SIM_SIGNATURE_SAVE), "60 10 21 00 00 00 00 00");
    ASSERT_EQ(write(0x1010, 5, le(SIM_SIGNATURE_SAVE, 4)), "60 10 10 05 00 00 00 00");
    // Reset communication (0x82) also applies the stored node-ID, so the boot-up comes from 5
    // again.
    EXPECT_EQ(only(nmt(0x82), 0x705), Frames{"705: 00"});
}

TEST_F(PsuBus, EepromGroupsStoreOnlyTheirOwnObjects) {
    start();
    ASSERT_EQ(keyed(0x2140, 0, {100}), "60 40 21 00 00 00 00 00");
    ASSERT_EQ(keyed(0x2150, 0, le(600, 4)), "60 50 21 00 00 00 00 00");
    ASSERT_EQ(keyed(0x2131, 1, f32(1.25f)), "60 31 21 01 00 00 00 00");
    ASSERT_EQ(keyed(0x2132, 2, le(-3, 4)), "60 32 21 02 00 00 00 00");
    ASSERT_EQ(write(0x2022, 0, le(200000, 4)), "60 22 20 00 00 00 00 00");
    ASSERT_EQ(keyed(0x2110, 0, {9}, SIM_SIGNATURE_SAVE), "60 10 21 00 00 00 00 00");
    ASSERT_EQ(write(0x6423, 0, {1}), "60 23 64 00 00 00 00 00");

    // Sub 7 is refused, and a store with any signature other than SIM_SIGNATURE_SAVE fails, so a
    // store-all must use sub 8 with that signature.
    EXPECT_EQ(write(0x1010, 7, le(SIM_SIGNATURE_SAVE, 4)), "80 10 10 07 11 00 09 06");
    EXPECT_EQ(write(0x1010, 8, {0x73, 0x61, 0x76, 0x66}), "80 10 10 08 20 00 00 08");
    ASSERT_EQ(write(0x1010, 8, le(SIM_SIGNATURE_SAVE, 4)), "60 10 10 08 00 00 00 00");
    EXPECT_EQ(texts(nmt(0x81)), Frames{"705: 00"}) << "the node-ID was not stored";
    EXPECT_EQ(read(0x2140, 0), 100);
    EXPECT_EQ(read(0x2150, 0), 600);
    EXPECT_EQ(read_float(0x2131, 1), 1.25f);
    EXPECT_EQ(read(0x2132, 2), -3);
    EXPECT_EQ(read(0x2022, 0), 200000);
    EXPECT_EQ(read(0x2110, 0), 5);
    // 0x6423 is not kept by the store, so after the reset it is back at 0.
    EXPECT_EQ(read(0x6423, 0), 0) << "not one of the parameters";

    // Restoring the manufacturer defaults brings the factory values back at the next reset.
    ASSERT_EQ(write(0x1011, 4, {0x6C, 0x6F, 0x61, 0x64}), "60 11 10 04 00 00 00 00");
    nmt(0x81);
    EXPECT_EQ(read(0x2140, 0), 205);
    EXPECT_EQ(read_float(0x2131, 1), 1.0f);
}

// The service console's procedures, frame by frame: zero offset with the high voltage off,
// then gain calibration against instrument readings with it on, then a store and a reset.
TEST_F(PsuBus, SupplyWithGainErrorMeasuresRightAfterCalibration) {
    opt.v_gain_error = -0.2;
    opt.i_gain_error = 0.1;
    opt.v_zero_mv = 150;
    opt.i_zero_ua = -7;
    start();
    // With the output at 0, the readings show the raw zero errors, 150 mV and -7 uA.
    EXPECT_EQ(read(0x6402, 1), 150);
    EXPECT_EQ(read(0x6402, 2), -7);

    // Clearing both offsets first makes the next readings the uncorrected zero error.
    ASSERT_EQ(keyed(0x2131, 2, le(0, 4)), "60 31 21 02 00 00 00 00");
    ASSERT_EQ(keyed(0x2132, 2, le(0, 4)), "60 32 21 02 00 00 00 00");
    // Waits before reading, since 0x2140 is left at its default filtering here.
    wait(1610);
    const int64_t v0 = read(0x6402, 1);
    ASSERT_EQ(keyed(0x2131, 2, le(-v0, 4)), "60 31 21 02 00 00 00 00");
    const int64_t i0 = read(0x6402, 2);
    ASSERT_EQ(keyed(0x2132, 2, le(-i0, 4)), "60 32 21 02 00 00 00 00");
    wait(20);
    EXPECT_EQ(read(0x6402, 1), 0);
    EXPECT_EQ(read(0x6402, 2), 0);

    ASSERT_EQ(write(0x2022, 0, le(1000000, 4)), "60 22 20 00 00 00 00 00");
    ASSERT_EQ(write(0x6412, 1, le(2000000, 4)), "60 12 64 01 00 00 00 00");
    go_operational();
    send(sim_frame(0x205, {1}), 3000);
    // True output 2000 V and 500 uA; the paths read 20 % low and 10 % high.
    EXPECT_EQ(read(0x6402, 1), 1600000);
    EXPECT_EQ(read(0x6402, 2), 550);

    const double i_ref = 500, v_ref = 2000000;
    for (const auto& path : {std::make_pair(uint16_t(0x2132), i_ref), std::make_pair(uint16_t(0x2131), v_ref)}) {
        const int64_t measured = read(0x6402, path.first == 0x2132 ? 2 : 1);
        const float gain = read_float(path.first, 1);
        const int64_t offset = read(path.first, 2);
        // r is reference over reading: 2000000 / 1600000 = 1.25 for voltage and 500 / 550 ≈ 0.909
        // for current. The gain and offset are both scaled by r.
        const float r = static_cast<float>(static_cast<long double>(path.second) / measured);
        ASSERT_EQ(keyed(path.first, 1, f32(r * gain)).substr(0, 2), "60");
        // The cast truncates toward zero: -150 × 1.25 = -187.5 becomes -187 and 7 × 0.909 becomes
        // 6. The later checks therefore allow a tolerance of 1.
        ASSERT_EQ(keyed(path.first, 2, le(static_cast<int32_t>(offset * r), 4)).substr(0, 2), "60");
    }
    wait(20);
    EXPECT_NEAR(read(0x6402, 1), 2000000, 1);
    EXPECT_NEAR(read(0x6402, 2), 500, 1);

    ASSERT_EQ(write(0x1010, 8, le(SIM_SIGNATURE_SAVE, 4)), "60 10 10 08 00 00 00 00");
    EXPECT_EQ(only(nmt(0x81), 0x705), Frames{"705: 00"});
    EXPECT_EQ(read(0x2001, 0), HV_STATE_OFF) << "a reset switches the high voltage off";
    // The setpoint is not among the stored values, so it is 0 after the reset and is written again
    // below.
    EXPECT_EQ(read(0x6412, 1), 0);
    EXPECT_NEAR(read(0x6402, 1), 0, 1) << "the zero offset is kept";
    EXPECT_NEAR(read(0x6402, 2), 0, 1);
    ASSERT_EQ(write(0x6412, 1, le(2000000, 4)), "60 12 64 01 00 00 00 00");
    go_operational();
    send(sim_frame(0x205, {1}), 3000);
    EXPECT_NEAR(read(0x6402, 1), 2000000, 1);
    EXPECT_NEAR(read(0x6402, 2), 500, 1);
}

TEST_F(PsuBus, TemperatureFollowsTheOutputPower) {
    opt.load_ohm = 1000000;
    // With trip_ua at 0, 3 mA flows at 3000 V without the trip the over-current test sees.
    opt.trip_ua = 0;
    start();
    ASSERT_EQ(write(0x2022, 0, le(1000000, 4)), "60 22 20 00 00 00 00 00");
    ASSERT_EQ(write(0x6412, 1, le(3000000, 4)), "60 12 64 01 00 00 00 00");
    go_operational();
    send(sim_frame(0x205, {1}), 60000);
    const int64_t warm = read(0x6402, 3);
    EXPECT_GT(warm, 45);
    wait(200000);
    // 3000 V through 1 MOhm is 3 mA, or 9 W; 25 + 9 × 4 = 61.
    EXPECT_EQ(read(0x6402, 3), 25 + 36) << "9 W at 4 degrees per watt";
    send(sim_frame(0x205, {0}), 200000);
    EXPECT_EQ(read(0x6402, 3), 25);
}

TEST_F(PsuBus, FaultOptionsShortPdosAndSilence) {
    opt.tpdo_len[0] = 0;
    opt.tpdo_len[1] = 7;
    opt.tpdo_len[2] = 3;
    start();
    go_operational();
    // Each TPDO is cut to its set length, down to an empty TPDO1.
    EXPECT_EQ(texts(wait(20)), (Frames{"185:", "285: 00 00 00 00 00 00 00", "385: 19 00 00"}));

    SimDevice& dev = *sim_bus_device(bus, 5);
    dev.faults.silent = true;
    send(sim_frame(0x205, {1}), 0);
    rpdo_setpoint(100000);
    EXPECT_TRUE(wait(2000).empty()) << "a silent supply still works but sends nothing";
    EXPECT_EQ(psu().hv_state, HV_STATE_ON);
    // output_uv is in microvolts, so 100000000 matches the 100000 mV setpoint.
    EXPECT_EQ(psu().output_uv, 100000000);

    dev.faults = SimFaults{};
    dev.faults.never_boot = true;
    // With never_boot set, a reset sends no boot-up, but it still clears the output.
    EXPECT_TRUE(nmt(0x81, 1000).empty());
    EXPECT_EQ(psu().output_uv, 0) << "the reset discharged the output";
}

TEST_F(PsuBus, RandomFramesNeverBreakTheSupply) {
    opt.load_ohm = 500000;
    start();
    go_operational();
    std::mt19937 rng(4242);
    for (int i = 0; i < 30000; ++i) {
        CanMsg m{};
        const uint32_t r = rng();
        static constexpr uint32_t FRAME_IDS[] = {0x205, 0x305, 0x605, 0x000, 0x405, 0x085};
        m.id = FRAME_IDS[r % 6];
        // Lengths 0 to 9, so frames that claim more than 8 bytes are included.
        m.len = static_cast<uint8_t>(rng() % 10);
        for (uint8_t& b : m.data) b = static_cast<uint8_t>(rng());
        // NMT commands with bit 7 set (pre-operational and both resets) go to node 6. Only the
        // lower commands, such as start, reach node 5.
        if (m.id == 0x000) m.data[1] = (m.data[0] & 0x80) ? 6 : 5;                          // no resets of this node
        // Downloads to any 0x10xx index are moved to 0x20xx, so no random store or restore reaches
        // the EEPROM.
        if (m.id == 0x605 && (m.data[0] >> 5) == 1 && m.data[2] == 0x10) m.data[2] = 0x20;  // keep stores out
        sim_bus_send(bus, m);
        if (i % 8 == 0) sim_bus_advance(bus, rng() % 30);
    }
    wait(5000);
    rx.clear();
    // A node reset must bring back a device that answers with its identity and sends the usual
    // TPDOs when started.
    nmt(0x81);
    EXPECT_EQ(read(0x1000, 0), 0x000C0191);
    go_operational();
    EXPECT_EQ(texts(wait(20)), (Frames{"185: 00", "285: 00 00 00 00 00 00 00 00", "385: 19 00 00 00"}));
}
