// SDO client: COB-IDs, frame codec, the single channel with its countdown,
// request/response steps, and the expedited and segmented transfer phases.
#include "co_sdo.h"
#include <cstring>
#include <limits>
#include "co_nmt.h"
#include "co_txqueue.h"
#include "host_io.h"
#include "le_bytes.h"

// The one SDO channel shared by the waiting caller, the tick's countdown and the frame intake. Its
// lock tells whether a transfer holds it, x is the exchange in flight, and countdown is the number
// of ticks until the timeout or the release of an uncollected answer.
CoSdoChannel co_sdo_channel;
// A nesting counter: co_sdo_enter raises it and co_sdo_leave lowers it. A tick that cannot enter
// is counted in co_sdo_deferred and replayed by co_sdo_leave once the counter is back to free.
int16_t co_sdo_guard = CO_GUARD_FREE;
int16_t co_sdo_deferred = 0;
// Both COB-IDs start with bit 31 set. While either has it set, sdo_send, co_sdo_send_abort and
// co_sdo_route do nothing. co_sdo_select_cobids stores the node's pair.
int32_t co_sdo_cobid_tx = CO_COBID_INVALID;
int32_t co_sdo_cobid_rx = CO_COBID_INVALID;

namespace {

// A positive status, apart from CO_OK (0) and the negative CO_ERR codes, that marks an exchange
// still waiting for its answer.
constexpr int16_t PENDING = 1;

// Caps at INT32_MAX so that a large co_sdo_timeout_ms cannot wrap into a negative countdown or
// budget.
int32_t clamp_ticks(uint64_t v) {
    const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(v > max ? max : v);
}

bool cobid_valid(int32_t cobid) { return (static_cast<uint32_t>(cobid) & 0x80000000u) == 0; }
bool cobids_valid() { return cobid_valid(co_sdo_cobid_tx) && cobid_valid(co_sdo_cobid_rx); }

// Encodes and queues one client frame on the request COB-ID.
bool sdo_send(const SdoMsg* m) {
    if (!cobids_valid()) return false;
    CanMsg f;
    msg_zero(&f);
    // Only the 11-bit identifier is used. Every SDO client frame is sent with all 8 data bytes.
    f.id = static_cast<uint32_t>(co_sdo_cobid_tx) & 0x7FF;
    f.len = 8;
    co_sdo_encode(m, f.data);
    return co_send_msg(&f) == CO_OK;
}

void channel_release() {
    CoSdoChannel& ch = co_sdo_channel;
    ch.x.status = 0;
    ch.x.abort_code = 0;
    // This countdown only matters once a transfer takes the lock again. countdown_step skips a
    // free channel.
    ch.countdown = co_sdo_idle_ticks();
    ch.lock = CO_GUARD_FREE;
}

bool channel_not_pending() { return co_sdo_channel.x.status != PENDING; }

// The countdown step of the tick; runs inside the SDO guard.
void countdown_step() {
    CoSdoChannel& ch = co_sdo_channel;
    if (ch.lock == CO_GUARD_FREE) return;
    // The timeout path does not free the channel. It keeps the timeout status for
    // co_sdo_answer_hold_ticks so the waiter can collect it. Only an answer left that long is
    // released.
    if (--ch.countdown > 0) return;
    if (ch.x.status == PENDING) {
        co_sdo_send_abort(ch.x.msg.index, ch.x.msg.subindex, CO_ABORT_TIMEOUT);
        ch.x.status = CO_ERR_TIMEOUT;
        ch.countdown = co_sdo_answer_hold_ticks();
    } else {
        // Answer (or timeout) nobody collected.
        channel_release();
    }
}

SdoMsg request_msg(const SdoRequest* r, uint8_t cs) {
    SdoMsg m{};
    m.cs = cs;
    // Segment frames carry no multiplexer, but the channel keeps it for its aborts.
    m.index = r->index;
    m.subindex = r->subindex;
    return m;
}

void take_failure(SdoRequest* r, const SdoExchange& x) {
    r->result = x.status;
    r->abort_code = x.abort_code;
}

bool mux_matches(const SdoRequest* r, const SdoMsg& answer) {
    return answer.index == r->index && answer.subindex == r->subindex;
}

void initiate_download(SdoRequest* r) {
    SdoExchange x{};
    x.expected_cs = CO_SDO_SCS_DN_INI;
    x.msg = request_msg(r, CO_SDO_CCS_DN_INI);
    // In an initiate request this bit is the size indicator. For an expedited download, n counts
    // unused data bytes: a size of 3 gives n = 1. co_sdo_transfer sends only sizes 1..4 here.
    x.msg.c_or_s = 1;
    if (r->mode == CO_SDO_EXPEDITED_DOWN) {
        x.msg.e = 1;
        x.msg.n = static_cast<uint8_t>(4 - r->size);
        std::memcpy(x.msg.data, r->data, r->size);
    } else {
        // Segmented download: the four data bytes announce the total size, little-endian.
        le_put_u32(x.msg.data, r->size);
    }
    co_sdo_exchange(&x);
    if (x.status != CO_OK) return take_failure(r, x);
    if (mux_matches(r, x.msg)) return;
    // An expedited download is complete on the server already; only a segmented one is
    // aborted. Either way the step failed.
    if (r->mode == CO_SDO_SEGMENTED_DOWN) co_sdo_send_abort(r->index, r->subindex, CO_ABORT_LENGTH);
    r->result = CO_ERR_MISMATCH;
}

void download_segments(SdoRequest* r) {
    // Data goes in chunks of 7 bytes with an alternating toggle that the server must echo. For
    // example, 10 bytes go out as 7 bytes (c = 0, n = 0, t = 0) and then 3 bytes (c = 1, n = 4, t
    // = 1).
    uint32_t remaining = r->size;
    const uint8_t* src = r->data;
    uint8_t t = 0;
    while (remaining > 0) {
        SdoExchange x{};
        x.expected_cs = CO_SDO_SCS_DN_SEG;
        x.msg = request_msg(r, CO_SDO_CCS_DN_SEG);
        x.msg.t = t;
        uint32_t count = 7;
        if (remaining > 7) {
            x.msg.c_or_s = 0;
            x.msg.n = 0;
        } else {
            count = remaining;
            x.msg.c_or_s = 1;
            x.msg.n = static_cast<uint8_t>(7 - remaining);
        }
        std::memcpy(x.msg.data, src, count);
        src += count;
        remaining -= count;
        co_sdo_exchange(&x);
        if (x.status != CO_OK) return take_failure(r, x);
        if (x.msg.t != t) {
            co_sdo_send_abort(r->index, r->subindex, CO_ABORT_TOGGLE);
            r->result = CO_ERR_TOGGLE;
            return;
        }
        t ^= 1;
    }
}

void initiate_upload(SdoRequest* r) {
    SdoExchange x{};
    x.expected_cs = CO_SDO_SCS_UP_INI;
    x.msg = request_msg(r, CO_SDO_CCS_UP_INI);
    co_sdo_exchange(&x);
    if (x.status != CO_OK) return take_failure(r, x);
    const SdoMsg& a = x.msg;
    // The server's e bit decides the mode. co_sdo_transfer runs the segment phase only when this
    // comes out segmented.
    r->mode = a.e ? CO_SDO_EXPEDITED_UP : CO_SDO_SEGMENTED_UP;
    if (!mux_matches(r, a)) {
        if (r->mode == CO_SDO_SEGMENTED_UP) co_sdo_send_abort(r->index, r->subindex, CO_ABORT_LENGTH);
        r->result = CO_ERR_MISMATCH;
        return;
    }
    if (r->mode == CO_SDO_EXPEDITED_UP) {
        uint32_t count = 0;
        if (a.c_or_s) {
            // With the size indicated, the value is 4 - n bytes. For example, n = 2 gives 2 bytes,
            // and a 1-byte buffer gets CO_ERR_SIZE. Without the indicator, as many of the 4 bytes
            // are taken as the buffer holds.
            count = 4u - a.n;
            if (count > r->size) {
                r->result = CO_ERR_SIZE;  // transfer complete on the server: no abort
                return;
            }
        } else {
            count = r->size < 4 ? r->size : 4;
        }
        std::memcpy(r->data, a.data, count);
        r->size = count;
    } else if (a.c_or_s) {
        const uint32_t announced = le_u32(a.data);
        if (announced > r->size) {
            co_sdo_send_abort(r->index, r->subindex, CO_ABORT_TOO_LONG);
            r->result = CO_ERR_SIZE;
            return;
        }
        // From here on r->size is the announced size, so the segment phase stops at that limit
        // instead of at the buffer capacity.
        r->size = announced;
    }
    // Segmented without size indication: r->size stays the buffer capacity.
}

void upload_segments(SdoRequest* r) {
    // start is the buffer capacity or the announced size. Each segment carries 7 - n bytes, and
    // what no longer fits is cut off with CO_ERR_SIZE. For example, with capacity 10 and two full
    // segments of 7 bytes, 7 and then 3 bytes are stored. The second segment is not the last, so
    // the transfer is aborted with size 10. With an announced size of 0, nothing is stored and
    // segments are read until the last.
    const uint32_t start = r->size;
    uint32_t remaining = start;
    uint32_t total = 0;
    uint8_t t = 0;
    for (;;) {
        SdoExchange x{};
        x.expected_cs = CO_SDO_SCS_UP_SEG;
        x.msg = request_msg(r, CO_SDO_CCS_UP_SEG);
        x.msg.t = t;
        co_sdo_exchange(&x);
        if (x.status != CO_OK) {
            take_failure(r, x);
            r->size = total;
            return;
        }
        const SdoMsg& a = x.msg;
        if (a.t != t) {
            co_sdo_send_abort(r->index, r->subindex, CO_ABORT_TOGGLE);
            r->result = CO_ERR_TOGGLE;
            r->size = total;
            return;
        }
        if (remaining > 0) {
            uint32_t count = 7u - a.n;
            if (count > remaining) {
                count = remaining;
                r->result = CO_ERR_SIZE;
            }
            std::memcpy(r->data + total, a.data, count);
            remaining -= count;
            total += count;
        }
        const bool last = a.c_or_s != 0;
        // The buffer is full and the server has more: stop it rather than ask for data
        // that can not be stored. A last segment that fills the buffer exactly is fine.
        if (remaining == 0 && start != 0 && !last) {
            co_sdo_send_abort(r->index, r->subindex, CO_ABORT_TOO_LONG);
            r->result = CO_ERR_SIZE;
            r->size = total;
            return;
        }
        t ^= 1;
        if (last) {
            r->size = total;
            return;
        }
    }
}

void store_outcome(const SdoRequest& r) {
    // The error latch is filled only while co_err_result is 0. A success stores result 0 and
    // leaves the latch open, so the first failure stays until co_err_result is cleared elsewhere.
    co_sdo_result = r.result;
    if constexpr (co_cfg.keeps_sdo_abort_code) co_sdo_abort_code = r.abort_code;
    if constexpr (co_cfg.keeps_error_latch) {
        if (co_err_result == 0) {
            co_err_index = r.index;
            co_err_subindex = r.subindex;
            co_err_abort_code = r.abort_code;
            co_err_result = r.result;
        }
    }
}

SdoRequest make_request(uint8_t mode, uint16_t index, uint8_t subindex, const void* buffer, uint32_t size) {
    SdoRequest r{};
    r.mode = mode;
    r.size = size;
    // Writes only read through this pointer.
    r.data = static_cast<uint8_t*>(const_cast<void*>(buffer));
    r.index = index;
    r.subindex = subindex;
    return r;
}

}  // namespace

