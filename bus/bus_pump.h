// The bus a running program uses: received frames go to the frame log (--log) and then to
// the program (quorvel's plug-ins, a tool's CANopen library), one batch at a time; frames
// the program sends go to the bus and, once the bus took them, to the frame log. Time-driven
// back-ends (the simulation, replay) are polled when their next frames are due
// (bus_next_due), at most once a period; socket back-ends deliver from their IO watches and
// are never polled. An idle bus costs no wake-up at all.
//
//   BusHooks out;
//   out.received = [](const CanMsg* f, int n, const int64_t* t) { ... };  // each batch, logged
//   out.note = [](const std::string& line) { ... };        // bus notes and log failures
//   BusPump* pump = bus_pump_new(out);
//   Bus* bus = bus_open("sim", devices, bus_pump_hooks(pump), &err);
//   bus_pump_start(pump, bus, 5, log);   // frames due come in batches, 5 ms apart at least
//   bus_pump_send(pump, msg);            // polls again when the main loop is next free
//   bus_pump_stop(pump);                 // stops polling, closes the bus and the log
//   bus_pump_free(pump);
#pragma once
#include "bus.h"
#include "frame_log.h"

struct BusPump;

BusPump* bus_pump_new(const BusHooks& out);
// Stops the pump first.
void bus_pump_free(BusPump* pump);
// The hooks to open the pump's bus with: batches go through the pump, notes to out.note.
BusHooks bus_pump_hooks(BusPump* pump);
// Takes over bus and log (log may be null) and starts polling: whenever the bus has frames
// due, but not more often than every period_ms (frames nobody waits for are gathered).
void bus_pump_start(BusPump* pump, Bus* bus, unsigned period_ms, FrameLog* log);
Bus* bus_pump_bus(const BusPump* pump);
// Sends a frame (bus_send; > 0 when the bus took it), after letting the time since the last
// poll pass on the bus, and polls once more when the main loop is next free, so that an
// answer the bus already has (a simulated device answering at once) is delivered then; for
// the next 20 ms frames are delivered the moment they are due. Never delivers inside the
// call.
int bus_pump_send(BusPump* pump, const CanMsg& msg);
// One batch of received frames: logged (at each frame's capture time where the bus gave
// one, see BusHooks), then handed to out.received.
void bus_pump_deliver(BusPump* pump, const CanMsg* frames, int count, const int64_t* capture_us = nullptr);
// One poll: lets the time since the last poll pass on the bus and delivers what arrived.
void bus_pump_poll_once(BusPump* pump);
// When the next poll is planned (g_get_monotonic_time; 0: as soon as the main loop is
// free), or -1 when none is: the bus has nothing due.
int64_t bus_pump_next_poll_us(const BusPump* pump);
// The polls so far.
unsigned long long bus_pump_polls(const BusPump* pump);
// Stops polling and closes the bus and the log; the pump can be started again.
void bus_pump_stop(BusPump* pump);
