// Ostrel's frames handler: it decodes what the supply sends (its objects and PDO layout are
// in hv_supply.h). The handler only stores what arrived (and redraws the high-voltage icon
// and the controls that follow it when the state changes or the measured output crosses the
// high-voltage level); the tick draws the rest.
//
//   0x081..0x0FF  EMCY of co_node_id: code bytes 0-1, error register byte 2 (missing bytes 0)
//   0x181..0x1FF  TPDO1 of co_node_id: byte 0 high-voltage state (at least 1 byte)
//   0x281..0x2FF  TPDO2 of co_node_id: voltage mV bytes 0-3, current µA bytes 4-7 (8 bytes)
//   0x701..0x77F  boot-up or heartbeat of any node (frames without data are ignored): the
//                 boot-up follow rule, then the node state of co_node_id
//   0x581..0x5FF  SDO answers of co_node_id
// TPDO3, TPDO4 and everything else are ignored.
#pragma once
#include <cstdint>
#include "can_msg.h"

// One received frame (after the common filter).
void calib_on_frame(const CanMsg& m);
