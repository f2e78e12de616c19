// Test bus for the CANopen library: starts the library on the test host, counts ticks,
// records every frame in both directions, and delivers answers asynchronously (from an
// idle source, or after a number of ticks), as a real bus does.
//
//   cobus::start(5);                       // co_init, co_node_id = 5
//   cobus::respond([](const CanMsg& m) { cobus::deliver(answer_for(m)); });
//   co_sdo_read(...);                      // answer arrives between ticks
//   cobus::stop();
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>
#include "can_msg.h"

namespace cobus {

struct Logged {
    char dir;  // 'C' sent by the library (client), 'S' delivered to it (server/bus)
    CanMsg msg;
    int tick;  // ticks completed when it happened (a frame sent inside a tick's own
               // steps, like a timeout abort, carries the count before that tick)
};

void start(uint8_t node_id = 5);
void stop();
// Ticks run so far (calls of the library's status hook).
int ticks();
// Called inside qv_send_frame for every frame the library sends (after it is logged);
// answers must go through deliver(), never straight into the library.
void respond(std::function<void(const CanMsg&)> responder);
// Extra work at the end of every tick (runs inside the tick, after due deliveries are
// scheduled).
void on_tick(std::function<void()> action);
// Queues a received frame: after_ticks 0 = at the next main-loop iteration, n > 0 = half a
// tick after the n-th tick from now. Goes through co_handle_frames.
void deliver(const CanMsg& msg, int after_ticks = 0);
// Every frame in both directions, in order.
const std::vector<Logged>& log();
// Runs the main loop (blocking) until `n` more ticks have run.
void run_ticks(int n);

CanMsg frame(uint32_t id, std::vector<uint8_t> bytes);

}  // namespace cobus
