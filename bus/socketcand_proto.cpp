// socketcand messages: stream splitting, parsing of the server's raw-mode messages and
// formatting of the client's sends.
#include "socketcand_proto.h"
#include <algorithm>
#include <vector>
#include <glib.h>

namespace {

// Cap on a junk excerpt, so a long run of garbage yields one short note.
constexpr size_t JUNK_EXCERPT = 40;

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && g_ascii_isspace(text[i])) ++i;
        size_t end = i;
        while (end < text.size() && !g_ascii_isspace(text[end])) ++end;
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// One to eight hex digits in either case; eight fill a uint32_t exactly.
bool parse_hex(const std::string& s, uint32_t* v) {
    if (s.empty() || s.size() > 8) return false;
    uint32_t out = 0;
    for (char c : s) {
        if (!g_ascii_isxdigit(c)) return false;
        out = out << 4 | static_cast<uint32_t>(g_ascii_xdigit_value(c));
    }
    *v = out;
    return true;
}

// An identifier: eight hex digits for a 29-bit one, one to three for an 11-bit one.
bool parse_id(const std::string& s, CanMsg* m, std::string* why) {
    uint32_t id = 0;
    // An empty word or one of 4 to 7 digits is refused: "7FF" and "18FF0A05" pass, "0007FF" fails.
    if ((s.size() != 8 && s.size() > 3) || !parse_hex(s, &id)) {
        *why = "bad identifier \"" + s.substr(0, 12) + "\"";
        return false;
    }
    if (s.size() == 8) {
        if (id > 0x1FFFFFFF) {
            *why = "29-bit identifier out of range";
            return false;
        }
        m->flags |= CAN_FLAG_EXTENDED;
    } else if (id > 0x7FF) {
        *why = "11-bit identifier out of range";
        return false;
    }
    m->id = id;
    return true;
}

// Seconds up to the year 33658; a longer count is no capture time.
constexpr size_t MAX_SECOND_DIGITS = 12;

// The server's time stamp SECONDS.USECONDS, the frame's capture time: false when the word
// is no time. *us gets the microseconds since 1970, or 0 when the value is 0 or too large
// (a frame without a capture time). Digits after the sixth of the fraction are dropped.
bool parse_time(const std::string& s, int64_t* us) {
    size_t dots = 0;
    for (char c : s) {
        if (c == '.')
            ++dots;
        else if (!g_ascii_isdigit(c))
            return false;
    }
    if (s.empty() || dots > 1) return false;
    // With no dot, find returns npos and min places dot at the end of the word.
    const size_t dot = std::min(s.find('.'), s.size());
    size_t first = 0;
    while (first < dot && s[first] == '0') ++first;
    // "12345678901234.5" has 14 digits of seconds and gives 0 rather than failing.
    if (dot - first > MAX_SECOND_DIGITS) {
        *us = 0;
        return true;
    }
    int64_t seconds = 0;
    for (size_t i = first; i < dot; ++i) seconds = seconds * 10 + (s[i] - '0');
    int64_t fraction = 0;
    // Reads exactly six fraction digits and pads with zeros: "1.5" gives 1500000 and "0.1234567"
    // gives 123456. Without a dot the index starts past the end, so the fraction is 0.
    for (size_t i = dot + 1, digits = 0; digits < 6; ++digits, ++i)
        fraction = fraction * 10 + (i < s.size() ? s[i] - '0' : 0);
    *us = seconds * 1000000 + fraction;
    return true;
}

// Non-printing bytes show as '?', and nothing past JUNK_EXCERPT is kept.
void add_junk(ScdStream& s, char c) {
    if (s.junk.size() < JUNK_EXCERPT) s.junk += g_ascii_isprint(c) ? c : '?';
}

void flush_junk(ScdStream& s, const std::function<void(const std::string&)>& on_junk) {
    if (s.junk.empty()) return;
    on_junk(s.junk);
    s.junk.clear();
}

}  // namespace

// s carries an unfinished message between calls, so a message split over two recv() calls arrives
// whole. on_message gets the text between '<' and '>' with surrounding blanks trimmed. Non-blank
// text outside messages is collected and reported as junk.
void scd_feed(ScdStream& s, const char* data, size_t n, const std::function<void(const std::string&)>& on_message,
              const std::function<void(const std::string&)>& on_junk) {
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (!s.inside) {
            if (c == '<') {
                flush_junk(s, on_junk);
                s.inside = true;
                s.msg.clear();
            } else if (!g_ascii_isspace(c)) {
                add_junk(s, c);
            }
            continue;
        }
        if (c == '>') {
            s.inside = false;
            size_t a = 0, b = s.msg.size();
            while (a < b && g_ascii_isspace(s.msg[a])) ++a;
            while (b > a && g_ascii_isspace(s.msg[b - 1])) --b;
            on_message(s.msg.substr(a, b - a));
        } else if (c == '<') {
            // The message before never ended: junk; this '<' starts the next one.
            for (size_t k = 0; k < s.msg.size() && s.junk.size() < JUNK_EXCERPT; ++k) add_junk(s, s.msg[k]);
            // Makes an empty unfinished message, as in "<<", still produce a junk note.
            if (s.junk.empty()) add_junk(s, '<');
            flush_junk(s, on_junk);
            s.msg.clear();
        } else if (s.msg.size() >= SCD_MAX_MESSAGE || c == '\0') {
            // Overlong or binary: junk up to the next '<'.
            for (size_t k = 0; k < s.msg.size() && s.junk.size() < JUNK_EXCERPT; ++k) add_junk(s, s.msg[k]);
            add_junk(s, c);
            s.msg.clear();
            s.inside = false;
        } else {
            s.msg += c;
        }
    }
    // Junk after the last complete message is reported now rather than held until the next '<'.
    if (!s.inside) flush_junk(s, on_junk);
}

