// Frames as text in tests, and the bytes of a script step.
#include "frame_text.h"
#include <cstdio>
#include <cstring>

namespace th {

// Each byte becomes two upper-case hex digits, with a blank before every byte but the first:
// {0x40, 0x18} gives "40 18", and len 0 gives "".
std::string bytes_text(const uint8_t* bytes, int len) {
    std::string s;
    char b[4];
    for (int i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}

// A frame's len is capped at 8 here, so no more than the 8 data bytes are ever read.
std::string bytes_text(const CanMsg& m) { return bytes_text(m.data, m.len < 8 ? m.len : 8); }

std::string bytes_text(const std::vector<uint8_t>& bytes) {
    return bytes_text(bytes.data(), static_cast<int>(bytes.size()));
}

std::string frame_text(const CanMsg& m) {
    char b[16];
    // %03X pads to three digits, so id 0x5 prints as "005:".
    std::snprintf(b, sizeof b, "%03X:", m.id);
    // Only a frame with data gets the blank after the colon: "705:" stays bare, while len 1 gives
    // "705: 7F".
    return std::string(b) + (m.len ? " " + bytes_text(m) : "");
}

std::vector<std::string> texts(const std::vector<CanMsg>& frames) {
    std::vector<std::string> out;
    for (const CanMsg& m : frames) out.push_back(frame_text(m));
    return out;
}

CanMsg frame(uint32_t id, std::vector<uint8_t> bytes) {
    CanMsg m;
    // The whole frame is zeroed first, so fields this helper does not set and the data bytes past
    // the given ones are 0.
    std::memset(&m, 0, sizeof m);
    m.id = id;
    m.len = static_cast<uint8_t>(bytes.size());
    if (!bytes.empty()) std::memcpy(m.data, bytes.data(), bytes.size() < 8 ? bytes.size() : 8);
    return m;
}

std::vector<uint8_t> bytes_from_text(const std::string& bytes) {
    std::vector<uint8_t> out;
    unsigned v;
    int used;
    const char* p = bytes.c_str();
    // Each pass reads one hex token and advances past it by the %n count. The loop ends at the end
    // of the text or at the first token that is not hex, so "" gives an empty vector.
    while (std::sscanf(p, "%x%n", &v, &used) == 1) {
        // Only the low byte of each parsed value is kept.
        out.push_back(static_cast<uint8_t>(v));
        p += used;
    }
    return out;
}

CanMsg frame_from_text(uint32_t id, const std::string& bytes) {
    std::vector<uint8_t> b = bytes_from_text(bytes);
    // Bytes past the eighth are dropped before the frame is built, so its len is at most 8.
    if (b.size() > 8) b.resize(8);
    return frame(id, b);
}

}  // namespace th
