// What a CAN frame means in CANopen, for a bus monitor: its service in the pre-defined
// connection set of CiA 301 (and LSS), the node it concerns, and one line of meaning: the
// NMT command and its target, the heartbeat state, the emergency code with its text, the
// SDO command with index:sub-index, size and abort text, the LSS command. Texts come from
// the library's tables (co_nmt_proto.h, co_emcy.h, co_abort.h). No build differences, no
// state: any program may call it for any frame.
//
//   CoFrameInfo info;
//   co_decode(frame, &info);
//   printf("%s node %u: %s\n", co_service_name(info.service), info.node, info.meaning);
//   // "SDO response node 5: Initiate upload response 1018:01, expedited, 4 bytes"
#pragma once
#include <cstddef>
#include <cstdint>
#include "can_msg.h"

enum CoService : uint8_t {
    CO_SVC_NONE,  // no CANopen service: a 29-bit identifier, or an identifier the set leaves free
    CO_SVC_NMT,
    CO_SVC_SYNC,
    CO_SVC_EMCY,
    CO_SVC_TIME,
    CO_SVC_TPDO1,
    CO_SVC_TPDO2,
    CO_SVC_TPDO3,
    CO_SVC_TPDO4,
    CO_SVC_RPDO1,
    CO_SVC_RPDO2,
    CO_SVC_RPDO3,
    CO_SVC_RPDO4,
    CO_SVC_SDO_REQUEST,   // client to server, 0x600 + node-ID
    CO_SVC_SDO_RESPONSE,  // server to client, 0x580 + node-ID
    CO_SVC_HEARTBEAT,
    CO_SVC_BOOTUP,
    CO_SVC_NODE_GUARDING,  // a remote frame on 0x700 + node-ID
    CO_SVC_LSS_REQUEST,    // master to slaves, 0x7E5
    CO_SVC_LSS_RESPONSE,   // slave to master, 0x7E4
    CO_SVC_COUNT,
};

constexpr size_t CO_MEANING_SIZE = 128;

struct CoFrameInfo {
    CoService service;
    uint8_t node;                   // 1..127; 0: none (NMT to all nodes, SYNC, LSS, ...)
    char meaning[CO_MEANING_SIZE];  // "" where there is nothing more to say
};

// Decodes one frame. Only the frame's first `len` data bytes (at most 8) are read; a frame
// shorter than its command needs says so ("short frame (3 bytes)"), a remote frame is a
// "remote request".
void co_decode(const CanMsg& msg, CoFrameInfo* out);

// "NMT", "SYNC", "EMCY", "TIME", "TPDO1".."RPDO4", "SDO request", "SDO response",
// "Heartbeat", "Boot-up", "Node guarding", "LSS request", "LSS response"; "" for none.
const char* co_service_name(CoService service);
