// The bus the running host uses: received frames go to the frame log (--log) and then to
// the plug-ins, one batch at a time; frames the plug-ins send go to the bus and, once the
// bus took them, to the frame log. A timer lets time pass on time-driven back-ends (the
// simulation, replay); socket back-ends deliver from their IO watches.
//
//   host_bus_start(bus, 5, log);   // every 5 ms: poll the bus, deliver one batch
//   host_bus_send(msg);            // what qv_send_frame does; polls again when idle
//   host_bus_stop();               // stops the timer, closes the bus and the log
#pragma once
#include "bus.h"
#include "frame_log.h"

// The hooks a bus opened for the running host needs (deliveries and notes go to the
// plug-ins, the frame log and the log pane).
BusHooks host_bus_hooks();
// Takes over bus and log (log may be null).
void host_bus_start(Bus* bus, unsigned period_ms, FrameLog* log);
Bus* host_bus();
// Sends a frame (bus_send; > 0 when the bus took it) and polls once more when the main loop
// is next idle, so that an answer the bus already has (a simulated device answering at
// once) reaches the plug-ins then rather than at the next periodic poll; for the next 20 ms
// the bus is also polled every millisecond. Never delivers inside the call.
int host_bus_send(const CanMsg& msg);
// One batch of received frames: logged (at each frame's capture time where the bus gave
// one, see BusHooks), then handed to every plug-in.
void host_bus_deliver(const CanMsg* frames, int count, const int64_t* capture_us = nullptr);
// One poll: lets the time since the last poll pass on the bus and delivers what arrived.
void host_bus_poll_once();
void host_bus_stop();
