// The do-nothing callback of the unused qvp_ops slots.
#include "plugin_frame.h"

void qv_op_none(CanMsg*, int) {}
