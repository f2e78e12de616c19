// SDO client: expedited and segmented upload (read) and download (write) of one object of
// the selected node over the library's single SDO channel. A transfer blocks its caller
// and waits in the main loop; each step ends as soon as its answer arrives, and the tick
// counts the timeout down.
//
//   uint8_t buf[4] = {};
//   co_node_id = 5;
//   if (co_sdo_read(0x1018, 1, buf, sizeof buf) == CO_OK) { /* vendor id in buf */ }
//   uint16_t hb = 1000;
//   co_sdo_write(0x1017, 0, &hb, 2);      // one expedited initiate, data byte 0 = 0x2B
//
// When the caller needs the byte count or the abort code, it fills a request (callers
// clear their buffer first):
//
//   SdoRequest r{};  r.mode = CO_SDO_READ; r.data = buf; r.size = sizeof buf;
//   r.index = 0x1008; r.subindex = 0;
//   co_sdo_request(&r);                   // r.result, r.abort_code, r.size = bytes read
//
// The client owns the SDO COB-IDs: co_sdo_request (and co_sdo_read, co_sdo_write) derive
// them from co_node_id; co_sdo_transfer uses them as they are, so a direct caller runs
// co_sdo_select_cobids first.
//
// Received answers reach the channel through co_sdo_route (or co_on_frame), called by the
// plug-in's frames handler. The channel is free again after every transfer; a transfer
// started while another one waits gets CO_ERR_BUSY at once.
#pragma once
#include <cstdint>
#include "can_msg.h"
#include "co_core.h"
#include "co_sdo_codec.h"

// SdoRequest.mode values.
constexpr uint8_t CO_SDO_WRITE = 0;  // in: any value 0..9 writes
constexpr uint8_t CO_SDO_EXPEDITED_DOWN = 1;
constexpr uint8_t CO_SDO_SEGMENTED_DOWN = 2;
constexpr uint8_t CO_SDO_READ = 10;  // in: any value >= 10 reads
constexpr uint8_t CO_SDO_EXPEDITED_UP = 11;
constexpr uint8_t CO_SDO_SEGMENTED_UP = 12;

// Abort codes the client sends.
constexpr uint32_t CO_ABORT_TIMEOUT = 0x05040000;
constexpr uint32_t CO_ABORT_COMMAND = 0x05040001;
constexpr uint32_t CO_ABORT_TOGGLE = 0x05030000;
constexpr uint32_t CO_ABORT_LENGTH = 0x06070010;
constexpr uint32_t CO_ABORT_TOO_LONG = 0x06070012;
// Abort codes of a server that a plug-in tells apart from the others.
constexpr uint32_t CO_ABORT_NO_OBJECT = 0x06020000;    // no such object
constexpr uint32_t CO_ABORT_NO_SUBINDEX = 0x06090011;  // no such sub-index

struct SdoRequest {
    uint8_t mode;   // in: < 10 write, >= 10 read; set to 1, 2, 11 or 12 on the way
    uint32_t size;  // in: bytes to write or buffer capacity; out after a read: bytes read
    uint8_t* data;  // caller's buffer (only read for writes)
    uint16_t index;
    uint8_t subindex;
    int16_t result;       // CO_OK or a CO_ERR_ code
    uint32_t abort_code;  // abort code received from the server, else 0
};

// One request/response step.
struct SdoExchange {
    uint8_t expected_cs;  // command specifier the answer must carry
    int16_t status;       // 1 pending, then CO_OK or a CO_ERR_ code
    uint32_t abort_code;
    SdoMsg msg;  // the request; replaced by the accepted answer
};

// The one SDO channel of the library.
struct CoSdoChannel {
    int16_t lock;       // -1 free
    int32_t countdown;  // ticks; co_sdo_idle_ticks() while free
    SdoExchange x;      // x.status 1 while pending
};

extern CoSdoChannel co_sdo_channel;
extern int16_t co_sdo_guard;     // held while a client function changes the channel
extern int16_t co_sdo_deferred;  // ticks that hit the held guard, replayed on leave

// SDO COB-IDs of the selected node; bit 31 set = not valid (so after co_init).
extern int32_t co_sdo_cobid_tx;  // request, client to server (0x600 + node)
extern int32_t co_sdo_cobid_rx;  // response, server to client (0x580 + node)
constexpr int32_t CO_COBID_INVALID = static_cast<int32_t>(0x80000000u);
constexpr int CO_COBID_REQUEST = 1;  // kinds of co_sdo_cobid_bad
constexpr int CO_COBID_RESPONSE = 2;

