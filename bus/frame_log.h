// --log FILE: every frame seen on the bus, received and sent, appended to a candump log.
// Each batch is written with one write() as soon as it is seen (before the plug-ins get
// it), so nothing waits in a buffer and a crash loses at most the line being written.
//
//   std::string err;
//   FrameLog* log = frame_log_open("/tmp/bus.log", &err);     // nullptr and err on failure
//   frame_log_write(log, "can0", frames, n);                  // -1 once writing failed
//   frame_log_close(log);
#pragma once
#include <string>
#include "can_msg.h"

struct FrameLog;

FrameLog* frame_log_open(const std::string& path, std::string* err);
// Appends one line per frame, time-stamped with its capture time (capture_us[i], as
// candump logs the kernel's time stamp), or now where capture_us is null or the entry 0.
// Returns 0, or -1 when the file can not be written (disk full, removed medium): *err then
// says why, and later calls do nothing.
int frame_log_write(FrameLog* log, const char* iface, const CanMsg* frames, int count, std::string* err,
                    const int64_t* capture_us = nullptr);
void frame_log_close(FrameLog* log);