// Both hold times go through co_ticks_for_ms: 600 ms for an idle channel, 400 ms for an answer or
// timeout waiting to be collected.
int32_t co_sdo_idle_ticks() { return co_ticks_for_ms(600); }
int32_t co_sdo_answer_hold_ticks() { return co_ticks_for_ms(400); }

int32_t co_sdo_timeout_ticks() {
    // The result is the timeout in ticks, rounded down, plus one, so a timeout below one tick
    // still waits one tick. For example, 1000 ms with a 20 ms tick gives 51.
    return clamp_ticks(static_cast<uint64_t>(co_sdo_timeout_ms) * 1000 / (co_cfg.tick_ms * 1000) + 1);
}

// The budget is twice the timeout in milliseconds plus 2 waits. For example, 1000 ms gives 2002
// waits. Each wait lasts one tick at most and ends early when the answer arrives.
int32_t co_sdo_wait_budget() { return clamp_ticks(static_cast<uint64_t>(co_sdo_timeout_ms) * 1000 / 1000 * 2 + 2); }

void co_sdo_enter() { ++co_sdo_guard; }

void co_sdo_leave() {
    --co_sdo_guard;
    // The condition is checked again on every pass because co_sdo_tick itself enters and leaves
    // the guard.
    while (co_sdo_guard == CO_GUARD_FREE && co_sdo_deferred > 0) {
        --co_sdo_deferred;
        co_sdo_tick();
    }
}

