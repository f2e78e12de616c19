// The node overview of the bus monitor: every node heard on the bus (a frame it sends: boot-up
// or heartbeat, emergency, transmit PDO, SDO answer), its last NMT state from boot-up or
// heartbeat, its last emergency, and when it was last heard.
//
//   NodeTable nodes;
//   nodes_add(nodes, frame, TRACE_RX, now_us);
//   for (const NodeRow& r : nodes_rows(nodes, now_us)) show(r.node, r.state, r.emcy, r.heard);
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "trace_row.h"

struct NodeSeen {
    bool heard = false;
    int64_t last_us = 0;
    int state = -1;  // from boot-up or heartbeat; -1: none heard yet
    bool has_emcy = false;
    CanMsg emcy{};  // the last emergency frame
};

struct NodeTable {
    NodeSeen nodes[128];  // by node-ID; 0 unused
};

// Notes a frame seen at now_us (host clock, microseconds). Frames the host sent and frames
// addressed to a node (NMT, RPDO, SDO requests) do not count as heard from it.
void nodes_add(NodeTable& t, const CanMsg& frame, TraceDir dir, int64_t now_us);
void nodes_clear(NodeTable& t);

struct NodeRow {
    unsigned node;
    std::string state;  // "Operational", "Bootup", "Unknown state 0x10"; "" when none heard
    std::string emcy;   // as the trace decodes it: "0x8130 Life guard error ..., error register 0x11"
    std::string heard;  // time since last heard: "0.4 s ago", "12 s ago", "3 min 05 s ago"
};
// One row per node heard, by node-ID.
std::vector<NodeRow> nodes_rows(const NodeTable& t, int64_t now_us);
// "0.4 s ago", "12 s ago", "3 min 05 s ago", "2 h 03 min ago"
std::string heard_text(int64_t ago_us);
