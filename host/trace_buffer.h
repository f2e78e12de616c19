// The bus trace's frame store: the last `capacity` frames seen on the bus in a ring of
// fixed size (the oldest goes first, so memory stays constant whatever the bus does), and
// the list of those the filter lets through, in order.
//
// Every frame gets a serial number, counted from the first. The shown list is addressed by
// position, also counted since the start: positions of entries that left stay unused, so a
// view that publishes positions never confuses an old row with a new one.
//
//   TraceBuffer tb;
//   tb_init(tb, 100000);
//   tb_add(tb, frame);                              // the oldest leaves once the ring is full
//   for (uint64_t p = tb_shown_begin(tb); p < tb_shown_end(tb); ++p)
//       show(*tb_frame(tb, tb_shown_serial(tb, p)));
//   tb_set_filter(tb, filter);                      // the shown list is built anew
//   std::string why;
//   tb_save(tb_frames(tb, true), "trace.log", "can0", &why);   // as a candump log
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "trace_filter.h"

struct TraceBuffer {
    std::vector<TraceFrame> frames;  // the ring: serial s lives in frames[s % capacity]
    uint64_t end = 0;                // serial of the next frame
    size_t count = 0;                // frames held
    TraceFilter filter;
    std::vector<uint64_t> shown;  // ring of the serials that pass, oldest at shown_head
    size_t shown_head = 0;
    size_t shown_count = 0;
    uint64_t shown_begin = 0;  // position of the oldest shown entry
};

void tb_init(TraceBuffer& tb, size_t capacity);
size_t tb_capacity(const TraceBuffer& tb);
// Appends a frame; true when the filter lets it through (the shown list grew).
bool tb_add(TraceBuffer& tb, const TraceFrame& frame);
// Serial of the oldest frame held (== tb.end when empty).
uint64_t tb_oldest(const TraceBuffer& tb);
// The frame with this serial, or nullptr once it has left the ring (or never was).
const TraceFrame* tb_frame(const TraceBuffer& tb, uint64_t serial);

uint64_t tb_shown_begin(const TraceBuffer& tb);
uint64_t tb_shown_end(const TraceBuffer& tb);
// Serial of the shown entry at position pos, tb_shown_begin <= pos < tb_shown_end.
uint64_t tb_shown_serial(const TraceBuffer& tb, uint64_t pos);

// Replaces the filter and builds the shown list anew from the frames held.
void tb_set_filter(TraceBuffer& tb, const TraceFilter& filter);
// Forgets every frame; serials and positions go on counting.
void tb_clear(TraceBuffer& tb);
// Copies of the frames, oldest first: those shown, or all held.
std::vector<TraceFrame> tb_frames(const TraceBuffer& tb, bool shown_only);

// Writes frames as a candump log (each at its time_us, interface `iface`), replacing the
// file through a temporary one. Returns false with the reason in *why.
bool tb_save(const std::vector<TraceFrame>& frames, const std::string& path, const std::string& iface,
             std::string* why);
