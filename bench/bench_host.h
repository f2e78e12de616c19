// Minimal host for the benchmarks: qv_send_frame with a hook that sees every frame sent,
// msg_zero, and the rest of the host interface as no-ops for benchmarks of whole plug-ins.
#pragma once
#include <functional>
#include "can_msg.h"

namespace bench {
// Called for every frame passed to qv_send_frame; the frame is accepted.
extern std::function<void(const CanMsg&)> on_send;
extern long frames_sent;
}  // namespace bench
