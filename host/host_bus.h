// The bus the running host uses: a bus pump (bus_pump.h) whose batches go to the bus
// monitor and the plug-ins and whose notes go to the log pane; frames sent go to the monitor
// once the bus took them.
//
//   Bus* bus = bus_open("sim", devices, host_bus_hooks(), &err);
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
// bus_pump_send on the host's bus.
int host_bus_send(const CanMsg& msg);
// One batch of received frames: logged (at each frame's capture time where the bus gave
// one, see BusHooks), then handed to the bus monitor and every plug-in.
void host_bus_deliver(const CanMsg* frames, int count, const int64_t* capture_us = nullptr);
// One poll: lets the time since the last poll pass on the bus and delivers what arrived.
void host_bus_poll_once();
void host_bus_stop();