// "error" is an error frame when raw is true, and a refusal carrying the server's reason before
// that. msg and time_us are reset only for the frame kinds, so a bad frame leaves zeros.
ScdKind scd_parse(const std::string& text, bool raw, CanMsg* msg, int64_t* time_us, std::string* why) {
    const std::vector<std::string> w = split_words(text);
    if (w.empty()) {
        *why = "empty message";
        return SCD_BAD;
    }
    const std::string& cmd = w[0];
    if (cmd == "ok") return SCD_OK;
    if (cmd == "hi") return SCD_HI;
    if (cmd == "echo" || cmd == "stat") return SCD_OTHER;
    if (cmd == "error") {
        if (raw) return SCD_ERROR_FRAME;
        std::string rest = text.substr(cmd.size());
        while (!rest.empty() && g_ascii_isspace(rest[0])) rest.erase(0, 1);
        *why = rest.empty() ? "no reason given" : rest;
        return SCD_REFUSED;
    }
    *msg = CanMsg{};
    *time_us = 0;
    if (cmd == "frame") {
        if (w.size() < 3 || !parse_id(w[1], msg, why)) {
            if (w.size() < 3) *why = "a frame message needs an identifier and a time";
            return SCD_BAD;
        }
        if (!parse_time(w[2], time_us)) {
            *why = "bad time \"" + w[2].substr(0, 20) + "\"";
            return SCD_BAD;
        }
        // Data: hex digit pairs, in one word or spread over several.
        for (size_t k = 3; k < w.size(); ++k) {
            const std::string& d = w[k];
            if (d.size() % 2 != 0) {
                *why = "data \"" + d.substr(0, 20) + "\" is not whole bytes";
                return SCD_BAD;
            }
            for (size_t j = 0; j < d.size(); j += 2) {
                uint32_t byte = 0;
                if (!parse_hex(d.substr(j, 2), &byte)) {
                    *why = "data \"" + d.substr(0, 20) + "\" is not hexadecimal";
                    return SCD_BAD;
                }
                if (msg->len == 8) {
                    *why = "more than 8 data bytes";
                    return SCD_BAD;
                }
                msg->data[msg->len++] = static_cast<uint8_t>(byte);
            }
        }
        return SCD_FRAME;
    }
    if (cmd == "rtr") {
        if (w.size() != 4 || !parse_id(w[1], msg, why)) {
            if (w.size() != 4) *why = "an rtr message needs an identifier, a time and a length";
            return SCD_BAD;
        }
        // The length must be a single digit 0 to 8.
        if (!parse_time(w[2], time_us) || w[3].size() != 1 || w[3][0] < '0' || w[3][0] > '8') {
            *why = "bad time or length in an rtr message";
            return SCD_BAD;
        }
        msg->flags |= CAN_FLAG_REMOTE;
        msg->len = static_cast<uint8_t>(w[3][0] - '0');
        return SCD_FRAME;
    }
    *why = "unknown message \"" + cmd.substr(0, 20) + "\"";
    return SCD_BAD;
}

// Standard id 0x123 with data 01 02 gives "< send 123 2 01 02 >". A remote frame 0x605 of length 3
// gives "< sendrtr 605 3 >". A length above 8 is sent as 8.
std::string scd_format_send(const CanMsg& m) {
    const bool ext = m.flags & CAN_FLAG_EXTENDED;
    const unsigned len = m.len > 8 ? 8 : m.len;
    // The masks keep %03X and %08X at exactly three and eight digits.
    gchar* id = ext ? g_strdup_printf("%08X", m.id & 0x1FFFFFFF) : g_strdup_printf("%03X", m.id & 0x7FF);
    std::string out =
        std::string(m.flags & CAN_FLAG_REMOTE ? "< sendrtr " : "< send ") + id + " " + std::to_string(len);
    g_free(id);
    if (!(m.flags & CAN_FLAG_REMOTE)) {
        for (unsigned i = 0; i < len; ++i) {
            char b[4];
            g_snprintf(b, sizeof b, " %02X", m.data[i]);
            out += b;
        }
    }
    return out + " >";
}
