// Helpers for the bus back-end tests: hooks that record batches and notes, and main-loop
// pumping bounded by a number of rounds (never by a time check). Frames are built with
// th::frame (frame_text.h).
//
//   Recorder rec;
//   Bus* bus = bus_open("socketcand:127.0.0.1:4000:can0", "", rec.hooks(), &err);
//   ASSERT_TRUE(pump_until([&] { return rec.frame_count() == 3; }));
#pragma once
#include <functional>
#include <poll.h>
#include <string>
#include <vector>
#include <glib.h>
#include "bus.h"
#include "frame_text.h"

struct Recorder {
    std::vector<std::vector<CanMsg>> batches;
    std::vector<std::string> notes;

    BusHooks hooks() {
        BusHooks h;
        h.received = [this](const CanMsg* f, int n, const int64_t*) { batches.emplace_back(f, f + n); };
        h.note = [this](const std::string& line) { notes.push_back(line); };
        return h;
    }
    size_t frame_count() const {
        size_t n = 0;
        for (const auto& b : batches) n += b.size();
        return n;
    }
    std::vector<CanMsg> all_frames() const {
        std::vector<CanMsg> out;
        for (const auto& b : batches) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    bool noted(const std::string& part) const {
        for (const std::string& n : notes)
            if (n.find(part) != std::string::npos) return true;
        return false;
    }
};

// Runs the main loop (and `also`, e.g. a test server's step) until done() holds; false
// after `rounds` rounds of at most a few milliseconds each.
inline bool pump_until(const std::function<bool()>& done, const std::function<void()>& also = {}, int rounds = 3000) {
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        if (also) also();
        if (done()) return true;
        poll(nullptr, 0, 2);
    }
    return false;
}

// A few rounds of the main loop, for things that must not happen.
inline void pump_briefly(const std::function<void()>& also = {}) {
    pump_until([] { return false; }, also, 20);
}