void co_sdo_tick() {
    if (!co_guard_enter(co_sdo_guard)) {
        // Deferred ticks saturate at INT16_MAX instead of overflowing.
        if (co_sdo_deferred < std::numeric_limits<int16_t>::max()) ++co_sdo_deferred;
        return;
    }
    countdown_step();
    co_sdo_leave();
}

void co_sdo_reset() {
    // The channel is zeroed and then released, so the lock is free and the countdown is idle.
    co_sdo_channel = CoSdoChannel{};
    channel_release();
    co_sdo_guard = CO_GUARD_FREE;
    co_sdo_deferred = 0;
    co_sdo_cobid_tx = CO_COBID_INVALID;
    co_sdo_cobid_rx = CO_COBID_INVALID;
}

// The ranges are 0x601..0x67F for requests and 0x581..0x5FF for responses, on the 11-bit
// identifier. Any other kind is never reported bad.
bool co_sdo_cobid_bad(int kind, int32_t cobid) {
    const uint32_t id = static_cast<uint32_t>(cobid) & 0x7FF;
    if (kind == CO_COBID_REQUEST) return id < 0x601 || id > 0x67F;
    if (kind == CO_COBID_RESPONSE) return id < 0x581 || id > 0x5FF;
    return false;
}

void co_sdo_select_cobids() {
    // For example, node 5 gives 0x605 and 0x585. A value out of range leaves the stored COB-ID
    // unchanged.
    const int32_t tx = 0x600 + co_node_id;
    const int32_t rx = 0x580 + co_node_id;
    if (!co_sdo_cobid_bad(CO_COBID_REQUEST, tx)) co_sdo_cobid_tx = tx;
    if (!co_sdo_cobid_bad(CO_COBID_RESPONSE, rx)) co_sdo_cobid_rx = rx;
}

