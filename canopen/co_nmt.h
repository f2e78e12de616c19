// Node supervision of the selected node co_node_id: its NMT state from boot-up and
// heartbeat frames, heartbeat loss, NMT commands, and the reset with boot-up wait.
//
//   co_node_id = 5;
//   co_reset_and_wait();                 // NMT reset node, watch for the boot-up
//   if (co_node_state != CO_STATE_BOOTUP) { /* node did not boot */ }
//   co_hb_time_ms = 1200;                // supervise: lost after 61 ticks without heartbeat
//   co_nmt_command(CO_NMT_START);
//
// The frames handler passes each kept frame to co_nmt_on_frame (or co_on_frame, which
// applies both library rules); it only stores the state, drawing happens in the tick.
#pragma once
#include <cstdint>
#include "can_msg.h"
#include "co_core.h"
#include "co_nmt_proto.h"

// co_node_state values beside the states of co_nmt_proto.h.
constexpr uint8_t CO_STATE_UNKNOWN = 0xFE;  // after co_init and after every reset command
constexpr uint8_t CO_STATE_LOST = 0xFF;     // heartbeat supervision expired

extern uint16_t co_hb_time_ms;   // heartbeat supervision time; 0 = off
extern int32_t co_hb_countdown;  // ticks until lost; armed by a heartbeat; -1 = not armed
inline bool co_node_id_valid(uint8_t n) { return n >= 1 && n <= 127; }

// Error-control intake: a frame 0x701..0x77F of the selected node sets co_node_state to
// data byte 0 AND 0x7F and re-arms the heartbeat countdown when supervision is on. Returns
// true when the frame was consumed; frames of other nodes are left to the plug-in.
bool co_nmt_on_frame(const CanMsg* msg);
// Step 3 of the tick: heartbeat countdown; at 0 the node is CO_STATE_LOST.
void co_hb_tick();
// Queues the NMT frame {cs, co_node_id} on id 0 when co_node_id is 1..127.
void co_nmt_command(uint8_t cs);
// Resets the selected node with cs (CO_NMT_RESET_NODE or CO_NMT_RESET_COMM; any other
// value does nothing) and waits for its boot-up: supervision off, co_net_error cleared,
// state unknown, boot-up latch armed for the node, frame sent, then up to
// co_cfg.reset_poll_count waits of co_cfg.reset_poll_ticks, ending after the first wait in
// which the node's boot-up arrived. A frame that could not be sent gives a pause of
// co_cfg.reset_fail_wait_ticks instead. The caller reads co_node_state afterwards:
// CO_STATE_BOOTUP when the node booted, even if its first heartbeat followed within the
// same wait.
void co_reset_and_wait(uint8_t cs = CO_NMT_RESET_NODE);

// Boot-up latch. A reset wait that looks at the node state only every few ticks would miss
// a boot-up when the node's first heartbeat (one heartbeat period later) overwrites the
// state before it looks. The latch catches the boot-up frame (0x700 + node, data byte 0
// 0x00, toggle bit ignored) of one awaited node on intake instead, whatever follows it.
// co_reset_and_wait uses it; so can any wait for a node's boot-up, also for a node other
// than co_node_id:
//
//   co_bootup_arm(node);                     // before the reset frame goes out
//   send_reset_frame(node);
//   for (int i = 0; i < 11 && !co_bootup_seen(); ++i) co_tick_wait(6);
//   const bool booted = co_bootup_seen();
//   co_bootup_disarm();
//
// Frames reach the latch through co_on_frame / co_handle_frames; a frames handler that
// routes by its own tables passes each kept frame to co_bootup_on_frame as well.
// Arms the latch for node_id (1..127) and clears it; any other value disarms it.
void co_bootup_arm(uint8_t node_id);
// True once the armed node's boot-up frame has arrived since co_bootup_arm.
bool co_bootup_seen();
// Clears and disarms the latch (co_init does the same).
void co_bootup_disarm();
// Intake step of the latch; never consumes the frame.
void co_bootup_on_frame(const CanMsg* msg);
// Resets the supervision state that co_init owns (state unknown, latch disarmed).
void co_nmt_reset();
