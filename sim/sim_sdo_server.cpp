// SDO server of a simulated device: expedited and segmented upload and download on
// 0x600+id / 0x580+id, the CiA 301 abort codes, a timeout for stalled segmented transfers,
// and the injected answer faults.
#include "sim_device.h"

#include "le_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// A faults setting with only_index 0 applies to answers about every index; any other value limits
// the faults to answers about that one index.
bool faults_apply(const SimDevice& dev, uint16_t index) {
    return dev.faults.only_index == 0 || dev.faults.only_index == index;
}

// Sends one SDO answer, passed through the device's injected faults.
void answer(SimDevice& dev, const uint8_t (&b)[8], bool faulty) {
    CanMsg m{};
    m.id = 0x580u + dev.node_id;
    m.len = 8;
    std::memcpy(m.data, b, 8);
    uint32_t delay = 0;
    if (faulty) {
        const SimFaults& f = dev.faults;
        // answer_count advances only for answers the faults apply to, so with drop_every 3 the
        // third, sixth and so on of those answers are never sent.
        ++dev.answer_count;
        if (f.drop_every != 0 && dev.answer_count % f.drop_every == 0) return;
        // Flipping bit 5 changes the command specifier, so a 0x60 download reply goes out as 0x40;
        // abort frames (specifier 4) keep their command byte.
        if (f.wrong_cs && (b[0] >> 5) != 4) m.data[0] ^= 0x20;
        delay = f.answer_delay_ms;
    }
    sim_dev_emit(dev, m, delay);
    // The second copy carries the same delay as the first; a dropped answer is never duplicated
    // because of the early return above.
    if (faulty && dev.faults.duplicate) sim_dev_emit(dev, m, delay);
}

void answer_mux(SimDevice& dev, uint8_t cmd, uint16_t index, uint8_t sub, uint32_t value) {
    // The reply carries the command byte, the index little-endian in bytes 1-2, the sub-index in
    // byte 3 and a 32-bit value in bytes 4-7: an abort code, the size of a segmented upload, or 0.
    uint8_t b[8] = {cmd, 0, 0, sub, 0, 0, 0, 0};
    le_put_u16(b + 1, index);
    le_put_u32(b + 4, value);
    answer(dev, b, faults_apply(dev, index));
}

// Ends any transfer and sends an abort for index/sub.
void send_abort(SimDevice& dev, uint16_t index, uint8_t sub, uint32_t code) {
    // Clearing the transfer state before answering means later segments of the broken transfer get
    // a command abort.
    dev.sdo = SimSdoServer{};
    answer_mux(dev, 0x80, index, sub, code);
}

// Finds an entry, or gives the abort code for a missing object or sub-index.
SimOdEntry* lookup(SimDevice& dev, uint16_t index, uint8_t sub, uint32_t& abort) {
    SimOdEntry* e = sim_od_find(dev.od, index, sub);
    // A present index with a missing sub-index gives a different abort code than a missing object.
    if (!e) abort = sim_od_has_index(dev.od, index) ? SIM_ABORT_NO_SUBINDEX : SIM_ABORT_NO_OBJECT;
    return e;
}

uint32_t max_write_size(const SimOdEntry& e) {
    const uint32_t n = sim_type_size(e.type);
    // Fixed types are limited to their own size and other types to max_size, so a string with
    // max_size 0 accepts only an empty write.
    return n != 0 ? n : e.max_size;
}

// Abort code for writing size bytes into e, or 0 when the size fits.
uint32_t check_size(const SimOdEntry& e, uint32_t size) {
    const uint32_t fixed = sim_type_size(e.type);
    if (size > max_write_size(e)) return SIM_ABORT_LENGTH_HIGH;
    // For an UNSIGNED16, 3 bytes give LENGTH_HIGH and 1 byte gives LENGTH_LOW; variable types have
    // no lower bound.
    if (fixed != 0 && size < fixed) return SIM_ABORT_LENGTH_LOW;
    return 0;
}

bool is_store_command(const SimOdEntry& e) { return (e.index == 0x1010 || e.index == 0x1011) && e.subindex >= 1; }

// Puts downloaded bytes into the entry. Returns 0 or the abort code.
uint32_t commit_write(SimDevice& dev, uint16_t index, uint8_t sub, const uint8_t* data, uint32_t size) {
    SimOdEntry* e = sim_od_find(dev.od, index, sub);
    if (!e) return SIM_ABORT_NO_OBJECT;
    if (uint32_t code = check_size(*e, size)) return code;
    // A store or restore command never changes cur: its first four bytes go to sim_store_command
    // as the signature.
    if (is_store_command(*e)) return sim_store_command(dev, index, sub, le_u32(data));
    // The old value is kept so that a write the hook refuses can be undone.
    std::vector<uint8_t> old = e->cur;
    e->cur.assign(data, data + size);
    if (dev.hooks.on_sdo_write) {
        // A nonzero hook result is the abort code sent to the client.
        if (uint32_t code = dev.hooks.on_sdo_write(dev, *e)) {
            // The hook may have touched the dictionary; find the entry again.
            if (SimOdEntry* again = sim_od_find(dev.od, index, sub)) again->cur = std::move(old);
            return code;
        }
    }
    // A new heartbeat time restarts the schedule from now: writing 1000 at now_ms 5000 puts the
    // next heartbeat at 6000.
    if (index == 0x1017 && sub == 0)
        dev.hb_next_ms = dev.now_ms + static_cast<uint32_t>(sim_od_get_uint(dev.od, 0x1017, 0));
    return 0;
}

