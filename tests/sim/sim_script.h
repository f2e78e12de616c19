// Test fixture for the simulated network: one generic device on a bus, and byte-exact
// scripts of (direction, bytes) steps for SDO exchanges.
#pragma once
#include "frame_text.h"
#include "sim_bus.h"
#include "sim_devices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// The shared frame text and script steps: "705: 7F", {REQ, "40 18 10 01 00 00 00 00"}.
using th::ANS;
using th::frame_from_text;
using th::frame_text;
using th::REQ;
using th::Step;
using th::texts;

struct SimFixture : ::testing::Test {
    static constexpr uint8_t NODE_UNDER_TEST = 5;
    SimBus bus;
    SimDevice* dev = nullptr;
    std::deque<CanMsg> pending;  // device frames not yet matched by a script

    void SetUp() override {
        std::string err;
        ASSERT_EQ(sim_bus_add_devices(bus, "generic:5", err), 0) << err;
        dev = sim_bus_device(bus, NODE_UNDER_TEST);
        sim_bus_advance(bus, 1);
        ASSERT_EQ(texts(sim_bus_take_frames(bus)), std::vector<std::string>{"705: 00"});
    }

    // Sends a frame and lets ms pass; returns what the devices sent meanwhile.
    std::vector<CanMsg> exchange(const CanMsg& m, uint32_t ms = 1) {
        sim_bus_send(bus, m);
        sim_bus_advance(bus, ms);
        return sim_bus_take_frames(bus);
    }

    // Lets ms pass; returns what the devices sent meanwhile.
    std::vector<CanMsg> wait(uint32_t ms) {
        sim_bus_advance(bus, ms);
        return sim_bus_take_frames(bus);
    }

    std::vector<CanMsg> nmt(uint8_t cs, uint8_t node, uint32_t ms = 1) {
        return exchange(sim_frame(0x000, {cs, node}), ms);
    }

    std::vector<CanMsg> sdo(const std::string& bytes, uint32_t ms = 1) {
        return exchange(frame_from_text(0x600 + NODE_UNDER_TEST, bytes), ms);
    }

    // Runs a script: every REQ is sent and 1 ms passes; every ANS must be the next frame
    // the device sent. No frame may be left over at the end.
    void run(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            if (s.dir == REQ) {
                for (const CanMsg& m : exchange(th::frame(0x600 + NODE_UNDER_TEST, s.bytes))) pending.push_back(m);
                continue;
            }
            ASSERT_FALSE(pending.empty()) << "step " << i << ": no answer, expected " << th::bytes_text(s.bytes);
            const CanMsg m = pending.front();
            pending.pop_front();
            EXPECT_EQ(frame_text(m), frame_text(th::frame(0x580 + NODE_UNDER_TEST, s.bytes))) << "step " << i;
        }
        EXPECT_TRUE(pending.empty()) << "unexpected frame " << (pending.empty() ? "" : frame_text(pending[0]));
        pending.clear();
    }

    // Reads an entry with an expedited or segmented upload; returns the bytes ("" on abort).
    std::vector<uint8_t> read(uint16_t index, uint8_t sub) {
        char req[64];
        std::snprintf(req, sizeof req, "40 %02X %02X %02X 00 00 00 00", index & 0xFF, index >> 8, sub);
        std::vector<CanMsg> a = sdo(req);
        if (a.size() != 1) return {};
        const uint8_t b0 = a[0].data[0];
        if (b0 >> 5 != 2) return {};
        if (b0 & 0x02) return std::vector<uint8_t>(a[0].data + 4, a[0].data + 8 - ((b0 >> 2) & 3));
        std::vector<uint8_t> out;
        for (uint8_t t = 0;; t ^= 1) {
            a = sdo(t ? "70 00 00 00 00 00 00 00" : "60 00 00 00 00 00 00 00");
            if (a.size() != 1 || a[0].data[0] >> 5 != 0) return {};
            out.insert(out.end(), a[0].data + 1, a[0].data + 8 - ((a[0].data[0] >> 1) & 7));
            if (a[0].data[0] & 1) return out;
        }
    }

    // Writes an entry expedited (1..4 bytes); returns the answer's text.
    std::string write(uint16_t index, uint8_t sub, std::vector<uint8_t> v) {
        CanMsg m{};
        m.id = 0x600 + NODE_UNDER_TEST;
        m.len = 8;
        m.data[0] = static_cast<uint8_t>(0x23 | ((4 - v.size()) << 2));
        m.data[1] = index & 0xFF;
        m.data[2] = index >> 8;
        m.data[3] = sub;
        for (size_t i = 0; i < v.size() && i < 4; ++i) m.data[4 + i] = v[i];
        std::vector<CanMsg> a = exchange(m);
        return a.size() == 1 ? th::bytes_text(a[0]) : "no single answer";
    }
};