void co_sdo_send_abort(uint16_t index, uint8_t subindex, uint32_t code) {
    if (!cobids_valid()) return;
    SdoMsg m{};
    m.cs = CO_SDO_CS_ABORT;
    m.index = index;
    m.subindex = subindex;
    le_put_u32(m.data, code);
    sdo_send(&m);
}

void co_sdo_begin(SdoExchange* x) {
    co_sdo_enter();
    // x is marked PENDING before the lock is tried, so the caller sees PENDING only when the
    // request went out. Otherwise it sees CO_ERR_BUSY or CO_ERR_SEND, and a failed send frees the
    // channel at once.
    x->status = PENDING;
    x->abort_code = 0;
    CoSdoChannel& ch = co_sdo_channel;
    if (!co_guard_enter(ch.lock)) {
        x->status = CO_ERR_BUSY;
    } else {
        ch.x = *x;
        ch.x.status = PENDING;
        if (!sdo_send(&x->msg)) {
            x->status = CO_ERR_SEND;
            channel_release();
        }
    }
    co_sdo_leave();
}

void co_sdo_exchange(SdoExchange* x) {
    co_sdo_begin(x);
    if (x->status != PENDING) return;
    CoSdoChannel& ch = co_sdo_channel;
    co_sdo_enter();
    // The countdown is armed only after co_sdo_begin succeeded, inside the guard so a tick cannot
    // interleave.
    ch.countdown = co_sdo_timeout_ticks();
    co_sdo_leave();
    int32_t budget = co_sdo_wait_budget();
    for (;;) {
        // One tick, or less: an answer, an abort or an invalid answer (and a channel freed
        // under the waiter) ends the wait as it arrives, so a transfer moves at the pace of
        // the device, not of the tick. Each wait counts once against the budget either way.
        co_tick_wait_until(1, channel_not_pending);
        // A free lock here means the countdown or co_sdo_reset released the channel while the
        // answer was still uncollected.
        if (ch.lock == CO_GUARD_FREE) {
            x->status = CO_ERR_CANCELLED;
            return;
        }
        co_sdo_enter();
        // Collecting copies status, abort code and answer into x, then frees the channel for the
        // next exchange.
        if (ch.x.status != PENDING) {
            x->status = ch.x.status;
            x->abort_code = ch.x.abort_code;
            x->msg = ch.x.msg;
            channel_release();
        }
        co_sdo_leave();
        if (x->status != PENDING) return;
        if (--budget <= 0) {
            // The countdown never ran (no tick, or ticks held off): give the transfer up
            // and free the channel so that it is not left held.
            co_sdo_enter();
            if (ch.x.status == PENDING) co_sdo_send_abort(ch.x.msg.index, ch.x.msg.subindex, CO_ABORT_TIMEOUT);
            channel_release();
            co_sdo_leave();
            x->status = CO_ERR_NO_RESPONSE;
            return;
        }
    }
}

