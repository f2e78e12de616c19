// Bus statistics of the status line: frames per second each way and the bus load, counted
// over the interval between two readings, and the status line's text.
//
// The load counts the bits each frame occupies at the bit rate: its fields (47 bits and 8
// per data byte with an 11-bit identifier, 67 and 8 per byte with a 29-bit one; remote
// frames carry no data bytes; the 3 bits of interframe space included) and the stuff bits
// in their worst case, one after every four bits of the stuffed part (start of frame to
// CRC) after the first.
//
//   BusMeter m;
//   meter_start(m, now_us);
//   meter_count(m, frame, TRACE_RX);            // each frame seen
//   BusFigures f = meter_take(m, now_us, 500000);   // the figures since the last take
#pragma once
#include <cstdint>
#include <string>
#include "trace_row.h"

// Bits of one classic frame on the bus, stuff bits included (worst case).
unsigned can_frame_bits(const CanMsg& m);

struct BusMeter {
    int64_t since_us = 0;
    uint64_t rx = 0;
    uint64_t tx = 0;
    uint64_t bits = 0;
};

struct BusFigures {
    double rx_per_s = 0;
    double tx_per_s = 0;
    double load_pct = 0;  // of the bit rate; may pass 100 when the figures are off
};

void meter_start(BusMeter& m, int64_t now_us);
void meter_count(BusMeter& m, const CanMsg& frame, TraceDir dir);
// The figures of the interval [since, now) and a new interval from now. An interval of no
// length gives zeros.
BusFigures meter_take(BusMeter& m, int64_t now_us, uint32_t bitrate);

// What the status line shows besides the figures.
struct BusStatus {
    BusFigures figures;
    uint32_t bitrate = 500000;
    bool counts_error_frames = false;  // a real bus: its error frames are shown
    unsigned long long error_frames = 0;
    int link = -1;            // -1: no connection to show; 0 down, 1 up
    bool busy = false;        // a plug-in holds the load/release lock
    std::string busy_plugin;  // its name, "" when not known
    int64_t busy_us = 0;      // for how long
};

// "Rx 812 frames/s   Tx 3 frames/s   Bus load 14.2 % of 500 kbit/s   Error frames 2   Connected
// Mirsk busy for 12 s"
std::string status_line_text(const BusStatus& s);
// "500 kbit/s", "1 Mbit/s", "83333 bit/s"
std::string bitrate_text(uint32_t bitrate);
