// Frame intake of a plug-in's received-frames handler: the common filter and the library's
// routing rules (error control of the selected node, SDO answers).
//
//   static void my_frames(CanMsg* frames, int count) {
//       for (int i = 0; i < count; ++i) {
//           CanMsg* m = &frames[i];
//           if (!co_accept_frame(m)) continue;   // remote / 29-bit dropped, id and len fixed
//           if (my_pdo_or_emcy(m)) continue;     // the plug-in's own routing first
//           co_on_frame(m);
//       }
//   }
//
// A handler may also apply only some of the rules (co_sdo_route alone, or its own tables
// first); one that needs nothing else can use co_handle_frames as its whole handler.
#pragma once
#include "can_msg.h"

// The common filter (qv_frame_accept of frame/frame_filter.h): drops remote and 29-bit
// frames (returns false); otherwise clamps len to 8 and masks the id to 11 bits in place.
bool co_accept_frame(CanMsg* msg);
// The library rules: the boot-up latch (co_bootup_on_frame), error control of co_node_id
// (co_nmt_on_frame), then SDO answers (co_sdo_route). True when the library consumed the
// frame.
bool co_on_frame(const CanMsg* msg);
// A complete frames handler made of the two: filter then co_on_frame for each frame.
// Nothing happens for a null array or count <= 0.
void co_handle_frames(CanMsg* frames, int count);
