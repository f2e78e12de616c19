// candump log lines: formatting for --log, parsing for replay.
#include "candump.h"
#include <cstring>

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
// Bit 29 of an eight-digit identifier. Parsing returns such a line as an error frame before the
// range check.
constexpr uint32_t ERROR_FLAG = 0x20000000;  // error frame, as SocketCAN marks it
// Caps the interface bytes so a line fits CANDUMP_LINE_MAX. At most 23 bytes of time stamp, 63 of
// name, 8 of id, 16 of data and 4 separators and line end give 114 bytes.
constexpr size_t MAX_IFACE_CHARS = 63;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Writes exactly `digits` hex digits, most significant first, and drops higher bits: 0x705 with 3
// digits gives "705".
char* put_hex(char* p, uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) p[i] = HEX_DIGITS[v & 0xF], v >>= 4;
    return p + digits;
}

// Zero-pads to min_digits: 123 with 6 gives "000123", and 0 with 1 gives "0". A uint64 has at most
// 20 digits, which fits tmp.
char* put_decimal(char* p, uint64_t v, int min_digits) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 || n < min_digits);
    while (n > 0) *p++ = tmp[--n];
    return p;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// "(SECONDS.FRACTION)": up to 12 digits of seconds, 1 to 9 of fraction.
bool parse_time(const std::string& t, int64_t* us) {
    if (t.size() < 4 || t.front() != '(' || t.back() != ')') return false;
    const size_t dot = t.find('.');
    // A dot at index 2 to 13 means 1 to 12 digits of seconds. t.size() - dot - 2 is the number of
    // characters between the dot and ')'.
    if (dot == std::string::npos || dot < 2 || dot > 13 || t.size() - dot - 2 < 1 || t.size() - dot - 2 > 9)
        return false;
    int64_t seconds = 0;
    for (size_t i = 1; i < dot; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        seconds = seconds * 10 + (t[i] - '0');
    }
    int64_t fraction = 0;
    int digits = 0;
    for (size_t i = dot + 1; i + 1 < t.size(); ++i, ++digits) {
        if (t[i] < '0' || t[i] > '9') return false;
        // Only the first six fraction digits count, and shorter fractions are padded below: ".5"
        // gives 500000 us and ".1234567" gives 123456.
        if (digits < 6) fraction = fraction * 10 + (t[i] - '0');
    }
    for (; digits < 6; ++digits) fraction *= 10;
    *us = seconds * 1000000 + fraction;
    return true;
}

