// quorvel-dcf's side of the host interface (host_io.h): the CANopen library's frames go to
// the bus through the pump the job runs on; error lines go to stderr.
#pragma once
#include "bus_pump.h"

// The pump qv_send_frame sends through; nullptr refuses every frame.
void dcf_host_use(BusPump* pump);
