// Transmit queue: eight fixed slots between the library and qv_send_frame. Every frame the
// library or a plug-in sends goes through co_send_msg, which queues it and flushes at once;
// the tick flushes again, so a frame queued while a flush runs goes out at the next tick.
//
//   CanMsg m;
//   msg_zero(&m);
//   m.id = 0x000; m.len = 2; m.data[0] = 0x01; m.data[1] = co_node_id;
//   if (co_send_msg(&m) != CO_OK) { /* queue full or re-entered; co_net_error = -50 */ }
//
// A frame the host refuses is dropped (co_net_error = -50 where the build keeps it), not
// retried. In the 20 ms builds ids 0x101..0x180 use slot 0 only and all other frames slots
// 1..7; the older build uses all eight slots for every frame.
#pragma once
#include <cstdint>
#include "can_msg.h"
#include "co_core.h"

constexpr int CO_TX_SLOTS = 8;
constexpr uint8_t CO_SLOT_EMPTY = 0;
constexpr uint8_t CO_SLOT_FILLING = 1;
constexpr uint8_t CO_SLOT_READY = 0xFF;
constexpr int CO_TX_PASSES = 32;

struct CoTxSlot {
    int16_t lock;   // -1 free; held from filling until the flush that sends the slot
    uint8_t state;  // CO_SLOT_EMPTY, CO_SLOT_FILLING or CO_SLOT_READY
    CanMsg msg;
};

extern CoTxSlot co_tx_slots[CO_TX_SLOTS];
extern int16_t co_tx_guard;  // held while the queue is being sent

// Empties every slot and frees the queue guard (part of co_init).
void co_tx_reset();
// Queues one frame (the whole record is copied) and flushes. 0 when queued, CO_ERR_TX
// otherwise (also for a null frame, which changes nothing).
int16_t co_send_msg(const CanMsg* msg);
// Sends every ready slot through qv_send_frame, in slot order; returns at once when a
// flush is already running further out.
void co_tx_flush();