namespace {
// An upload answer whose frame ends before the data bytes it declares would put zeros the
// device never sent into the value: such a frame is not a valid answer.
bool lacks_declared_data(const SdoMsg& a, uint8_t len) {
    // A segment needs its command byte plus 7 - n data bytes: with n = 2, a frame of 5 bytes
    // fails. An initiate answer needs 8 - n bytes when expedited with size, or all 8 to carry the
    // size field. An expedited answer without the size indicator is not checked.
    if (a.cs == CO_SDO_SCS_UP_SEG) return len < 8 - a.n;
    if (a.cs == CO_SDO_SCS_UP_INI && a.c_or_s) return len < (a.e ? 8 - a.n : 8);
    return false;
}
}  // namespace

void co_sdo_on_frame(const CanMsg* msg) {
    if (msg == nullptr) return;
    const uint8_t len = msg->len < 8 ? msg->len : 8;
    // Bytes beyond a short frame's length are not data: read them as 0. A frame without
    // any is decoded the same way, so it fails at once instead of running into the timeout.
    uint8_t bytes[8] = {};
    std::memcpy(bytes, msg->data, len);
    co_sdo_enter();
    CoSdoChannel& ch = co_sdo_channel;
    // Only a pending exchange takes a frame. Answers after a timeout, collection or release change
    // nothing.
    if (ch.lock != CO_GUARD_FREE && ch.x.status == PENDING) {
        SdoMsg a;
        co_sdo_decode(bytes, &a);
        if (a.cs == CO_SDO_CS_ABORT) {
            ch.x.abort_code = le_u32(a.data);
            ch.x.status = CO_ERR_ABORTED;
        } else if (a.cs == ch.x.expected_cs && !lacks_declared_data(a, len)) {
            ch.x.msg = a;
            ch.x.status = CO_OK;
        } else {
            // A command other than the expected one, or an answer short of its data, aborts the
            // transfer.
            co_sdo_send_abort(ch.x.msg.index, ch.x.msg.subindex, CO_ABORT_COMMAND);
            ch.x.status = CO_ERR_COMMAND;
        }
        // Every outcome is then held for collection and released by the countdown if nobody
        // collects it.
        ch.countdown = co_sdo_answer_hold_ticks();
    }
    co_sdo_leave();
}

bool co_sdo_route(const CanMsg* msg) {
    if (msg == nullptr || !cobids_valid()) return false;
    const uint32_t id = msg->id & 0x7FF;
    // The frame counts as consumed once it is on the selected response COB-ID, even when no
    // exchange is pending.
    if (co_sdo_cobid_bad(CO_COBID_RESPONSE, static_cast<int32_t>(id))) return false;
    if (id != (static_cast<uint32_t>(co_sdo_cobid_rx) & 0x7FF)) return false;
    co_sdo_on_frame(msg);
    return true;
}