// "ID#DATA", "ID#R", "ID#Rn"; data bytes may be separated by dots.
CandumpKind parse_frame(const std::string& f, CanMsg* msg, std::string* why) {
    const size_t hash = f.find('#');
    if (hash == std::string::npos) {
        *why = "no '#' between identifier and data";
        return CANDUMP_BAD;
    }
    // Only candump's two widths are accepted: "7FF#" and "18FF0A05#" pass, "7F#" fails.
    if (hash != 3 && hash != 8) {
        *why = "the identifier has " + std::to_string(hash) + " hex digits (3 or 8 expected)";
        return CANDUMP_BAD;
    }
    uint32_t id = 0;
    for (size_t i = 0; i < hash; ++i) {
        const int v = hex_value(f[i]);
        if (v < 0) {
            *why = "the identifier is not hexadecimal";
            return CANDUMP_BAD;
        }
        id = id << 4 | static_cast<uint32_t>(v);
    }
    *msg = CanMsg{};
    if (hash == 8) {
        // Tested before the range check, which an error frame's bit 29 would fail.
        if (id & ERROR_FLAG) return CANDUMP_ERROR_FRAME;
        if (id > 0x1FFFFFFF) {
            *why = "the 29-bit identifier is out of range";
            return CANDUMP_BAD;
        }
        msg->flags = CAN_FLAG_EXTENDED;
    } else if (id > 0x7FF) {
        *why = "the 11-bit identifier is out of range";
        return CANDUMP_BAD;
    }
    msg->id = id;
    size_t i = hash + 1;
    // "ID##..." is the CAN FD form.
    if (i < f.size() && f[i] == '#') {
        *why = "a CAN FD frame (only classic CAN frames are played)";
        return CANDUMP_BAD;
    }
    if (i < f.size() && (f[i] == 'R' || f[i] == 'r')) {
        msg->flags |= CAN_FLAG_REMOTE;
        // "605#R" keeps len 0, "605#R3" sets 3, and "605#R9" or "605#R3x" fail.
        if (i + 1 < f.size()) {
            const int len = hex_value(f[i + 1]);
            if (i + 2 != f.size() || len < 0 || len > 8) {
                *why = "a remote frame's length must be one digit 0..8";
                return CANDUMP_BAD;
            }
            msg->len = static_cast<uint8_t>(len);
        }
        return CANDUMP_FRAME;
    }
    while (i < f.size()) {
        if (f[i] == '.') {
            ++i;
            continue;
        }
        // After eight data bytes, '_' ends the data and the rest of the word is ignored; anywhere
        // else it is a bad digit.
        if (f[i] == '_' && msg->len == 8) break;  // the length code of an 8-byte frame: not needed
        const int hi = hex_value(f[i]);
        const int lo = i + 1 < f.size() ? hex_value(f[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            *why = "the data is not pairs of hex digits";
            return CANDUMP_BAD;
        }
        if (msg->len == 8) {
            *why = "more than 8 data bytes";
            return CANDUMP_BAD;
        }
        msg->data[msg->len++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return CANDUMP_FRAME;
}

}  // namespace

// out needs CANDUMP_LINE_MAX bytes, and no NUL is written. 1700000000123456 us on "can0" with id
// 0x705 and data 05 gives "(1700000000.123456) can0 705#05\n", 32 bytes.
size_t candump_format(char* out, int64_t time_us, const char* iface, const CanMsg& msg) {
    char* p = out;
    *p++ = '(';
    // A negative time is written as 0.000000.
    p = put_decimal(p, static_cast<uint64_t>(time_us < 0 ? 0 : time_us / 1000000), 1);
    *p++ = '.';
    p = put_decimal(p, static_cast<uint64_t>(time_us < 0 ? 0 : time_us % 1000000), 6);
    *p++ = ')';
    *p++ = ' ';
    const size_t iface_len = strnlen(iface, MAX_IFACE_CHARS);
    std::memcpy(p, iface, iface_len);
    p += iface_len;
    *p++ = ' ';
    if (msg.flags & CAN_FLAG_EXTENDED)
        p = put_hex(p, msg.id & 0x1FFFFFFF, 8);
    else
        p = put_hex(p, msg.id & 0x7FF, 3);
    *p++ = '#';
    // A length above 8 is cut to 8 so the line stays within its buffer.
    const uint8_t len = msg.len > 8 ? 8 : msg.len;
    if (msg.flags & CAN_FLAG_REMOTE) {
        *p++ = 'R';
        if (len > 0) *p++ = HEX_DIGITS[len];
    } else {
        for (uint8_t i = 0; i < len; ++i) {
            *p++ = HEX_DIGITS[msg.data[i] >> 4];
            *p++ = HEX_DIGITS[msg.data[i] & 0xF];
        }
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

CandumpKind candump_parse(const std::string& line_in, CandumpRecord* rec, std::string* why) {
    std::string line = line_in;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || is_space(line.back()))) line.pop_back();
    size_t start = 0;
    while (start < line.size() && is_space(line[start])) ++start;
    if (start == line.size()) return CANDUMP_EMPTY;

    // Up to four fields separated by blanks: time, interface, frame, direction.
    std::string fields[4];
    int n = 0;
    // A fifth field fails as soon as it is found. The interface field is taken without any check.
    for (size_t i = start; i < line.size();) {
        if (n == 4) {
            *why = "too many fields";
            return CANDUMP_BAD;
        }
        size_t end = i;
        while (end < line.size() && !is_space(line[end])) ++end;
        fields[n++] = line.substr(i, end - i);
        i = end;
        while (i < line.size() && is_space(line[i])) ++i;
    }
    if (n < 3) {
        *why = "expected \"(seconds.microseconds) interface ID#data\"";
        return CANDUMP_BAD;
    }
    if (n == 4 && fields[3] != "R" && fields[3] != "T" && fields[3] != "r" && fields[3] != "t") {
        *why = "unknown fourth field (R or T expected)";
        return CANDUMP_BAD;
    }
    if (!parse_time(fields[0], &rec->time_us)) {
        *why = "the time stamp is not \"(seconds.microseconds)\"";
        return CANDUMP_BAD;
    }
    // rec->time_us is already set even when the frame turns out bad.
    return parse_frame(fields[2], &rec->msg, why);
}
