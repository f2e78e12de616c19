// One frame of the bus trace and the texts of its row: time, direction, CAN-ID, length,
// data bytes and the CANopen decoding (service, node, meaning). The trace view, its free-text
// filter and the tests all read a row through these functions.
//
//   TraceRowText t;
//   trace_row_text(frame, &t);      // t.id "185", t.data "01 02", t.info.meaning ...
#pragma once
#include <cstdint>
#include "can_msg.h"
#include "co_decode.h"

enum TraceDir : uint8_t { TRACE_RX, TRACE_TX };

struct TraceFrame {
    int64_t time_us;  // when it was seen, microseconds since 1970: the bus's capture time
                      // where it gave one, else the host's clock (saved logs carry this)
    int64_t rel_us;   // the time shown: since the trace started (see TraceClock)
    CanMsg msg;
    TraceDir dir;
};

struct TraceRowText {
    char time[24];  // milliseconds, "1234.567"
    char dir[4];    // "Rx", "Tx"
    char id[16];    // "185"; 29-bit: "18FF0005 ext"
    char len[4];    // "8"
    char data[32];  // "01 02 03"; a remote frame: "remote"
    char node[4];   // "5", or "" for none
    CoFrameInfo info;
};

void trace_row_text(const TraceFrame& f, TraceRowText* out);

// Background of a row that needs attention: an SDO abort "Orange", an emergency other than
// "no error" "Yellow"; nullptr for the others.
const char* trace_row_colour(const TraceFrame& f, const CoFrameInfo& info);

// The time base of the trace: shown times count from `start_us` on the host's clock. A
// capture time from the bus (another machine's clock) is moved onto the host's clock by the
// smallest delay seen between capture and arrival, so the intervals between captured frames
// stay exact; a frame that would then lie in the future, or more than 10 s in the past
// (the other clock was set), sets the offset anew.
struct TraceClock {
    int64_t start_us = 0;
    int64_t offset_us = 0;
    bool synced = false;
};
// The shown time of a frame arriving at now_us (host clock) with capture time capture_us
// (0: none).
int64_t trace_clock_rel(TraceClock& clock, int64_t now_us, int64_t capture_us);
