// What every plug-in's export file needs: the nine exports, the author line they share,
// the do-nothing callback for the unused qvp_ops slots, the page frame, the frame filter
// and the session key table.
//
//   QVPG_EXPORT const char __qvpg_name[] = "Kalvet";
//   QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;
//   extern "C" {   // a block, so that the initialised table is not declared `extern`
//   QvpOp qvp_ops[4] = {qv_op_none, kv_frames, qv_op_none, qv_op_none};
//   }
#pragma once
#include "frame_filter.h"
#include "host_api.h"
#include "page_frame.h"
#include "plugin_export.h"
#include "session_keys.h"

// The author line, the same in every plug-in.
#define QV_PLUGIN_AUTHOR "quorvel plug-in team"

// Does nothing; fills the qvp_ops slots a plug-in leaves empty.
void qv_op_none(CanMsg* frames, int count);
