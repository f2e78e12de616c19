// Transmit queue: eight slots flushed through qv_send_frame at once and on every tick.
#include "co_txqueue.h"
#include <cstring>
#include "host_io.h"

CoTxSlot co_tx_slots[CO_TX_SLOTS];
int16_t co_tx_guard = CO_GUARD_FREE;

namespace {

void record_tx_error() {
    if constexpr (co_cfg.keeps_net_error) co_net_error = CO_ERR_TX;
}

// Slots a frame may use: with slot 0 reserved, ids 0x101..0x180 get slot 0 only and all
// other frames slots 1..7.
void eligible_slots(uint32_t id, int& first, int& last) {
    if constexpr (co_cfg.slot0_reserved) {
        if (id >= 0x101 && id <= 0x180) {
            first = last = 0;
        } else {
            first = 1;
            last = CO_TX_SLOTS - 1;
        }
    } else {
        first = 0;
        last = CO_TX_SLOTS - 1;
    }
}

// Tries to put msg into one free eligible slot. A slot that is not empty keeps the lock
// taken here; the flush that sends it frees the lock.
bool fill_free_slot(const CanMsg* msg, int first, int last) {
    for (int i = first; i <= last; ++i) {
        CoTxSlot& s = co_tx_slots[i];
        if (!co_guard_enter(s.lock)) continue;
        if (s.state != CO_SLOT_EMPTY) continue;
        s.state = CO_SLOT_FILLING;
        std::memcpy(&s.msg, msg, sizeof s.msg);
        s.state = CO_SLOT_READY;
        return true;
    }
    return false;
}

// Sends every ready slot; the caller holds the queue guard.
void send_ready_slots() {
    for (CoTxSlot& s : co_tx_slots) {
        if (s.state != CO_SLOT_READY) continue;
        int rc = qv_send_frame(&s.msg);
        if (rc <= 0) record_tx_error();
        s.state = CO_SLOT_EMPTY;
        s.lock = CO_GUARD_FREE;
    }
}

[[maybe_unused]] int16_t send_msg_slot0_rules(const CanMsg* msg) {
    int first = 0, last = 0;
    eligible_slots(msg->id, first, last);
    for (int pass = 0; pass < CO_TX_PASSES; ++pass) {
        if (fill_free_slot(msg, first, last)) {
            co_tx_flush();
            return CO_OK;
        }
        // Inside a flush nothing can free a slot: give up after this one pass.
        if (co_tx_guard != CO_GUARD_FREE) break;
        co_tx_flush();
        if constexpr (co_cfg.tick_between_tx_passes) co_wait_ticks_guarded(1);
    }
    record_tx_error();
    return CO_ERR_TX;
}

// Older build: all eight slots for every frame, and the queue guard is held while the
// slots are scanned; the first holder sends the queue itself.
[[maybe_unused]] int16_t send_msg_scan_guarded(const CanMsg* msg) {
    const bool first_holder = (++co_tx_guard == 0);
    bool queued = false;
    for (int pass = 0; pass < CO_TX_PASSES && !queued; ++pass) {
        queued = fill_free_slot(msg, 0, CO_TX_SLOTS - 1);
        if (!first_holder) break;  // a flush further out owns the queue; nothing frees a slot
        send_ready_slots();
    }
    --co_tx_guard;
    if (!queued) {
        record_tx_error();
        return CO_ERR_TX;
    }
    return CO_OK;
}

}  // namespace

void co_tx_reset() {
    for (CoTxSlot& s : co_tx_slots) {
        s.lock = CO_GUARD_FREE;
        s.state = CO_SLOT_EMPTY;
        std::memset(&s.msg, 0, sizeof s.msg);
    }
    co_tx_guard = CO_GUARD_FREE;
}

int16_t co_send_msg(const CanMsg* msg) {
    if (msg == nullptr) return CO_ERR_TX;
    if constexpr (co_cfg.scan_holds_tx_guard) {
        return send_msg_scan_guarded(msg);
    } else {
        return send_msg_slot0_rules(msg);
    }
}

void co_tx_flush() {
    if (!co_guard_enter(co_tx_guard)) return;
    send_ready_slots();
    co_guard_leave(co_tx_guard);
}