// Range test of an SDO COB-ID (low 11 bits): kind CO_COBID_REQUEST needs 0x601..0x67F,
// CO_COBID_RESPONSE 0x581..0x5FF; any other kind passes. True when outside its range.
bool co_sdo_cobid_bad(int kind, int32_t cobid);
// Derives both SDO COB-IDs from co_node_id; a node-id outside 1..127 changes neither.
void co_sdo_select_cobids();

// Tick counts of the channel in this build (31 / 21 at 20 ms, 61 / 41 at 10 ms).
int32_t co_sdo_idle_ticks();
int32_t co_sdo_answer_hold_ticks();
int32_t co_sdo_timeout_ticks();  // countdown of one step from co_sdo_timeout_ms
int32_t co_sdo_wait_budget();    // one-tick waits before CO_ERR_NO_RESPONSE

// SDO guard: every function that changes the channel holds it; ticks arriving meanwhile
// are counted and replayed by co_sdo_leave.
void co_sdo_enter();
void co_sdo_leave();
// Step 1 of the tick: the channel countdown (deferred while the guard is held).
void co_sdo_tick();
// Frees the channel (status 0, countdown idle, lock -1), empties the guard state and
// makes both COB-IDs not valid (part of co_init).
void co_sdo_reset();

// Claims the channel and sends x->msg; x->status 1 on success, else CO_ERR_BUSY or
// CO_ERR_SEND (channel released again).
void co_sdo_begin(SdoExchange* x);
// One full step: begin, then wait until the answer is collected, the countdown timed out,
// the channel was released (CO_ERR_CANCELLED) or the wait budget ran out
// (CO_ERR_NO_RESPONSE; the channel is then aborted and freed). Each wait lasts one tick,
// or ends as soon as the channel is no longer pending, so an answer is collected as it
// arrives; the timeout still counts ticks.
void co_sdo_exchange(SdoExchange* x);
// Sends an abort with the given multiplexer when both COB-IDs are valid; result ignored.
void co_sdo_send_abort(uint16_t index, uint8_t subindex, uint32_t code);
// Hands one received answer to the channel (ignored unless an answer is pending). Bytes
// beyond the frame's length, all 8 of an empty frame included, are decoded as 0.
void co_sdo_on_frame(const CanMsg* msg);
// SDO intake rule of the frames handler: when both COB-IDs are valid and msg->id equals
// the response COB-ID, passes the frame to co_sdo_on_frame and returns true.
bool co_sdo_route(const CanMsg* msg);

// Runs one transfer with the COB-IDs as they are; the outcome is in req->result,
// req->abort_code and req->size. Also returns req->result.
int16_t co_sdo_transfer(SdoRequest* req);

// Read (mode >= 10) or write of the selected node with a request whose mode, index,
// subindex, data and size the caller filled: refuses a node-id outside 1..127 with
// CO_ERR_NODE, else selects the COB-IDs and runs the transfer. The outcome stays in the
// request (result, abort_code, size: bytes read) and is also stored in co_sdo_result,
// co_sdo_abort_code and the error latch, as far as the build keeps them. Returns the result.
int16_t co_sdo_request(SdoRequest* req);

// Read / write of the selected node through co_sdo_request; returns the result.
int16_t co_sdo_read(uint16_t index, uint8_t subindex, void* buffer, uint32_t size);
int16_t co_sdo_write(uint16_t index, uint8_t subindex, const void* buffer, uint32_t size);
// As co_sdo_read; *size in is the capacity, out the request's size (bytes read).
int16_t co_sdo_read_len(uint16_t index, uint8_t subindex, void* buffer, uint32_t* size);
// identity[0..3] = device type (0x1000.0), vendor id (0x1018.1), product code (0x1018.2),
// revision (0x1018.3). Fails with the result of the first two reads; the last two stay 0
// when unreadable. On success co_sdo_result = 0.
int16_t co_read_identity(uint32_t identity[4]);
// Read with a request whose index and subindex the caller filled; the rest of the request
// is set here and holds the outcome afterwards.
int16_t co_sdo_read(SdoRequest* req, void* buffer, uint32_t size);
// Write of subindex 0 of index.
int16_t co_sdo_write(uint16_t index, const void* buffer, uint32_t size);
