// Arbitrary frames must never crash a simulated device or make it write out of bounds, and
// the device must still answer properly afterwards.
#include "sim_script.h"

#include <random>

TEST_F(SimFixture, OddLengthsAndFlagsAreHandledSafely) {
    // A request with a length above 8 counts as 8 bytes.
    CanMsg big = frame_from_text(0x605, "40 01 20 00 00 00 00 00");
    big.len = 200;
    EXPECT_EQ(texts(exchange(big)), std::vector<std::string>{"585: 4B 01 20 00 E8 03 00 00"});
    // Short SDO frames are no requests; remote and 29-bit frames are not for the device.
    CanMsg short_req = frame_from_text(0x605, "40 01 20 00 00 00 00");
    EXPECT_TRUE(exchange(short_req).empty());
    CanMsg remote = frame_from_text(0x605, "40 01 20 00 00 00 00 00");
    remote.flags = CAN_FLAG_REMOTE;
    EXPECT_TRUE(exchange(remote).empty());
    CanMsg ext = sim_frame(0x000, {0x81, 5});
    ext.flags = CAN_FLAG_EXTENDED;
    EXPECT_TRUE(exchange(ext).empty());
    EXPECT_TRUE(exchange(sim_frame(0x000, {0x81})).empty()) << "an NMT frame needs two bytes";
    EXPECT_TRUE(exchange(sim_frame(0x805, {0x81, 5})).empty()) << "identifiers above 11 bits are ignored";
}

TEST_F(SimFixture, RandomFramesNeverBreakTheDevice) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 50000; ++i) {
        CanMsg m{};
        const uint32_t r = rng();
        // Mostly this node's SDO and NMT identifiers, so the server sees many odd requests.
        switch (r % 4) {
        case 0:
            m.id = 0x605;
            break;
        case 1:
            m.id = 0x000;
            break;
        case 2:
            m.id = r >> 8;
            break;
        default:
            m.id = (r >> 8) & 0x7FF;
            break;
        }
        m.len = static_cast<uint8_t>(rng());
        if (rng() % 8 == 0) m.flags = static_cast<uint16_t>(rng());
        for (uint8_t& b : m.data) b = static_cast<uint8_t>(rng());
        if (m.id == 0x000 && m.data[0] == 0x81) m.data[1] = 6;  // keep resets rare for other reasons
        sim_bus_send(bus, m);
        if (i % 16 == 0) sim_bus_advance(bus, rng() % 50);
    }
    sim_bus_advance(bus, 5000);
    sim_bus_take_frames(bus);
    dev->faults = SimFaults{};
    nmt(0x81, 5);
    EXPECT_EQ(read(0x2001, 0), (std::vector<uint8_t>{0xE8, 0x03}));
    EXPECT_EQ(read(0x1008, 0).size(), 17u);
}