int16_t co_sdo_transfer(SdoRequest* r) {
    if (r == nullptr) return CO_ERR_ARG;
    r->result = CO_OK;
    r->abort_code = 0;
    if (r->data == nullptr || r->size == 0) {
        r->result = CO_ERR_ARG;
        return r->result;
    }
    // Modes below CO_SDO_READ are downloads. Four bytes or fewer go expedited, larger data goes
    // segmented. An upload starts as CO_SDO_READ until initiate_upload sets the mode from the
    // answer.
    if (r->mode < CO_SDO_READ) {
        if (r->size <= 4) {
            r->mode = CO_SDO_EXPEDITED_DOWN;
            initiate_download(r);
        } else {
            r->mode = CO_SDO_SEGMENTED_DOWN;
            initiate_download(r);
            if (r->result == CO_OK) download_segments(r);
        }
    } else {
        r->mode = CO_SDO_READ;
        initiate_upload(r);
        if (r->mode == CO_SDO_SEGMENTED_UP && r->result == CO_OK) upload_segments(r);
    }
    return r->result;
}

int16_t co_sdo_request(SdoRequest* r) {
    if (r == nullptr) return CO_ERR_ARG;
    // The result starts as CO_ERR_NODE, so a node outside 1..127 sends nothing but its outcome is
    // still stored.
    r->result = CO_ERR_NODE;
    r->abort_code = 0;
    if (co_node_id_valid(co_node_id)) {
        co_sdo_select_cobids();
        co_sdo_transfer(r);
    }
    store_outcome(*r);
    return r->result;
}

int16_t co_sdo_read(uint16_t index, uint8_t subindex, void* buffer, uint32_t size) {
    SdoRequest r = make_request(CO_SDO_READ, index, subindex, buffer, size);
    return co_sdo_request(&r);
}

int16_t co_sdo_write(uint16_t index, uint8_t subindex, const void* buffer, uint32_t size) {
    SdoRequest r = make_request(CO_SDO_WRITE, index, subindex, buffer, size);
    return co_sdo_request(&r);
}

int16_t co_sdo_read_len(uint16_t index, uint8_t subindex, void* buffer, uint32_t* size) {
    // size is both capacity and result. A null size reads with capacity 0 and fails with
    // CO_ERR_ARG without sending.
    SdoRequest r = make_request(CO_SDO_READ, index, subindex, buffer, size ? *size : 0);
    const int16_t rc = co_sdo_request(&r);
    if (size != nullptr) *size = r.size;
    return rc;
}

int16_t co_read_identity(uint32_t identity[4]) {
    if (identity == nullptr) return CO_ERR_ARG;
    constexpr struct {
        uint16_t index;
        uint8_t subindex;
        bool required;
    } reads[4] = {{0x1000, 0, true}, {0x1018, 1, true}, {0x1018, 2, false}, {0x1018, 3, false}};
    for (int i = 0; i < 4; ++i) identity[i] = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t buf[4] = {};
        const int16_t rc = co_sdo_read(reads[i].index, reads[i].subindex, buf, sizeof buf);
        if (rc != CO_OK && reads[i].required) return rc;
        if (rc == CO_OK) identity[i] = le_u32(buf);
    }
    // An optional read that failed has left its error in co_sdo_result, so the overall success is
    // stored here.
    co_sdo_result = CO_OK;
    return CO_OK;
}

int16_t co_sdo_read(SdoRequest* req, void* buffer, uint32_t size) {
    if (req == nullptr) return CO_ERR_ARG;
    const uint16_t index = req->index;
    const uint8_t subindex = req->subindex;
    *req = make_request(CO_SDO_READ, index, subindex, buffer, size);
    return co_sdo_request(req);
}

// The write goes to sub-index 0.
int16_t co_sdo_write(uint16_t index, const void* buffer, uint32_t size) { return co_sdo_write(index, 0, buffer, size); }
