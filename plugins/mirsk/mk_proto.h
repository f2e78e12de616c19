// Mirsk's frames handler: decodes the supplies' emergency messages, TPDO1-3 and heartbeats
// into the crate table and passes SDO answers of the selected node to the library; and the
// heartbeat supervision of the rows. It only stores what arrived; the tick shows it.
//
//   KitPlugin{...}.with_frames(crate_on_frame)   // one frame after the common filter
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
// The rows' heartbeat countdowns, once a tick: a supervised row whose countdown runs out
// (no heartbeat for its hb_time_ms) turns CO_STATE_LOST.
void crate_heartbeat_countdowns();
