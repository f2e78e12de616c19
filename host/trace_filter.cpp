// The bus trace's filter: parsing of the CAN-ID rules and node field, and the test of a frame.
#include "trace_filter.h"
#include <cctype>
#include <cstring>

namespace {

// candump's flag bits of an identifier: 29-bit, remote, error frame.
constexpr uint32_t EFF_FLAG = 0x80000000u;
constexpr uint32_t RTR_FLAG = 0x40000000u;
constexpr uint32_t ERR_FLAG = 0x20000000u;
// Masks a frame's identifier to its 29 bits before flag bits are added for the comparison.
constexpr uint32_t MAX_29_BIT_ID = 0x1FFFFFFFu;
// A rule id written with exactly eight digits counts as 29-bit, even with leading zeros:
// "00000123:7FF" gets id 0x80000123.
constexpr size_t EFF_DIGITS = 8;

// The 0x prefix is taken only when digits follow it, so "0x" alone fails on the 'x'. At most eight
// digits are accepted, so the value fits in 32 bits. *digits excludes the prefix: "0x0123" counts
// 4.
bool parse_hex(const std::string& s, uint32_t* v, size_t* digits) {
    size_t i = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) i = 2;
    if (i == s.size() || s.size() - i > 8) return false;
    uint32_t out = 0;
    for (size_t k = i; k < s.size(); ++k) {
        const char c = s[k];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // `c | 0x20` lowers a letter, so 'F' and 'f' both give 15.
        out = out << 4 |
              static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *v = out;
    *digits = s.size() - i;
    return true;
}

bool parse_rule(const std::string& item, TraceIdRule* r, std::string* why) {
    // The first of ':', '~' or '-' splits the item. With none, the item is one id, stored as the
    // range a..a.
    const size_t sep = item.find_first_of(":~-");
    uint32_t a = 0, b = 0;
    size_t da = 0, db = 0;
    if (sep == std::string::npos) {
        if (!parse_hex(item, &a, &da)) {
            *why = "a CAN-ID is 1 to 8 hexadecimal digits";
            return false;
        }
        if (a > MAX_29_BIT_ID) {
            *why = "a CAN-ID is at most 1FFFFFFF";
            return false;
        }
        *r = {TraceIdRule::RANGE, a, a};
        return true;
    }
    // Both sides must be hexadecimal. "580-5FF" gives RANGE 0x580..0x5FF, and "12-" fails because
    // its right side is empty.
    if (!parse_hex(item.substr(0, sep), &a, &da) || !parse_hex(item.substr(sep + 1), &b, &db)) {
        *why = "expected id, first-last, id:mask or id~mask in hexadecimal";
        return false;
    }
    // A range compares plain identifiers without flag bits, so its ends are capped at 29 bits and
    // must be in order.
    if (item[sep] == '-') {
        if (a > MAX_29_BIT_ID || b > MAX_29_BIT_ID) {
            *why = "a CAN-ID is at most 1FFFFFFF";
            return false;
        }
        if (a > b) {
            *why = "the range ends before it starts";
            return false;
        }
        *r = {TraceIdRule::RANGE, a, b};
        return true;
    }
    // As candump: the error frame bit is no filter bit; eight digits of id mean 29-bit.
    const uint32_t id = da == EFF_DIGITS ? a | EFF_FLAG : a;
    *r = {item[sep] == ':' ? TraceIdRule::MASK : TraceIdRule::INVERSE, id, b & ~ERR_FLAG};
    return true;
}

bool rule_passes(const TraceIdRule& r, const CanMsg& m) {
    // A standard frame keeps 11 bits and an extended frame keeps 29. Example: for rule
    // 80000000:80000000, an extended frame 0x18FF0001 gets bit 31, and `& mask` equals the rule's
    // 0x80000000, so it passes. A standard frame gives 0 and fails.
    const bool ext = m.flags & CAN_FLAG_EXTENDED;
    const uint32_t id = m.id & (ext ? MAX_29_BIT_ID : 0x7FFu);
    // A range ignores the frame kind: a standard 0x123 and an extended 0x123 both fall in 100-200.
    if (r.kind == TraceIdRule::RANGE) return id >= r.id && id <= r.value;
    const uint32_t with_flags = id | (ext ? EFF_FLAG : 0) | (m.flags & CAN_FLAG_REMOTE ? RTR_FLAG : 0);
    const bool same = (with_flags & r.value) == (r.id & r.value);
    return r.kind == TraceIdRule::MASK ? same : !same;
}

// Lowers each byte of hay before comparing. The needle must already be lower case, as
// trace_filter_set_text leaves it. An empty hay never matches.
bool contains_folded(const char* hay, const std::string& needle) {
    const size_t n = needle.size();
    for (const char* p = hay; *p; ++p) {
        size_t k = 0;
        while (k < n && p[k] && std::tolower(static_cast<unsigned char>(p[k])) == needle[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace

// Items are split at any run of commas and blanks, and "j" in any place turns on join. Empty or
// blank text gives no rules (any identifier) and join false. The outputs are written only after
// every item parsed, so one bad item changes nothing.
bool trace_filter_parse_ids(const std::string& text, std::vector<TraceIdRule>* rules, bool* join, std::string* why) {
    std::vector<TraceIdRule> out;
    bool all = false;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ',' || std::isspace(static_cast<unsigned char>(text[i])))) ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ',' && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        // An empty item occurs only when trailing separators reach the end of the text.
        if (end == i) break;
        const std::string item = text.substr(i, end - i);
        i = end;
        if (item == "j" || item == "J") {
            all = true;
            continue;
        }
        TraceIdRule r{};
        std::string reason;
        if (!parse_rule(item, &r, &reason)) {
            *why = "bad CAN-ID rule \"" + item.substr(0, 20) + "\": " + reason;
            return false;
        }
        out.push_back(r);
    }
    *rules = std::move(out);
    *join = all;
    return true;
}

bool trace_filter_parse_node(const std::string& text, uint8_t* node, std::string* why) {
    // Surrounding blanks are trimmed, and empty text means any node (0).
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    const std::string t = text.substr(a, b - a);
    if (t.empty()) {
        *node = 0;
        return true;
    }
    uint32_t v = 0;
    size_t digits = 0;
    bool ok = false;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        ok = parse_hex(t, &v, &digits);
    } else if (t.size() <= 3 && t.find_first_not_of("0123456789") == std::string::npos) {
        v = static_cast<uint32_t>(std::stoul(t));
        ok = true;
    }
    // Hexadecimal may hold up to eight digits, so its value is range-checked here like decimal:
    // "0x7F" gives 127, and "0x80" is refused.
    if (!ok || v < 1 || v > 127) {
        *why = "bad node-ID \"" + t.substr(0, 20) + "\": 1 to 127 (or 0x01 to 0x7F)";
        return false;
    }
    *node = static_cast<uint8_t>(v);
    return true;
}

void trace_filter_set_text(TraceFilter& f, const std::string& text) {
    f.text = text;
    // Lowered once, byte by byte, so each frame test compares directly against the needle.
    for (char& c : f.text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool trace_filter_empty(const TraceFilter& f) {
    return f.services == 0 && f.node == 0 && f.ids.empty() && f.text.empty();
}

bool trace_filter_passes(const TraceFilter& f, const TraceFrame& frame) {
    // The identifier rules run first because they need no decoding of the frame. join asks for
    // every rule to pass, otherwise any one.
    if (!f.ids.empty()) {
        bool any = false, all = true;
        for (const TraceIdRule& r : f.ids) {
            const bool p = rule_passes(r, frame.msg);
            any = any || p;
            all = all && p;
        }
        if (!(f.join ? all : any)) return false;
    }
    if (f.services == 0 && f.node == 0 && f.text.empty()) return true;
    // The decoding is needed from here on.
    TraceRowText t;
    trace_row_text(frame, &t);
    // The frame passes only when its decoded service's bit is among the chosen ones.
    if (f.services && !(f.services & trace_service_bit(t.info.service))) return false;
    if (f.node && t.info.node != f.node) return false;
    if (f.text.empty()) return true;
    // The text may match the identifier text, the data bytes, the service name or the meaning.
    return contains_folded(t.id, f.text) || contains_folded(t.data, f.text) ||
           contains_folded(co_service_name(t.info.service), f.text) || contains_folded(t.info.meaning, f.text);
}
