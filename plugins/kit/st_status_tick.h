// The status step over this plug-in's CANopen library: include it where the library's
// status hook is set (the plug-in links one build of the library, whose variables these
// are).
//
//   co_init(st_tick_hook);   // node line and error line drawn on every tick
#pragma once
#include "co_core.h"
#include "st_status.h"

inline const StLibrary& st_library() {
    static const StLibrary lib{co_node_state,   co_net_error,  co_err_index,
                               co_err_subindex, co_err_result, co_err_abort_code};
    return lib;
}

inline void st_tick_hook() { st_step(st_library()); }
