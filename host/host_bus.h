// The bus the running host uses, and the timer that moves received frames to the plug-ins.
//
//   host_bus_start(bus, 5);      // every 5 ms: poll the bus, deliver one batch
//   bus_send(host_bus(), msg);
//   host_bus_stop();             // stops the timer and closes the bus
#pragma once
#include "bus.h"

void host_bus_start(Bus* bus, unsigned period_ms);
Bus* host_bus();
// One poll: lets the time since the last poll pass on the bus and delivers what arrived.
void host_bus_poll_once();
void host_bus_stop();
