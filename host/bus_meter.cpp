// Bus statistics and the status line's text.
#include "bus_meter.h"
#include <cinttypes>
#include <cstdio>

namespace {

// Frame fields outside the data bytes. 11-bit identifier: start of frame 1, identifier 11,
// RTR 1, IDE 1, r0 1, DLC 4, CRC 15, CRC delimiter 1, ACK slot and delimiter 2, end of frame
// 7, interframe space 3. 29-bit: SRR, a second identifier part of 18 and r1 add 20.
constexpr unsigned BASE_BITS = 47;
constexpr unsigned EXTENDED_BITS = 67;
// The stuffed part, start of frame to the end of the CRC, without data bytes.
constexpr unsigned BASE_STUFFED = 34;
constexpr unsigned EXTENDED_STUFFED = 54;

}  // namespace

unsigned can_frame_bits(const CanMsg& m) {
    const bool ext = m.flags & CAN_FLAG_EXTENDED;
    const unsigned data_bits = m.flags & CAN_FLAG_REMOTE ? 0 : 8u * (m.len > 8 ? 8 : m.len);
    const unsigned stuffed = (ext ? EXTENDED_STUFFED : BASE_STUFFED) + data_bits;
    return (ext ? EXTENDED_BITS : BASE_BITS) + data_bits + (stuffed - 1) / 4;
}

void meter_start(BusMeter& m, int64_t now_us) { m = BusMeter{now_us}; }

void meter_count(BusMeter& m, const CanMsg& frame, TraceDir dir) {
    ++(dir == TRACE_TX ? m.tx : m.rx);
    m.bits += can_frame_bits(frame);
}

BusFigures meter_take(BusMeter& m, int64_t now_us, uint32_t bitrate) {
    BusFigures f;
    const int64_t span = now_us - m.since_us;
    if (span > 0) {
        const double s = static_cast<double>(span) / 1e6;
        f.rx_per_s = static_cast<double>(m.rx) / s;
        f.tx_per_s = static_cast<double>(m.tx) / s;
        if (bitrate) f.load_pct = static_cast<double>(m.bits) / s / bitrate * 100.0;
    }
    meter_start(m, now_us);
    return f;
}

std::string bitrate_text(uint32_t b) {
    char t[32];
    if (b && b % 1000000 == 0)
        std::snprintf(t, sizeof t, "%u Mbit/s", b / 1000000);
    else if (b && b % 1000 == 0)
        std::snprintf(t, sizeof t, "%u kbit/s", b / 1000);
    else
        std::snprintf(t, sizeof t, "%u bit/s", b);
    return t;
}

std::string status_line_text(const BusStatus& s) {
    char t[256];
    std::snprintf(t, sizeof t, "Rx %.0f frames/s   Tx %.0f frames/s   Bus load %.1f %% of %s", s.figures.rx_per_s,
                  s.figures.tx_per_s, s.figures.load_pct, bitrate_text(s.bitrate).c_str());
    std::string out = t;
    if (s.counts_error_frames) out += "   Error frames " + std::to_string(s.error_frames);
    if (s.link >= 0) out += s.link ? "   Connected" : "   Not connected";
    if (s.busy) {
        const std::string who = s.busy_plugin.empty() ? "A plug-in" : s.busy_plugin;
        std::snprintf(t, sizeof t, "   %s busy for %" PRId64 " s", who.c_str(), s.busy_us / 1000000);
        out += t;
    }
    return out;
}
