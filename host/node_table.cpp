// The node overview's table and its row texts.
#include "node_table.h"
#include <cstdio>
#include "co_nmt_proto.h"

namespace {

// The services by which a node speaks for itself.
constexpr CoService FROM_NODE[] = {CO_SVC_EMCY,  CO_SVC_TPDO1,        CO_SVC_TPDO2,     CO_SVC_TPDO3,
                                   CO_SVC_TPDO4, CO_SVC_SDO_RESPONSE, CO_SVC_HEARTBEAT, CO_SVC_BOOTUP};

// Scans the eight services in FROM_NODE in turn; true only for services a node sends of itself, so
// frames addressed to a node never mark it as heard.
bool from_node(CoService s) {
    for (CoService f : FROM_NODE)
        if (f == s) return true;
    return false;
}

}  // namespace

void nodes_add(NodeTable& t, const CanMsg& frame, TraceDir dir, int64_t now_us) {
    // Only received data frames count: a frame the host sent is its own, and a remote frame asks a
    // node for data rather than coming from it.
    if (dir != TRACE_RX || (frame.flags & CAN_FLAG_REMOTE)) return;
    CoFrameInfo info;
    co_decode(frame, &info);
    // Node 0 has no slot of its own (index 0 of the table stays unused).
    if (info.node == 0 || !from_node(info.service)) return;
    NodeSeen& n = t.nodes[info.node];
    n.heard = true;
    n.last_us = now_us;
    // The state is the first data byte with the top bit masked off, so a byte 0x85 gives state
    // 0x05.
    if ((info.service == CO_SVC_HEARTBEAT || info.service == CO_SVC_BOOTUP) && frame.len >= 1)
        n.state = frame.data[0] & 0x7F;
    // An emergency needs at least its two-byte error code; the whole frame is kept so nodes_rows
    // can decode it when the rows are made.
    if (info.service == CO_SVC_EMCY && frame.len >= 2) {
        n.has_emcy = true;
        n.emcy = frame;
    }
}

// Assigning a fresh table puts every slot back to its defaults: not heard, state -1, no emergency.
void nodes_clear(NodeTable& t) { t = NodeTable{}; }

std::string heard_text(int64_t ago_us) {
    // A last_us later than now_us would give a negative age; it is shown as "0.0 s ago".
    if (ago_us < 0) ago_us = 0;
    const int64_t s = ago_us / 1000000;
    char t[48];
    // Below ten seconds the tenths are truncated, not rounded: 4 370 000 us gives 43, shown as
    // "4.3 s ago". At an hour or more, 7 380 s gives "2 h 03 min ago".
    if (s < 10)
        std::snprintf(t, sizeof t, "%.1f s ago", static_cast<double>(ago_us / 100000) / 10.0);
    else if (s < 60)
        std::snprintf(t, sizeof t, "%d s ago", static_cast<int>(s));
    else if (s < 3600)
        std::snprintf(t, sizeof t, "%d min %02d s ago", static_cast<int>(s / 60), static_cast<int>(s % 60));
    else
        std::snprintf(t, sizeof t, "%lld h %02d min ago", static_cast<long long>(s / 3600),
                      static_cast<int>(s / 60 % 60));
    return t;
}

std::vector<NodeRow> nodes_rows(const NodeTable& t, int64_t now_us) {
    std::vector<NodeRow> rows;
    // Walking IDs 1 to 127 in order yields rows already sorted by node-ID.
    for (unsigned id = 1; id < 128; ++id) {
        const NodeSeen& n = t.nodes[id];
        if (!n.heard) continue;
        NodeRow r{id, "", "", heard_text(now_us - n.last_us)};
        // With state -1 the text stays "". When co_state_name returns null, the hex form is used
        // instead, as in "Unknown state 0x10".
        if (n.state >= 0) {
            const char* name = co_state_name(static_cast<uint8_t>(n.state));
            char other[32];
            std::snprintf(other, sizeof other, "Unknown state 0x%02X", static_cast<unsigned>(n.state));
            r.state = name ? name : other;
        }
        if (n.has_emcy) {
            CoFrameInfo info;
            // The stored emergency frame is decoded afresh each time the rows are made.
            co_decode(n.emcy, &info);
            r.emcy = info.meaning;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}
