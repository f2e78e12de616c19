// Row texts of the bus trace and its time base.
#include "trace_row.h"
#include <cinttypes>
#include <cstdio>
#include "co_sdo_codec.h"
#include "le_bytes.h"

namespace {

// Indexed by a nibble (0..15), giving the upper-case hex digit of each half of a data byte.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
// A capture time this far behind the host's clock means the other clock was set back.
constexpr int64_t STALE_CAPTURE_US = 10 * 1000 * 1000;

}  // namespace

void trace_row_text(const TraceFrame& f, TraceRowText* out) {
    const int64_t rel = f.rel_us;
    // The sign is printed apart from the magnitude so that times under one millisecond keep it and
    // the remainder stays non-negative: rel_us -1500 prints "-1.500" and -500 prints "-0.500".
    const uint64_t mag = static_cast<uint64_t>(rel < 0 ? -rel : rel);
    std::snprintf(out->time, sizeof out->time, "%s%" PRIu64 ".%03u", rel < 0 ? "-" : "", mag / 1000,
                  static_cast<unsigned>(mag % 1000));
    std::snprintf(out->dir, sizeof out->dir, "%s", f.dir == TRACE_TX ? "Tx" : "Rx");
    const CanMsg& m = f.msg;
    if (m.flags & CAN_FLAG_EXTENDED)
        std::snprintf(out->id, sizeof out->id, "%08X ext", m.id & 0x1FFFFFFFu);
    else
        std::snprintf(out->id, sizeof out->id, "%03X", m.id & 0x7FFu);
    // A length above 8 is clamped so that only the eight data bytes are read; eight bytes need 23
    // characters ("XX" plus a space between), which fits the 32-byte data field.
    const unsigned len = m.len > 8 ? 8 : m.len;
    std::snprintf(out->len, sizeof out->len, "%u", len);
    if (m.flags & CAN_FLAG_REMOTE) {
        std::snprintf(out->data, sizeof out->data, "remote");
    } else {
        char* p = out->data;
        for (unsigned i = 0; i < len; ++i) {
            // A space goes before every byte but the first: bytes 01 02 03 give "01 02 03", and a
            // length of 0 leaves the text empty.
            if (i) *p++ = ' ';
            *p++ = HEX_DIGITS[m.data[i] >> 4];
            *p++ = HEX_DIGITS[m.data[i] & 0xF];
        }
        *p = '\0';
    }
    // Node 0 from the decoding means no node, so the node column stays empty.
    co_decode(m, &out->info);
    if (out->info.node)
        std::snprintf(out->node, sizeof out->node, "%u", out->info.node);
    else
        out->node[0] = '\0';
}

const char* trace_row_colour(const TraceFrame& f, const CoFrameInfo& info) {
    const CanMsg& m = f.msg;
    // Remote frames carry no data bytes and are never coloured.
    if (m.flags & CAN_FLAG_REMOTE) return nullptr;
    const bool sdo = info.service == CO_SVC_SDO_REQUEST || info.service == CO_SVC_SDO_RESPONSE;
    // The length checks come before any data byte is read; an SDO abort is recognised from the
    // command in byte 0.
    if (sdo && m.len >= 1 && co_sdo_command(m.data[0]) == CO_SDO_CS_ABORT) return "Orange";
    if (info.service == CO_SVC_EMCY && m.len >= 2 && le_u16(m.data) != 0) return "Yellow";
    return nullptr;
}

int64_t trace_clock_rel(TraceClock& c, int64_t now_us, int64_t capture_us) {
    if (capture_us <= 0) return now_us - c.start_us;
    const int64_t mapped = capture_us + c.offset_us;
    // Whenever a frame maps into the future, its delay was smaller than the one the offset was
    // taken from, so the offset is taken anew. Example: capture 1,000,000 µs arriving at 1,003,000
    // sets the offset to 3,000; capture 2,000,000 arriving at 2,001,000 maps to 2,003,000, after
    // now, so the offset becomes 1,000.
    if (!c.synced || mapped > now_us || mapped < now_us - STALE_CAPTURE_US) {
        c.offset_us = now_us - capture_us;
        c.synced = true;
    }
    return capture_us + c.offset_us - c.start_us;
}
