// Node supervision: error-control intake, heartbeat loss, NMT commands, reset with boot-up
// wait.
#include "co_nmt.h"
#include "co_txqueue.h"
#include "host_io.h"

uint16_t co_hb_time_ms = 0;
int32_t co_hb_countdown = -1;

namespace {

// Boot-up latch: the awaited node (0 = disarmed) and whether its boot-up arrived.
uint8_t bootup_node = 0;
bool bootup_seen = false;

void queue_nmt_frame(uint8_t cs) {
    CanMsg m;
    msg_zero(&m);
    m.id = 0x000;
    m.len = 2;
    m.data[0] = cs;
    m.data[1] = co_node_id;
    co_send_msg(&m);
}

}  // namespace

void co_nmt_reset() {
    co_node_state = CO_STATE_UNKNOWN;
    co_bootup_disarm();
}

void co_bootup_arm(uint8_t node_id) {
    bootup_node = co_node_id_valid(node_id) ? node_id : 0;
    bootup_seen = false;
}

bool co_bootup_seen() { return bootup_node != 0 && bootup_seen; }

void co_bootup_disarm() {
    bootup_node = 0;
    bootup_seen = false;
}

void co_bootup_on_frame(const CanMsg* msg) {
    if (msg == nullptr || bootup_node == 0) return;
    if ((msg->id & 0x7FF) != 0x700u + bootup_node) return;
    // Byte 0 is read as the error-control intake reads it for the node state.
    if ((msg->data[0] & 0x7F) == CO_STATE_BOOTUP) bootup_seen = true;
}

bool co_nmt_on_frame(const CanMsg* msg) {
    if (msg == nullptr) return false;
    const uint32_t id = msg->id & 0x7FF;
    if (id < 0x701 || id > 0x77F) return false;
    if (id - 0x700 != co_node_id) return false;
    co_node_state = msg->data[0] & 0x7F;
    if (co_hb_time_ms != 0) co_hb_countdown = co_ticks_for_ms(co_hb_time_ms);
    return true;
}

void co_hb_tick() {
    if (co_hb_time_ms == 0 || co_hb_countdown == 0) return;
    // A countdown of -1 (not armed) counts further down and never reaches 0.
    if (co_hb_countdown < 0) return;
    if (--co_hb_countdown == 0) co_node_state = CO_STATE_LOST;
}

void co_nmt_command(uint8_t cs) {
    if (co_node_id_valid(co_node_id)) queue_nmt_frame(cs);
}

void co_reset_and_wait(uint8_t cs) {
    if (cs != CO_NMT_RESET_NODE && cs != CO_NMT_RESET_COMM) return;
    co_hb_countdown = -1;
    co_net_error = 0;
    co_hb_time_ms = 0;
    co_node_state = CO_STATE_UNKNOWN;
    auto wait = [](int32_t ticks) {
        if constexpr (co_cfg.guarded_reset_wait) {
            co_wait_ticks_guarded(ticks);
        } else {
            co_tick_wait(ticks);
        }
    };
    co_bootup_arm(co_node_id);
    if (co_node_id_valid(co_node_id)) {
        queue_nmt_frame(cs);
        if (co_net_error != 0) {
            co_bootup_disarm();
            wait(co_cfg.reset_fail_wait_ticks);
            return;
        }
    }
    for (int32_t i = 0; i < co_cfg.reset_poll_count; ++i) {
        wait(co_cfg.reset_poll_ticks);
        if (co_node_state == CO_STATE_BOOTUP || co_bootup_seen()) break;
    }
    // The node booted, though its first heartbeat may have replaced the state since.
    if (co_bootup_seen()) co_node_state = CO_STATE_BOOTUP;
    co_bootup_disarm();
}
