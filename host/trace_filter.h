// The bus trace's filter: services, a node-ID, CAN-ID rules and a free text, all of which a
// frame must pass. CAN-ID rules are written as in candump and as ranges, separated by commas
// or blanks, in hexadecimal (an optional 0x):
//   123           one identifier
//   580-5FF       a range, both ends included
//   123:7FF       id:mask, passes when frame_id & mask == id & mask
//   100~700       id~mask, passes when frame_id & mask != id & mask
//   j             all rules must pass (without it: any one)
// As in candump, the frame's identifier carries flag bits for the comparison: bit 31 for a
// 29-bit identifier, bit 30 for a remote frame; an id of eight digits sets bit 31 of the
// rule's id. So 80000000:80000000 keeps the 29-bit frames and 0:40000000 all but remote
// frames; a mask without those bits lets both kinds through.
//
//   TraceFilter f;
//   std::string why;
//   if (!trace_filter_parse_ids("580-5FF, 605", &f.ids, &f.join, &why)) show(why);
//   f.services = trace_service_bit(CO_SVC_EMCY);
//   trace_filter_set_text(f, "abort");
//   if (trace_filter_passes(f, frame)) ...
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "trace_row.h"

struct TraceIdRule {
    enum Kind : uint8_t { RANGE, MASK, INVERSE } kind;
    uint32_t id;     // RANGE: first id; MASK, INVERSE: id with candump's flag bits
    uint32_t value;  // RANGE: last id; MASK, INVERSE: the mask
};

struct TraceFilter {
    uint32_t services = 0;         // bits of CoService (trace_service_bit); 0: any
    uint8_t node = 0;              // 1..127; 0: any
    std::vector<TraceIdRule> ids;  // none: any identifier
    bool join = false;             // every rule must pass instead of one
    std::string text;              // lower case; "": any
};

constexpr uint32_t trace_service_bit(CoService s) { return 1u << s; }
static_assert(CO_SVC_COUNT <= 32, "one bit per service");

// Parses CAN-ID rules. Returns false with *why ("bad CAN-ID rule \"12G\": ...") and leaves
// rules and join as they were.
bool trace_filter_parse_ids(const std::string& text, std::vector<TraceIdRule>* rules, bool* join, std::string* why);
// A node-ID field: "" (any), 1..127 decimal or 0x hexadecimal. False with *why otherwise.
bool trace_filter_parse_node(const std::string& text, uint8_t* node, std::string* why);
// Sets the free text, matched without regard to letter case in the CAN-ID, the data bytes,
// the service and the meaning of a row.
void trace_filter_set_text(TraceFilter& f, const std::string& text);

// True when the filter lets everything through.
bool trace_filter_empty(const TraceFilter& f);
bool trace_filter_passes(const TraceFilter& f, const TraceFrame& frame);
