// The filter every received-frames handler applies first: remote frames and frames with
// a 29-bit identifier are skipped; every kept frame is normalised in place (length at
// most 8, identifier masked to 11 bits) before it is routed.
//
//   static void xx_frames(CanMsg* frames, int count) {
//       qv_for_each_received(frames, count, [](const CanMsg& m) { route(m); });
//   }
#pragma once
#include "can_msg.h"

// False for a frame to skip (flags bit 0 or bit 2). A kept frame is rewritten in place:
// len above 8 becomes 8, id is masked with 0x7FF.
inline bool qv_frame_accept(CanMsg* m) {
    if (m->flags & (CAN_FLAG_REMOTE | CAN_FLAG_EXTENDED)) return false;
    if (m->len > 8) m->len = 8;
    m->id &= 0x7FF;
    return true;
}

// Runs `route` for each kept frame, in order. A count <= 0 (or no array) does nothing.
template <class Route>
void qv_for_each_received(CanMsg* frames, int count, Route&& route) {
    if (frames == nullptr || count <= 0) return;
    for (int i = 0; i < count; ++i)
        if (qv_frame_accept(&frames[i])) route(static_cast<const CanMsg&>(frames[i]));
}
