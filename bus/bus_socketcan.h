// The SocketCAN back-end (--bus socketcan:IFACE): a raw CAN socket bound to one interface,
// classic frames only. Received frames are read from an IO watch on the GLib main loop and
// handed on in batches; error frames are counted and noted, never handed on.
//
// Test seam: socketcan_attach runs the back-end on any datagram socket that carries
// struct can_frame records, e.g. one end of a socketpair(AF_UNIX, SOCK_SEQPACKET):
//
//   int sv[2];
//   socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
//   Bus* bus = bus_wrap(&BUS_SOCKETCAN, socketcan_attach(sv[0], "can0", hooks));
//   write(sv[1], &frame, sizeof frame);      // arrives through hooks.received
#pragma once
#include <linux/can.h>
#include <string>
#include "bus.h"

// Takes over fd (closed by bus_close).
void* socketcan_attach(int fd, const std::string& iface, const BusHooks& hooks);

// Mapping between the kernel's frame record and the host's frame. to_msg returns false
// for an error frame (it is not a bus frame).
bool socketcan_to_msg(const struct can_frame& in, CanMsg* out);
struct can_frame socketcan_from_msg(const CanMsg& in);
// The error classes of an error frame's identifier, e.g. "bus-off, no acknowledgement".
std::string socketcan_error_text(canid_t id);
