// Frames per second through the library's frame intake (filter, error control of the
// selected node, SDO routing) with a mix of bus traffic.
#include <chrono>
#include <cstdio>
#include <vector>
#include "bench_host.h"
#include "canopen.h"

int main() {
    co_init();
    co_node_id = 5;
    co_sdo_select_cobids();
    co_hb_time_ms = 1000;
    // A busy bus: PDOs and EMCY of many nodes, heartbeats of ours and others, SDO answers
    // (no transfer pending), remote and 29-bit frames.
    std::vector<CanMsg> batch(1000);
    for (size_t i = 0; i < batch.size(); ++i) {
        CanMsg& m = batch[i];
        m = CanMsg{};
        m.len = 8;
        for (int k = 0; k < 8; ++k) m.data[k] = static_cast<uint8_t>(i + k);
        switch (i % 8) {
        case 0:
            m.id = 0x705;
            m.len = 1;
            m.data[0] = 0x05;
            break;
        case 1:
            m.id = 0x700 + static_cast<uint32_t>(i % 127) + 1;
            m.len = 1;
            break;
        case 2:
            m.id = 0x585;
            break;
        case 3:
            m.id = 0x180 + static_cast<uint32_t>(i % 127) + 1;
            break;
        case 4:
            m.id = 0x280 + static_cast<uint32_t>(i % 127) + 1;
            break;
        case 5:
            m.id = 0x080 + static_cast<uint32_t>(i % 127) + 1;
            break;
        case 6:
            m.id = 0x18FF0000u + static_cast<uint32_t>(i);
            m.flags = CAN_FLAG_EXTENDED;
            break;
        default:
            m.id = 0x605;
            m.flags = CAN_FLAG_REMOTE;
            m.len = 12;
            break;
        }
    }
    const long rounds = 3000;
    std::vector<CanMsg> work(batch.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (long r = 0; r < rounds; ++r) {
        work = batch;  // the handler rewrites frames in place, as the host allows
        co_handle_frames(work.data(), static_cast<int>(work.size()));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double frames = double(rounds) * double(batch.size());
    std::printf("frame intake: %.0f frames in %.3f s = %.2f million frames/s (goal > 1 million/s); state 0x%02X\n",
                frames, s, frames / s / 1e6, co_node_state);
    co_stop();
    return 0;
}
