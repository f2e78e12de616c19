// The bus trace's ring of frames, its shown list, and saving as a candump log.
#include "trace_buffer.h"
#include <glib.h>
#include "candump.h"

// Capacity 0 is raised to 1 so that `serial % capacity` never divides by zero. The shown ring is
// as large as the frame ring because at most every held frame is shown. Serials and positions
// restart at 0.
void tb_init(TraceBuffer& tb, size_t capacity) {
    tb = TraceBuffer{};
    tb.frames.assign(capacity ? capacity : 1, TraceFrame{});
    tb.shown.assign(tb.frames.size(), 0);
}

size_t tb_capacity(const TraceBuffer& tb) { return tb.frames.size(); }

namespace {

// Writes into the slot after the last entry, wrapping around. There is no full check: tb_add drops
// the leaving frame's entry first, which keeps shown_count at or below count, and count never
// exceeds the capacity.
void shown_push(TraceBuffer& tb, uint64_t serial) {
    tb.shown[(tb.shown_head + tb.shown_count) % tb.shown.size()] = serial;
    ++tb.shown_count;
}

// Moves shown_begin past every old entry so their positions are never reused. For example, begin
// 10 with count 5 becomes begin 15 with count 0.
void shown_reset(TraceBuffer& tb) {
    tb.shown_begin += tb.shown_count;
    tb.shown_head = 0;
    tb.shown_count = 0;
}

}  // namespace

bool tb_add(TraceBuffer& tb, const TraceFrame& frame) {
    const size_t cap = tb.frames.size();
    // Example with capacity 3 and end 5: serials 2, 3 and 4 are held. Serial 2 leaves, and the new
    // frame gets serial 5 in slot 5 % 3 = 2, the slot that serial 2 had.
    if (tb.count == cap) {
        // The oldest frame leaves, and with it its shown entry (shown serials ascend).
        const uint64_t leaving = tb.end - cap;
        // Only the head needs checking, because shown serials ascend and none is older than the
        // oldest held frame.
        if (tb.shown_count > 0 && tb.shown[tb.shown_head] == leaving) {
            tb.shown_head = (tb.shown_head + 1) % tb.shown.size();
            --tb.shown_count;
            ++tb.shown_begin;
        }
    } else {
        ++tb.count;
    }
    const uint64_t serial = tb.end++;
    tb.frames[serial % cap] = frame;
    // The frame is stored even when the filter refuses it, so a later tb_set_filter can still show
    // it.
    if (!trace_filter_passes(tb.filter, frame)) return false;
    shown_push(tb, serial);
    return true;
}

uint64_t tb_oldest(const TraceBuffer& tb) { return tb.end - tb.count; }

const TraceFrame* tb_frame(const TraceBuffer& tb, uint64_t serial) {
    // Slot s % capacity is reused every capacity serials, so only serials in [oldest, end) still
    // own their slot.
    if (serial >= tb.end || serial < tb_oldest(tb)) return nullptr;
    return &tb.frames[serial % tb.frames.size()];
}

uint64_t tb_shown_begin(const TraceBuffer& tb) { return tb.shown_begin; }

uint64_t tb_shown_end(const TraceBuffer& tb) { return tb.shown_begin + tb.shown_count; }

// There is no range check; the caller must keep pos in [shown_begin, shown_end). The offset from
// shown_begin counts from shown_head.
uint64_t tb_shown_serial(const TraceBuffer& tb, uint64_t pos) {
    return tb.shown[(tb.shown_head + (pos - tb.shown_begin)) % tb.shown.size()];
}

void tb_set_filter(TraceBuffer& tb, const TraceFilter& filter) {
    tb.filter = filter;
    shown_reset(tb);
    // Rebuilding from the oldest frame up keeps the shown serials ascending, which tb_add relies
    // on.
    for (uint64_t s = tb_oldest(tb); s < tb.end; ++s)
        if (trace_filter_passes(tb.filter, *tb_frame(tb, s))) shown_push(tb, s);
}

void tb_clear(TraceBuffer& tb) {
    // end and the slots stay as they are; count 0 makes tb_oldest equal end, so tb_frame refuses
    // every old serial.
    tb.count = 0;
    shown_reset(tb);
}

std::vector<TraceFrame> tb_frames(const TraceBuffer& tb, bool shown_only) {
    std::vector<TraceFrame> out;
    if (shown_only) {
        out.reserve(tb.shown_count);
        for (uint64_t p = tb_shown_begin(tb); p < tb_shown_end(tb); ++p)
            out.push_back(*tb_frame(tb, tb_shown_serial(tb, p)));
    } else {
        out.reserve(tb.count);
        for (uint64_t s = tb_oldest(tb); s < tb.end; ++s) out.push_back(*tb_frame(tb, s));
    }
    return out;
}

bool tb_save(const std::vector<TraceFrame>& frames, const std::string& path, const std::string& iface,
             std::string* why) {
    std::string text;
    text.reserve(frames.size() * 48);
    char line[CANDUMP_LINE_MAX];
    // candump_format fills `line` and returns its length, and that many bytes are appended.
    for (const TraceFrame& f : frames) text.append(line, candump_format(line, f.time_us, iface.c_str(), f.msg));
    GError* err = nullptr;
    // g_file_set_contents writes a temporary file and renames it over path, so a failed save
    // leaves the old file in place.
    if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &err)) {
        *why = err ? err->message : "can not be written";
        g_clear_error(&err);
        return false;
    }
    return true;
}
