// The simulated HV DAC as a master sees it on the bus: identity, the console's find and
// initialize sequence, setpoints read back by the ADC, PDO layouts and rates, enables,
// emergencies, stored values and fault options.
#include "sim_hv_dac.h"
#include "sim_script.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using Frames = std::vector<std::string>;

namespace {

// Values without noise, so frames can be compared byte for byte.
SimHvDacOptions quiet() {
    SimHvDacOptions o;
    // Both the output noise and the analogue-input noise are zeroed.
    o.noise = 0;
    o.input_noise = 0;
    return o;
}

// Low n bytes of v, least significant first: le(1000, 2) gives E8 03.
std::vector<uint8_t> le(uint32_t v, size_t n) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

// Reassembles up to four little-endian bytes; a two-byte value is not sign-extended, so FF FF
// gives 65535.
int32_t as_i32(const std::vector<uint8_t>& b) {
    uint32_t v = 0;
    for (size_t i = 0; i < b.size() && i < 4; ++i) v |= uint32_t(b[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Matches any of the node's four blocks of 16 ADC COB-IDs; a base of 0 means the node has no such
// block.
bool is_adc_pdo(uint32_t id, uint8_t node) {
    for (int block = 0; block < 4; ++block) {
        const uint32_t base = hv_dac_adc_cob_id(node, block);
        if (base != 0 && id >= base && id < base + 16) return true;
    }
    return false;
}

// Text of the frames whose id passes keep, in the order they came.
Frames only(const std::vector<CanMsg>& frames, const std::function<bool(uint32_t)>& keep) {
    Frames out;
    for (const CanMsg& m : frames)
        if (keep(m.id)) out.push_back(frame_text(m));
    return out;
}

// The answer to a successful expedited write of index/sub.
std::string ok(uint16_t index, uint8_t sub) {
    char b[32];
    std::snprintf(b, sizeof b, "60 %02X %02X %02X 00 00 00 00", index & 0xFF, index >> 8, sub);
    return b;
}

// The abort answer carries index and sub as in the request, then the 32-bit abort code least
// significant byte first.
std::string aborted(uint16_t index, uint8_t sub, uint32_t code) {
    char b[40];
    std::snprintf(b, sizeof b, "80 %02X %02X %02X %02X %02X %02X %02X", index & 0xFF, index >> 8, sub, code & 0xFF,
                  (code >> 8) & 0xFF, (code >> 16) & 0xFF, code >> 24);
    return b;
}

struct HvDac : SimFixture {
    void SetUp() override {}  // each test starts its device with start()

    // The fixture's own SetUp adds no device, so this builds the DAC, moves it onto the bus and
    // points dev at the bus's copy; the first millisecond must bring only its boot-up, 0x700 +
    // node with state 00.
    void start(const SimHvDacOptions& opt = quiet(), uint8_t node = NODE_UNDER_TEST) {
        std::string err;
        SimDevice d;
        ASSERT_EQ(sim_hv_dac_make(node, opt, d, err), 0) << err;
        ASSERT_EQ(sim_bus_add_device(bus, std::move(d), err), 0) << err;
        dev = sim_bus_device(bus, node);
        char boot[16];
        std::snprintf(boot, sizeof boot, "%03X: 00", 0x700 + node);
        ASSERT_EQ(texts(wait(1)), Frames{boot});
    }

    // The options are reached through the device on the bus, so a test can change them while the
    // device runs.
    SimHvDacOptions& options() { return *sim_hv_dac_options(*dev); }

    // Setpoint of every channel ch = ch * 100, so its reading is ch * 1000 without noise.
    void ramp_setpoints() {
        for (int ch = 1; ch <= HV_DAC_CHANNELS; ++ch)
            ASSERT_EQ(write(0x2411, uint8_t(ch), le(ch * 100u, 2)), ok(0x2411, uint8_t(ch))) << ch;
    }

    // Channel ch's reading from object 0x2402, as a signed 32-bit value.
    int32_t adc(int ch) { return as_i32(read(0x2402, uint8_t(ch))); }

    // Operational with ADC PDOs at the given rate, and the analogue input PDOs too when
    // inputs is set (they are left as they are otherwise: writing 0 raises an emergency).
    void run_adc_pdos(uint16_t rate, bool inputs) {
        // Sets the rate in 0x214F and turns on the ADC PDO enable in 0x2423 before the start,
        // since PDOs only flow while operational.
        ASSERT_EQ(write(0x214F, 0, le(rate, 2)), ok(0x214F, 0));
        ASSERT_EQ(write(0x2423, 0, {1}), ok(0x2423, 0));
        if (inputs) {
            ASSERT_EQ(write(0x6423, 0, {1}), ok(0x6423, 0));
        }
        nmt(0x01, NODE_UNDER_TEST, 0);
        // Takes whatever the start produced at time 0, so the caller's next wait holds only later
        // frames.
        wait(0);
    }
};

}  // namespace

TEST_F(HvDac, FindAndInitializeSequenceAsTheConsoleRunsIt) {
    start();
    // Enter pre-operational, reset node, boot-up.
    EXPECT_TRUE(nmt(0x80, NODE_UNDER_TEST, 200).empty());
    EXPECT_EQ(texts(nmt(0x81, NODE_UNDER_TEST)), Frames{"705: 00"});
    // Identity: device type, vendor, product code, revision, serial.
    run({{REQ, "40 00 10 00 00 00 00 00"},
         {ANS, "43 00 10 00 91 01 0C 00"},
         {REQ, "40 18 10 01 00 00 00 00"},
         {ANS, "43 18 10 01 A5 04 00 00"},
         {REQ, "40 18 10 02 00 00 00 00"},
         {ANS, "43 18 10 02 80 00 91 00"},
         {REQ, "40 18 10 03 00 00 00 00"},
         {ANS, "43 18 10 03 03 00 01 00"},
         {REQ, "40 18 10 04 00 00 00 00"},
         {ANS, "43 18 10 04 05 C0 DA 00"},
         // Configure: heartbeat 1000 ms, analogue input interrupt on, ADC PDO enable read.
         {REQ, "2B 17 10 00 E8 03 00 00"},
         {ANS, "60 17 10 00 00 00 00 00"},
         {REQ, "2F 23 64 00 01 00 00 00"},
         {ANS, "60 23 64 00 00 00 00 00"},
         {REQ, "40 23 24 00 00 00 00 00"},
         {ANS, "4F 23 24 00 00 00 00 00"},
         // Read all: rate, one channel's reading and setpoint, the six inputs.
         {REQ, "40 4F 21 00 00 00 00 00"},
         {ANS, "4B 4F 21 00 64 00 00 00"},
         {REQ, "40 02 24 80 00 00 00 00"},
         {ANS, "43 02 24 80 00 00 00 00"},
         {REQ, "40 11 24 80 00 00 00 00"},
         {ANS, "4B 11 24 80 00 00 00 00"},
         {REQ, "40 02 64 01 00 00 00 00"},
         {ANS, "43 02 64 01 C4 09 00 00"},
         {REQ, "40 02 64 02 00 00 00 00"},
         {ANS, "43 02 64 02 18 00 00 00"},
         {REQ, "40 02 64 03 00 00 00 00"},
         {ANS, "43 02 64 03 1D 01 00 00"},
         {REQ, "40 02 64 04 00 00 00 00"},
         {ANS, "43 02 64 04 23 01 00 00"},
         {REQ, "40 02 64 05 00 00 00 00"},
         {ANS, "43 02 64 05 2E 01 00 00"},
         {REQ, "40 02 64 06 00 00 00 00"},
         {ANS, "43 02 64 06 28 01 00 00"}});
    // Start: operational, heartbeat every second from the write on.
    nmt(0x01, NODE_UNDER_TEST, 0);
    // The start at time 0 with the 1000 ms heartbeat set above gives two heartbeats in 2000 ms,
    // each with state 05.
    EXPECT_EQ(only(wait(2000), [](uint32_t id) { return id == 0x705; }), Frames(2, "705: 05"));
}

TEST_F(HvDac, IdentityFollowsTheOptionsAfterTheNextBootAndTheDeviceListKnowsTheType) {
    SimBus list_bus;
    std::string err;
    // Devices built from a list string get DAC options only for the "hvdac" entry; the generic one
    // returns null.
    ASSERT_EQ(sim_bus_add_devices(list_bus, "generic:5, hvdac:7", err), 0) << err;
    SimDevice* listed = sim_bus_device(list_bus, 7);
    ASSERT_NE(sim_hv_dac_options(*listed), nullptr);
    EXPECT_EQ(sim_hv_dac_options(*sim_bus_device(list_bus, 5)), nullptr) << "the generic device is no DAC";
    EXPECT_EQ(sim_od_get_uint(listed->od, 0x1018, 1), HV_VENDOR_ID);
    // For node 7 the serial is 0x00DAC007, and the console sequence reads 0x00DAC005 from node 5.
    EXPECT_EQ(sim_od_get_uint(listed->od, 0x1018, 4), 0x00DAC007u);

    // A device of the wrong kind: another product, then another vendor, after a reset.
    start();
    options().identity.product_code = 0x00920080;
    EXPECT_EQ(read(0x1018, 2), le(0x00910080, 4)) << "identity changes only at a boot";
    // Reset node rebuilds the identity from the changed options; the reset communication at 0x82
    // below brings in the new vendor as well.
    nmt(0x81, NODE_UNDER_TEST);
    EXPECT_EQ(read(0x1018, 2), le(0x00920080, 4));
    options().identity.vendor_id = 0x1234;
    nmt(0x82, NODE_UNDER_TEST);
    EXPECT_EQ(read(0x1018, 1), le(0x1234, 4));
}

TEST_F(HvDac, ReadingsFollowSetpointsAtTheNextConversionOfTheChannel) {
    start();
    // At 1000 conversions per second a round of all 128 channels takes 128 ms, so this wait lets
    // the round at the old setpoints pass first.
    ASSERT_EQ(write(0x214F, 0, le(1000, 2)), ok(0x214F, 0));
    wait(128);
    ASSERT_EQ(write(0x2411, 1, le(1000, 2)), ok(0x2411, 1));
    ASSERT_EQ(write(0x2411, 128, le(16383, 2)), ok(0x2411, 128));
    EXPECT_EQ(read(0x2411, 128), le(16383, 2));
    EXPECT_EQ(adc(128), 0) << "not converted since the write";
    wait(128);  // one round of all channels
    // A reading is ten times the setpoint: 1000 gives 10000 and 16383 gives 163830; channel 2 was
    // never set and stays 0.
    EXPECT_EQ(adc(1), 10000);
    EXPECT_EQ(adc(128), 163830);
    EXPECT_EQ(adc(2), 0);
}

TEST(HvDacNoise, ReadingsStayWithinTheNoiseAndRepeatForTheSameSeed) {
    // Every setpoint 1000 (reading 10000), one round at the default 100 channels per second,
    // then every reading.
    auto readings = [](uint32_t seed) {
        SimHvDacOptions o;
        o.seed = seed;
        SimBus bus;
        std::string err;
        SimDevice d;
        EXPECT_EQ(sim_hv_dac_make(5, o, d, err), 0) << err;
        EXPECT_EQ(sim_bus_add_device(bus, std::move(d), err), 0) << err;
        // Advancing 0 ms delivers the boot-up frame before any SDO is sent.
        sim_bus_advance(bus, 0);  // boot-up
        for (int ch = 1; ch <= HV_DAC_CHANNELS; ++ch) {
            // Writes 1000 to 0x2411 at node 5, with the channel patched into the sub-index byte.
            CanMsg m = frame_from_text(0x605, "2B 11 24 00 E8 03 00 00");
            m.data[3] = uint8_t(ch);
            sim_bus_send(bus, m);
        }
        // At the default 100 channels per second, 128 channels take 1280 ms, one full round.
        sim_bus_advance(bus, 1280);
        std::vector<int32_t> out;
        for (int ch = 1; ch <= HV_DAC_CHANNELS; ++ch) {
            CanMsg m = frame_from_text(0x605, "40 02 24 00 00 00 00 00");
            m.data[3] = uint8_t(ch);
            sim_bus_send(bus, m);
            sim_bus_advance(bus, 0);
            const std::vector<CanMsg> a = sim_bus_take_frames(bus);
            // A missing answer is recorded as INT32_MIN, which fails the range check below;
            // otherwise the value is in bytes 4 to 7.
            out.push_back(a.empty() ? INT32_MIN : as_i32({a.back().data + 4, a.back().data + 8}));
        }
        return out;
    };
    const std::vector<int32_t> a = readings(77), b = readings(77), c = readings(78);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Noise keeps each reading within 3 of 10000, and more than 10 of the 128 readings must differ
    // from it, so a device without noise is caught.
    for (int32_t v : a) EXPECT_TRUE(v >= 9997 && v <= 10003) << v;
    EXPECT_GT(std::count_if(a.begin(), a.end(), [](int32_t v) { return v != 10000; }), 10) << "hardly any noise";
}

TEST_F(HvDac, WritesOutOfRangeAreRefusedAndChangeNothing) {
    start();
    struct Case {
        uint16_t index;
        uint8_t sub;
        std::vector<uint8_t> value;
        uint32_t abort;
    };
    // The 4-byte writes to the two-byte rate and the one-byte enable are too long; sub 0 of 0x2411
    // holds the channel count and is read-only, and sub 129 lies beyond the 128 channels.
    const Case cases[] = {
        {0x214F, 0, le(0, 2), SIM_ABORT_VALUE_RANGE},
        {0x214F, 0, le(1001, 2), SIM_ABORT_VALUE_RANGE},
        {0x214F, 0, le(1000, 4), SIM_ABORT_LENGTH_HIGH},
        {0x2411, 1, le(16384, 2), SIM_ABORT_VALUE_RANGE},
        {0x2411, 128, le(0xFFFF, 2), SIM_ABORT_VALUE_RANGE},
        {0x2411, 0, {5}, SIM_ABORT_READ_ONLY},  // a row without a channel addresses sub 0
        {0x2411, 129, le(1, 2), SIM_ABORT_NO_SUBINDEX},
        {0x2423, 0, {2}, SIM_ABORT_VALUE_RANGE},
        {0x6423, 0, {2}, SIM_ABORT_VALUE_RANGE},
        {0x6423, 0, le(1, 4), SIM_ABORT_LENGTH_HIGH},
        {0x2402, 1, le(7, 4), SIM_ABORT_READ_ONLY},
        {0x6402, 1, le(7, 4), SIM_ABORT_READ_ONLY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(write(c.index, c.sub, c.value), aborted(c.index, c.sub, c.abort))
            << std::hex << c.index << " sub " << int(c.sub);
    // Every refused write left the defaults: rate 100, setpoints 0, channel count 128 and both
    // enables off.
    EXPECT_EQ(read(0x214F, 0), le(100, 2));
    EXPECT_EQ(read(0x2411, 1), le(0, 2));
    EXPECT_EQ(read(0x2411, 128), le(0, 2));
    EXPECT_EQ(read(0x2411, 0), le(128, 1));
    EXPECT_EQ(read(0x2423, 0), le(0, 1));
    EXPECT_EQ(read(0x6423, 0), le(0, 1));
    // The accepted bounds are 16383 for a setpoint and 1 for the rate.
    EXPECT_EQ(write(0x2411, 1, le(16383, 2)), ok(0x2411, 1)) << "the top of the range is taken";
    EXPECT_EQ(write(0x214F, 0, le(1, 2)), ok(0x214F, 0));
}

TEST_F(HvDac, AdcPdosCarryTwoChannelsEachInFourBlocksOfSixteenCobIds) {
    start();
    ASSERT_EQ(write(0x214F, 0, le(1000, 2)), ok(0x214F, 0));
    ramp_setpoints();
    wait(128);
    run_adc_pdos(1000, false);
    // At 1000 conversions per second, 128 ms covers one round; with two channels per frame that is
    // 64 frames.
    const std::vector<CanMsg> round = wait(128);
    ASSERT_EQ(round.size(), 64u);
    std::map<uint32_t, std::string> by_id;
    for (size_t i = 0; i < round.size(); ++i) {
        by_id[round[i].id] = frame_text(round[i]);
        // One after another through the four blocks, and round again.
        const uint32_t id = round[i].id, next = round[(i + 1) % round.size()].id;
        // Within a block ids step by one up to offset 15; from there the next block's first id
        // follows, e.g. 0x1DF goes to 0x2D0, and 0x4DF wraps to 0x1D0.
        const uint32_t expected = (id & 0xF) < 15 ? id + 1 : id == 0x4DF ? 0x1D0 : id - 15 + 0x100;
        EXPECT_EQ(next, expected) << frame_text(round[i]);
    }
    ASSERT_EQ(by_id.size(), 64u) << "every COB-ID once per round";
    // Pair k, channels 2k+1 and 2k+2, goes to block k / 16 at offset k % 16: 0x1D0 holds channels
    // 1 and 2 (1000 and 2000), 0x1DF channels 31 and 32 (0x7918 = 31000 and 0x7D00 = 32000).
    const Frames corners = {by_id[0x1D0], by_id[0x1DF], by_id[0x2D0], by_id[0x2DF],
                            by_id[0x3D0], by_id[0x3DF], by_id[0x4D0], by_id[0x4DF]};
    EXPECT_EQ(corners,
              (Frames{"1D0: E8 03 00 00 D0 07 00 00", "1DF: 18 79 00 00 00 7D 00 00", "2D0: E8 80 00 00 D0 84 00 00",
                      "2DF: 18 F6 00 00 00 FA 00 00", "3D0: E8 FD 00 00 D0 01 01 00", "3DF: 18 73 01 00 00 77 01 00",
                      "4D0: E8 7A 01 00 D0 7E 01 00", "4DF: 18 F0 01 00 00 F4 01 00"}));
}

// Node 1 starts at 0x180 + 0x10 = 0x190, and each further block adds 0x100; nodes outside 1..7 and
// blocks outside 0..3 give 0.
TEST(HvDacCobIds, AdcBlocksStartAt0x180Plus16TimesTheNodeForNodes1To7Only) {
    struct Case {
        uint8_t node;
        uint32_t first[4];
    };
    const Case cases[] = {
        {1, {0x190, 0x290, 0x390, 0x490}},
        {3, {0x1B0, 0x2B0, 0x3B0, 0x4B0}},
        {7, {0x1F0, 0x2F0, 0x3F0, 0x4F0}},
        {0, {0, 0, 0, 0}},
        {8, {0, 0, 0, 0}},
        {127, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int block = 0; block < 4; ++block)
            EXPECT_EQ(hv_dac_adc_cob_id(c.node, block), c.first[block]) << int(c.node) << " " << block;
    EXPECT_EQ(hv_dac_adc_cob_id(3, 4), 0u);
    EXPECT_EQ(hv_dac_adc_cob_id(3, -1), 0u);
}

// Channels 43 and 44 form pair 21, which lies in block 1 at offset 5: 0x2B0 + 5.
TEST_F(HvDac, Node3SendsChannels43And44On0x2B5) {
    start(quiet(), 3);
    auto to3 = [&](const std::string& bytes) {
        sim_bus_send(bus, frame_from_text(0x603, bytes));
        sim_bus_advance(bus, 1);
        return texts(sim_bus_take_frames(bus));
    };
    ASSERT_EQ(to3("2B 4F 21 00 E8 03 00 00"), Frames{"583: 60 4F 21 00 00 00 00 00"});
    ASSERT_EQ(to3("2B 11 24 2B CC 10 00 00"), Frames{"583: 60 11 24 2B 00 00 00 00"});  // 4300
    ASSERT_EQ(to3("2B 11 24 2C 30 11 00 00"), Frames{"583: 60 11 24 2C 00 00 00 00"});  // 4400
    ASSERT_EQ(to3("2F 23 24 00 01 00 00 00"), Frames{"583: 60 23 24 00 00 00 00 00"});
    nmt(0x01, 3, 0);
    const Frames f = only(wait(256), [](uint32_t id) { return id == 0x2B5; });
    // Setpoints 4300 and 4400 read 43000 = 0xA7F8 and 44000 = 0xABE0; 256 ms is two rounds, so the
    // frame comes twice.
    EXPECT_EQ(f, Frames(2, "2B5: F8 A7 00 00 E0 AB 00 00"));
    // The analogue inputs and the heartbeat were never turned on, so only ADC frames come from
    // node 3.
    EXPECT_EQ(only(wait(128), [](uint32_t id) { return !is_adc_pdo(id, 3); }), Frames{});
}

TEST_F(HvDac, ConversionRateSetsTheAdcPdoPeriodInBusTime) {
    start();
    struct Case {
        uint16_t rate;
        uint32_t window_ms;
        uint32_t frames;
    };
    // Each PDO carries two conversions: rate / 2 frames per second.
    const Case cases[] = {{1000, 1000, 500}, {100, 2000, 100}, {8, 5000, 20}, {2, 6000, 6}};
    for (const Case& c : cases) {
        run_adc_pdos(c.rate, false);
        // Waits two frame periods, so the old rate's last frame is out of the way.
        wait(2 * 2000 / c.rate);  // past the first frame at the new rate
        std::vector<uint32_t> times;
        sim_bus_advance(bus, c.window_ms);
        // Counts only device frames logged within the last window_ms, the window just advanced.
        for (const SimLogEntry& e : bus.log)
            if (e.dir == SIM_FROM_DEVICE && is_adc_pdo(e.msg.id, NODE_UNDER_TEST) &&
                e.time_ms + c.window_ms > bus.now_ms)
                times.push_back(e.time_ms);
        sim_bus_take_frames(bus);
        ASSERT_EQ(times.size(), c.frames) << c.rate;
        for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 2000u / c.rate) << c.rate;
    }
    // A rate that does not divide a second still makes exactly rate conversions per second.
    run_adc_pdos(3, false);
    wait(2000);
    sim_bus_advance(bus, 6000);
    EXPECT_EQ(only(sim_bus_take_frames(bus), [&](uint32_t id) { return is_adc_pdo(id, NODE_UNDER_TEST); }).size(), 9u);
}

TEST_F(HvDac, SixtySecondsAtTheHighestRateCarry30000AdcFrames) {
    start();
    bus.log_limit = 0;
    run_adc_pdos(1000, true);
    std::map<uint32_t, int> count;
    sim_bus_advance(bus, 60000);
    for (const CanMsg& m : sim_bus_take_frames(bus)) ++count[m.id];
    int adc_frames = 0;
    for (const auto& c : count) {
        if (!is_adc_pdo(c.first, NODE_UNDER_TEST)) continue;
        adc_frames += c.second;
        EXPECT_TRUE(c.second == 468 || c.second == 469) << std::hex << c.first << std::dec << " " << c.second;
    }
    // 60 s at 1000 per second are 60000 conversions in 30000 frames; spread over 64 ids that is
    // 468.75 each, so each id comes 468 or 469 times.
    EXPECT_EQ(adc_frames, 30000) << "60000 channels in pairs";
    // The three analogue input ids are the only frames besides the 64 ADC ids.
    EXPECT_EQ(count.size(), 64u + 3u);
    EXPECT_EQ(count[0x285], count[0x4DF]) << "the analogue inputs once per round";
}

TEST_F(HvDac, AnalogueInputPdosFollowEachRoundWhileEnabledAndOperational) {
    start();
    ASSERT_EQ(write(0x214F, 0, le(1000, 2)), ok(0x214F, 0));
    ASSERT_EQ(write(0x2423, 0, {1}), ok(0x2423, 0));
    ASSERT_EQ(write(0x6423, 0, {1}), ok(0x6423, 0));
    EXPECT_TRUE(wait(300).empty()) << "no PDOs while pre-operational";

    nmt(0x01, NODE_UNDER_TEST, 0);
    const std::vector<CanMsg> two_rounds = wait(256);
    // Each 128 ms round holds 64 ADC frames and three analogue input frames.
    ASSERT_EQ(two_rounds.size(), 2u * (64 + 3));
    const Frames inputs = {"285: C4 09 00 00 18 00 00 00", "385: 1D 01 00 00 23 01 00 00",
                           "485: 2E 01 00 00 28 01 00 00"};
    for (size_t i = 0; i < two_rounds.size(); ++i) {
        if (two_rounds[i].id != 0x4DF) continue;
        // Right after the last ADC frame of a round: Vref and Vpp, temperatures 1-2, 3-4.
        ASSERT_LE(i + 3, two_rounds.size());
        EXPECT_EQ(texts({two_rounds.begin() + long(i) + 1, two_rounds.begin() + long(i) + 4}), inputs);
    }
    EXPECT_EQ(only(two_rounds, [](uint32_t id) { return id == 0x285; }).size(), 2u);

    // Analogue inputs off: the device says so; the ADC PDOs go on alone.
    EXPECT_EQ(only(exchange(frame_from_text(0x605, "2F 23 64 00 00 00 00 00")),
                   [](uint32_t id) { return !is_adc_pdo(id, NODE_UNDER_TEST); }),
              (Frames{"085: 80 00 00 00 00 00 00 00", "585: 60 23 64 00 00 00 00 00"}));
    Frames rest = only(wait(256), [](uint32_t id) { return !is_adc_pdo(id, NODE_UNDER_TEST); });
    EXPECT_EQ(rest, Frames{});
    // ADC PDOs off too; stopped and pre-operational send nothing either.
    sim_bus_send(bus, frame_from_text(0x605, "2F 23 24 00 00 00 00 00"));
    sim_bus_advance(bus, 0);
    sim_bus_take_frames(bus);
    EXPECT_TRUE(wait(256).empty());
    ASSERT_EQ(write(0x2423, 0, {1}), ok(0x2423, 0));
    // With the ADC enable back on, neither stopped (0x02) nor pre-operational (0x80) sends PDOs.
    nmt(0x02, NODE_UNDER_TEST, 0);
    EXPECT_TRUE(wait(256).empty());
    nmt(0x80, NODE_UNDER_TEST, 0);
    EXPECT_TRUE(wait(256).empty());
}

TEST_F(HvDac, NodesAbove7HaveNoAdcPdosButTheirAnalogueInputs) {
    start(quiet(), 9);
    auto to9 = [&](const std::string& bytes) {
        sim_bus_send(bus, frame_from_text(0x609, bytes));
        sim_bus_advance(bus, 1);
        return texts(sim_bus_take_frames(bus));
    };
    // Node 9 has no ADC block, so turning its ADC PDOs on is aborted and the enable reads back 0.
    EXPECT_EQ(to9("2F 23 24 00 01 00 00 00"), Frames{"589: 80 23 24 00 22 00 00 08"});
    EXPECT_EQ(to9("40 23 24 00 00 00 00 00"), Frames{"589: 4F 23 24 00 00 00 00 00"});
    ASSERT_EQ(to9("2F 23 64 00 01 00 00 00"), Frames{"589: 60 23 64 00 00 00 00 00"});
    ASSERT_EQ(to9("2B 4F 21 00 E8 03 00 00"), Frames{"589: 60 4F 21 00 00 00 00 00"});
    nmt(0x01, 9, 0);
    // The inputs still come on 0x289, 0x389 and 0x489 once every 128 ms round.
    EXPECT_EQ(texts(wait(128)),
              (Frames{"289: C4 09 00 00 18 00 00 00", "389: 1D 01 00 00 23 01 00 00", "489: 2E 01 00 00 28 01 00 00"}));
}

TEST_F(HvDac, OverheatingDrivesTheOutputsToZeroUntilTwoDegreesBelowTheLimit) {
    start();
    ASSERT_EQ(write(0x214F, 0, le(1000, 2)), ok(0x214F, 0));
    ASSERT_EQ(write(0x2411, 7, le(1000, 2)), ok(0x2411, 7));
    wait(128);
    ASSERT_EQ(adc(7), 10000);

    options().temperature[2] = 701;  // 70.1 °C, limit 70.0 °C
    // Within one round the overheat raises an emergency, and the error register 0x1001 reads 0x09.
    EXPECT_EQ(texts(wait(128)), Frames{"085: 80 FF 09 00 00 00 00 00"});
    EXPECT_EQ(read(0x1001, 0), le(0x09, 1));
    // The third temperature is reported at 0x6402 sub 5, after the two other inputs at subs 1 and
    // 2.
    EXPECT_EQ(read(0x6402, 5), le(701, 4));
    wait(128);
    EXPECT_EQ(adc(7), 0);
    EXPECT_EQ(read(0x2411, 7), le(1000, 2)) << "the setpoint is kept";

    // 68.1 °C is still above the limit less two degrees; at 68.0 °C the emergency clears with an
    // all-zero frame and the outputs return a round later.
    options().temperature[2] = 681;
    EXPECT_TRUE(wait(256).empty()) << "still too warm";
    options().temperature[2] = 680;
    EXPECT_EQ(texts(wait(128)), Frames{"085: 00 00 00 00 00 00 00 00"});
    EXPECT_EQ(read(0x1001, 0), le(0, 1));
    wait(128);
    EXPECT_EQ(adc(7), 10000);
}

TEST_F(HvDac, ScheduledEmergenciesFollowEveryBootUp) {
    SimHvDacOptions o = quiet();
    // Entries are given out of time order but sent in order of their delay, each code least
    // significant byte first followed by 0x11; a delay of 0 comes 1 ms after the boot-up.
    o.emergencies = {{50, 0x8183, 0x11}, {0, 0x8180, 0x11}, {30, 0x8182, 0x11}, {20, 0x8181, 0x11}};
    SimDevice d;
    std::string err;
    ASSERT_EQ(sim_hv_dac_make(NODE_UNDER_TEST, o, d, err), 0) << err;
    ASSERT_EQ(sim_bus_add_device(bus, std::move(d), err), 0) << err;
    for (int boot = 0; boot < 2; ++boot) {
        sim_bus_advance(bus, 100);
        // Times from the boot-up frame on; "0 ms" is the millisecond after it.
        uint32_t t0 = 0;
        Frames got;
        for (const SimLogEntry& e : bus.log) {
            if (e.msg.id == 0x705) t0 = e.time_ms;
            if (e.msg.id == 0x085) got.push_back(std::to_string(e.time_ms - t0) + " " + frame_text(e.msg));
        }
        EXPECT_EQ(got, (Frames{"1 085: 80 81 11 00 00 00 00 00", "20 085: 81 81 11 00 00 00 00 00",
                               "30 085: 82 81 11 00 00 00 00 00", "50 085: 83 81 11 00 00 00 00 00"}))
            << "boot " << boot;
        sim_bus_take_frames(bus);
        // The log is cleared, so t0 in the next pass comes from the new boot-up.
        bus.log.clear();
        // Reset node makes the second boot, whose emergencies must repeat with the same times.
        sim_bus_send(bus, sim_frame(0x000, {0x81, NODE_UNDER_TEST}));
    }
}

TEST_F(HvDac, WatchdogAnnouncesItsRebootAndTheDeviceBootsAgain) {
    SimHvDacOptions o = quiet();
    o.watchdog_reboot_ms = 500;
    start(o);
    ASSERT_EQ(write(0x2411, 3, le(77, 2)), ok(0x2411, 3));
    sim_bus_advance(bus, 1300);
    Frames got;
    for (const SimLogEntry& e : bus.log)
        if (e.dir == SIM_FROM_DEVICE) got.push_back(std::to_string(e.time_ms) + " " + frame_text(e.msg));
    // The reset comes 100 ms after the emergency; the boot-up follows in the next millisecond,
    // and the watchdog counts from there again.
    EXPECT_EQ(got, (Frames{"0 705: 00", "1 585: 60 11 24 03 00 00 00 00", "500 085: 80 62 01 00 00 00 00 00",
                           "601 705: 00", "1100 085: 80 62 01 00 00 00 00 00", "1201 705: 00"}));
    sim_bus_take_frames(bus);
    // The setpoint 77 was not stored, so the reboot cleared it to 0.
    EXPECT_EQ(read(0x2411, 3), le(0, 2)) << "a reboot loses what was not stored";
    options().watchdog_reboot_ms = 0;
    // A watchdog time of 0 stops the reboots: 2000 ms pass without a frame.
    EXPECT_TRUE(wait(2000).empty());
}

TEST_F(HvDac, StoredSetpointsAndRateSurviveAResetNodeAndDefaultsComeBackAfterLoad) {
    SimHvDacOptions o = quiet();
    start(o);
    ASSERT_EQ(write(0x2411, 5, le(300, 2)), ok(0x2411, 5));
    ASSERT_EQ(write(0x214F, 0, le(1000, 2)), ok(0x214F, 0));
    ASSERT_EQ(write(0x2423, 0, {1}), ok(0x2423, 0));
    // The save signature in 0x1010 sub 1 stores the setpoint 300 and the rate 1000; the later 400
    // is not stored.
    ASSERT_EQ(write(0x1010, 1, le(SIM_SIGNATURE_SAVE, 4)), ok(0x1010, 1));
    ASSERT_EQ(write(0x2411, 5, le(400, 2)), ok(0x2411, 5));

    EXPECT_EQ(texts(nmt(0x81, NODE_UNDER_TEST, 0)), Frames{"705: 00"});
    EXPECT_EQ(read(0x2411, 5), le(300, 2));
    EXPECT_EQ(read(0x214F, 0), le(1000, 2));
    EXPECT_EQ(read(0x2423, 0), le(0, 1)) << "PDO enables are not stored";
    EXPECT_EQ(adc(5), 3000) << "every channel is converted before the boot-up";

    // The load signature in 0x1011 sub 1 restores the defaults, which take effect only at the next
    // reset.
    ASSERT_EQ(write(0x1011, 1, le(SIM_SIGNATURE_LOAD, 4)), ok(0x1011, 1));
    EXPECT_EQ(read(0x2411, 5), le(300, 2)) << "defaults come back at the next reset";
    nmt(0x81, NODE_UNDER_TEST);
    EXPECT_EQ(read(0x2411, 5), le(0, 2));
    EXPECT_EQ(read(0x214F, 0), le(100, 2));
    EXPECT_EQ(adc(5), 0);
}

TEST_F(HvDac, ShortPdoFaultShortensEveryPdo) {
    SimHvDacOptions o = quiet();
    // Every PDO is cut to four bytes, so 0x1D0 keeps only channel 1's reading 10 (setpoint 1 × 10)
    // and 0x285 only its first input value.
    o.pdo_len = 4;
    start(o);
    ASSERT_EQ(write(0x2411, 1, le(1, 2)), ok(0x2411, 1));
    run_adc_pdos(1000, true);
    const std::vector<CanMsg> round = wait(128);
    ASSERT_EQ(round.size(), 64u + 3u);
    for (const CanMsg& m : round) EXPECT_EQ(m.len, 4) << frame_text(m);
    Frames two = only(round, [](uint32_t id) { return id == 0x285 || id == 0x1D0; });
    // Sorted, as the two frames' place within a round is not checked.
    std::sort(two.begin(), two.end());
    EXPECT_EQ(two, (Frames{"1D0: 0A 00 00 00", "285: C4 09 00 00"}));
}

TEST_F(HvDac, RandomFramesNeverBreakTheDevice) {
    start(SimHvDacOptions{});
    ASSERT_EQ(write(0x214F, 0, le(1000, 2)), ok(0x214F, 0));
    ASSERT_EQ(write(0x2423, 0, {1}), ok(0x2423, 0));
    nmt(0x01, NODE_UNDER_TEST, 0);
    std::mt19937 rng(4242);
    // 0x605 appears three times, so three frames in eight go to the device's SDO server.
    const uint32_t ids[] = {0x605, 0x605, 0x605, 0x000, 0x1D0, 0x285, 0x085, 0x705};
    for (int i = 0; i < 30000; ++i) {
        CanMsg m{};
        m.id = ids[rng() % 8];
        // Lengths run from 0 to 9, above the eight data bytes a frame has.
        m.len = static_cast<uint8_t>(rng() % 10);
        for (uint8_t& b : m.data) b = static_cast<uint8_t>(rng());
        // Aim at the device's own objects, with any sub-index and size.
        if (m.id == 0x605 && rng() % 2) {
            const uint16_t idx[] = {0x214F, 0x2402, 0x2411, 0x2423, 0x6402, 0x6423, 0x1017, 0x1010};
            const uint16_t x = idx[rng() % 8];
            m.data[1] = x & 0xFF;
            m.data[2] = x >> 8;
        }
        // Seven times in eight a reset command is pointed at node 6, so the device under test is
        // reset only now and then.
        if (m.id == 0x000 && (m.data[0] == 0x81 || m.data[0] == 0x82) && rng() % 8) m.data[1] = 6;
        sim_bus_send(bus, m);
        // Every eighth frame, bus time moves on by 0 to 19 ms.
        if (i % 8 == 0) sim_bus_advance(bus, rng() % 20);
    }
    sim_bus_advance(bus, 2000);
    sim_bus_take_frames(bus);
    // Reset, load the defaults and reset again, so nothing the random frames stored survives.
    nmt(0x81, NODE_UNDER_TEST);
    ASSERT_EQ(write(0x1011, 1, le(SIM_SIGNATURE_LOAD, 4)), ok(0x1011, 1));
    nmt(0x81, NODE_UNDER_TEST);
    ASSERT_EQ(write(0x2411, 128, le(100, 2)), ok(0x2411, 128));
    wait(1280);
    // Default options keep the noise, so the reading of setpoint 100 may lie within 3 of 1000.
    EXPECT_NEAR(adc(128), 1000, 3);
    // Sub 0 of 0x6402 still reports six inputs.
    EXPECT_EQ(read(0x6402, 0), le(6, 1));
}
