// The part of the host interface that the CANopen library calls: sending a frame, an error
// line and clearing a frame. It needs no GTK, so a program without widgets (the
// command-line tools) provides these three and links the library.
#pragma once
#include "can_msg.h"

#define QV_HOST_API __attribute__((visibility("default")))

extern "C" {
// > 0: frame accepted for transmission; <= 0: failed.
QV_HOST_API int qv_send_frame(CanMsg* msg);
// One complete message line for the host's error output.
QV_HOST_API void qv_error(const char* line);
// Clear every field of a frame (from the CAN adapter library).
QV_HOST_API void msg_zero(CanMsg* msg);
}