void initiate_download(SimDevice& dev, const uint8_t* d, uint16_t index, uint8_t sub) {
    // Any transfer still running is dropped, so a new initiate always starts over.
    dev.sdo = SimSdoServer{};
    uint32_t abort = 0;
    SimOdEntry* e = lookup(dev, index, sub, abort);
    if (!e) return send_abort(dev, index, sub, abort);
    if (e->access == SIM_RO || e->access == SIM_CONST) return send_abort(dev, index, sub, SIM_ABORT_READ_ONLY);
    const bool expedited = d[0] & 0x02;
    const bool size_given = d[0] & 0x01;
    if (expedited) {
        uint32_t size = 4;
        if (size_given) {
            // Bits 2-3 count the unused data bytes: 0x2F writes 1 byte, 0x2B 2 bytes, 0x23 all 4.
            size = 4 - ((d[0] >> 2) & 3);
        } else {
            // Without a size, a fixed type of 1 to 4 bytes takes its own size, so an UNSIGNED16
            // takes 2 bytes; other types take all 4 data bytes.
            const uint32_t fixed = sim_type_size(e->type);
            if (fixed >= 1 && fixed <= 4) size = fixed;
        }
        if (uint32_t code = commit_write(dev, index, sub, d + 4, size)) return send_abort(dev, index, sub, code);
        return answer_mux(dev, 0x60, index, sub, 0);
    }
    // An announced size that cannot fit is refused at once; without a size the limit is only
    // checked segment by segment.
    if (size_given) {
        if (uint32_t code = check_size(*e, le_u32(d + 4))) return send_abort(dev, index, sub, code);
    }
    dev.sdo.phase = SimSdoServer::DOWNLOAD;
    dev.sdo.index = index;
    dev.sdo.subindex = sub;
    dev.sdo.size_given = size_given;
    dev.sdo.size = size_given ? le_u32(d + 4) : 0;
    dev.sdo.last_ms = dev.now_ms;
    answer_mux(dev, 0x60, index, sub, 0);
}

void download_segment(SimDevice& dev, const uint8_t* d) {
    SimSdoServer& s = dev.sdo;
    if (s.phase != SimSdoServer::DOWNLOAD) return send_abort(dev, s.index, s.subindex, SIM_ABORT_COMMAND);
    // Segment command byte: bit 4 is the toggle, bits 1-3 the unused bytes, bit 0 the last flag;
    // 0x0B is toggle 0, 2 bytes, last.
    const uint8_t t = (d[0] >> 4) & 1;
    if (t != s.toggle) return send_abort(dev, s.index, s.subindex, SIM_ABORT_TOGGLE);
    const uint32_t count = 7 - ((d[0] >> 1) & 7);
    const bool last = d[0] & 0x01;
    const SimOdEntry* e = sim_od_find(dev.od, s.index, s.subindex);
    if (!e) return send_abort(dev, s.index, s.subindex, SIM_ABORT_NO_OBJECT);
    // Checked before appending, so the buffer never grows beyond the entry's limit or the
    // announced size.
    const uint32_t total = static_cast<uint32_t>(s.buf.size()) + count;
    if (total > max_write_size(*e) || (s.size_given && total > s.size))
        return send_abort(dev, s.index, s.subindex, SIM_ABORT_LENGTH_HIGH);
    s.buf.insert(s.buf.end(), d + 1, d + 1 + count);
    s.toggle ^= 1;
    s.last_ms = dev.now_ms;
    // The reply echoes the client's toggle t, not the already flipped s.toggle.
    uint8_t b[8] = {static_cast<uint8_t>(0x20 | (t << 4)), 0, 0, 0, 0, 0, 0, 0};
    if (last) {
        // A last segment that ends short of the announced size aborts with the general length
        // code.
        if (s.size_given && s.buf.size() != s.size) return send_abort(dev, s.index, s.subindex, SIM_ABORT_LENGTH);
        // Index, sub and data are moved out first because s refers into dev.sdo, which is reset
        // next.
        const uint16_t index = s.index;
        const uint8_t sub = s.subindex;
        const std::vector<uint8_t> data = std::move(s.buf);
        dev.sdo = SimSdoServer{};
        if (uint32_t code = commit_write(dev, index, sub, data.data(), static_cast<uint32_t>(data.size())))
            return send_abort(dev, index, sub, code);
        return answer(dev, b, faults_apply(dev, index));
    }
    answer(dev, b, faults_apply(dev, s.index));
}

