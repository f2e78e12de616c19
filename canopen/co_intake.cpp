// Frame intake: the common filter of every frames handler and the library's two routing
// rules (error control of the selected node, SDO answers).
#include "co_intake.h"
#include "co_nmt.h"
#include "frame_filter.h"
#include "co_sdo.h"

bool co_accept_frame(CanMsg* msg) { return msg != nullptr && qv_frame_accept(msg); }

bool co_on_frame(const CanMsg* msg) {
    if (msg == nullptr) return false;
    co_bootup_on_frame(msg);
    if (co_nmt_on_frame(msg)) return true;
    return co_sdo_route(msg);
}

void co_handle_frames(CanMsg* frames, int count) {
    if (frames == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (co_accept_frame(&frames[i])) co_on_frame(&frames[i]);
    }
}
