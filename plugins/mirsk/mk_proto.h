// Mirsk's frames handler: decodes the supplies' emergency messages, TPDO1-3 and heartbeats
// into the crate table and passes SDO answers of the selected node to the library. It only
// stores what arrived; the tick draws it.
//
//   QvpOp qvp_ops[4] = {qv_op_none, crate_on_frames, qv_op_none, qv_op_none};
//
// Frames of nodes that no row holds are ignored, as are TPDO4 (0x481..0x4FF) and everything
// outside the ranges below.
//   0x081..0x0FF  EMCY: code bytes 0-1, error register byte 2 (missing bytes read as 0)
//   0x181..0x1FF  TPDO1: byte 0 high-voltage state (at least 1 byte)
//   0x281..0x2FF  TPDO2: voltage mV bytes 0-3, current µA bytes 4-7 (8 bytes)
//   0x381..0x3FF  TPDO3: temperature bytes 0-3 (at least 4 bytes)
//   0x701..0x77F  heartbeat or boot-up: byte 0 AND 7Fh (frames without data are ignored)
//   0x581..0x5FF  SDO answer of the selected node
// A PDO with too few bytes leaves the readings as they were and raises HV_EVENT_PDO_LENGTH.
#pragma once
#include "can_msg.h"

void crate_on_frames(CanMsg* frames, int count);
// One frame that has passed the common filter.
void crate_on_frame(const CanMsg& m);