void initiate_upload(SimDevice& dev, uint16_t index, uint8_t sub) {
    dev.sdo = SimSdoServer{};
    uint32_t abort = 0;
    SimOdEntry* e = lookup(dev, index, sub, abort);
    if (!e) return send_abort(dev, index, sub, abort);
    if (e->access == SIM_WO) return send_abort(dev, index, sub, SIM_ABORT_WRITE_ONLY);
    if (dev.hooks.on_sdo_read) {
        if (uint32_t code = dev.hooks.on_sdo_read(dev, *e)) return send_abort(dev, index, sub, code);
        // The read hook may change the dictionary, so the entry is looked up again before its
        // value is read.
        e = sim_od_find(dev.od, index, sub);
        if (!e) return send_abort(dev, index, sub, SIM_ABORT_NO_OBJECT);
    }
    std::vector<uint8_t> value = e->cur;
    // oversize_upload forces the sent value to that length, padding with zeros or cutting it
    // short.
    if (faults_apply(dev, index) && dev.faults.oversize_upload != 0) value.resize(dev.faults.oversize_upload, 0);
    const uint32_t size = static_cast<uint32_t>(value.size());
    if (size >= 1 && size <= 4) {
        // 0x43 marks an expedited answer with its size given, and bits 2-3 hold the unused bytes:
        // a 2-byte value gives 0x4B.
        uint8_t b[8] = {static_cast<uint8_t>(0x43 | ((4 - size) << 2)), 0, 0, sub, 0, 0, 0, 0};
        le_put_u16(b + 1, index);
        std::copy(value.begin(), value.end(), b + 4);
        return answer(dev, b, faults_apply(dev, index));
    }
    // Values longer than 4 bytes and empty values go segmented; 0x41 announces the size in bytes
    // 4-7.
    dev.sdo.phase = SimSdoServer::UPLOAD;
    dev.sdo.index = index;
    dev.sdo.subindex = sub;
    dev.sdo.size = size;
    dev.sdo.buf = std::move(value);
    dev.sdo.last_ms = dev.now_ms;
    answer_mux(dev, 0x41, index, sub, size);
}

void upload_segment(SimDevice& dev, const uint8_t* d) {
    SimSdoServer& s = dev.sdo;
    if (s.phase != SimSdoServer::UPLOAD) return send_abort(dev, s.index, s.subindex, SIM_ABORT_COMMAND);
    const uint8_t t = (d[0] >> 4) & 1;
    if (t != s.toggle) return send_abort(dev, s.index, s.subindex, SIM_ABORT_TOGGLE);
    // Each segment carries up to 7 bytes: a 10-byte value goes as 7 bytes, then 3 with the last
    // bit set.
    const uint32_t count = std::min<uint32_t>(7, s.size - s.offset);
    const bool last = s.offset + count >= s.size;
    uint8_t b[8] = {static_cast<uint8_t>((t << 4) | ((7 - count) << 1) | (last ? 1 : 0)), 0, 0, 0, 0, 0, 0, 0};
    std::copy(s.buf.begin() + s.offset, s.buf.begin() + s.offset + count, b + 1);
    const bool faulty = faults_apply(dev, s.index);
    // Only the reply's toggle is flipped; the server's own toggle still advances normally.
    if (faulty && dev.faults.wrong_toggle) b[0] ^= 0x10;
    s.offset += count;
    s.toggle ^= 1;
    s.last_ms = dev.now_ms;
    // After the last segment the server is idle, so one more segment request gets a command abort.
    if (last) dev.sdo = SimSdoServer{};
    answer(dev, b, faulty);
}

}  // namespace

void sim_sdo_server_receive(SimDevice& dev, const CanMsg& msg) {
    // SDO requests are always 8 bytes long; shorter frames are not requests.
    if (msg.len < 8) return;
    const uint8_t* d = msg.data;
    const uint16_t index = le_u16(d + 1);
    const uint8_t sub = d[3];
    // Bits 5-7 hold the client command specifier: 0 download segment, 1 initiate download, 2
    // initiate upload, 3 upload segment, 4 abort.
    switch (d[0] >> 5) {
    case 0:
        return download_segment(dev, d);
    case 1:
        return initiate_download(dev, d, index, sub);
    case 2:
        return initiate_upload(dev, index, sub);
    case 3:
        return upload_segment(dev, d);
    case 4:
        dev.sdo = SimSdoServer{};
        return;  // the client aborted: no answer
    default:
        return send_abort(dev, index, sub, SIM_ABORT_COMMAND);  // block transfer and unknown
    }
}

void sim_sdo_server_tick(SimDevice& dev) {
    SimSdoServer& s = dev.sdo;
    if (s.phase == SimSdoServer::IDLE || dev.sdo_timeout_ms == 0) return;
    // last_ms is refreshed by every initiate and segment, so the timeout counts from the last
    // activity; an sdo_timeout_ms of 0 turns it off.
    if (dev.now_ms - s.last_ms >= dev.sdo_timeout_ms) send_abort(dev, s.index, s.subindex, SIM_ABORT_TIMEOUT);
}
