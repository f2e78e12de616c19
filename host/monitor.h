// The bus monitor of the main window: the trace of every frame received and sent (a tool
// bar, a filter bar and the list), the node overview beside it, and the status line below
// the window's panes. The data (trace_buffer.h, bus_meter.h, node_table.h) takes every
// frame whether the trace is shown or not; the widgets follow only while it is shown, at
// most ten times a second, so a hidden trace costs no GTK work per frame.
//
// Paused, the trace shows a copy of the buffer as it was at the pause, while frames go on
// into the buffer, the statistics and the node overview; resuming shows the buffer again.
//
//   mon_init(500000);                       // bit rate of the bus load; empties everything
//   GtkWidget* pane = mon_pane_new();       // trace and node overview
//   GtkWidget* status = mon_status_new();   // the status line, updated once a second
//   mon_set_shown(true);
//   mon_frames(frames, n, capture_us, TRACE_RX);   // the host's bus delivers, qv_send_frame sends
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <gtk/gtk.h>
#include "trace_buffer.h"

constexpr size_t TRACE_CAPACITY = 100000;
constexpr uint32_t DEFAULT_BITRATE = 500000;

void mon_init(uint32_t bitrate, size_t capacity = TRACE_CAPACITY);
uint32_t mon_bitrate();

// One batch of frames seen on the bus; capture_us as BusHooks gives it (null or 0: none).
void mon_frames(const CanMsg* frames, int count, const int64_t* capture_us, TraceDir dir);

// The trace and the node overview, side by side in a horizontal pane (mon_nodes_paned).
GtkWidget* mon_pane_new();
GtkWidget* mon_nodes_paned();
GtkWidget* mon_status_new();

// Shows or hides the pane; a shown trace lists the buffer as it is now.
void mon_set_shown(bool shown);
bool mon_shown();
void mon_set_paused(bool paused);
bool mon_paused();
// Empties the trace (the statistics and the node overview stay).
void mon_clear();
// Writes the frames shown, or every frame of the buffer, as a candump log. Returns false
// with the reason; *saved (when given) gets the number of frames.
bool mon_save(const std::string& path, bool shown_only, std::string* why, size_t* saved = nullptr);

// What timers do, at once: the view follows the buffer, the status line and the node
// overview are made anew, and a changed filter applies.
void mon_refresh();

// For tests: the clock (microseconds since 1970) the monitor reads; nullptr: the real one.
void mon_set_clock(int64_t (*now_us)());
const TraceBuffer& mon_buffer();
GtkTreeModel* mon_trace_model();
GtkWidget* mon_trace_view();
bool mon_following();
// The status line's text as last made.
const std::string& mon_status_text();
