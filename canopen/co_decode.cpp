// CANopen decoding of single frames for the bus monitor: the service by COB-ID, then one
// small describer per service.
#include "co_decode.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "co_abort.h"
#include "co_emcy.h"
#include "co_nmt_proto.h"
#include "co_sdo_codec.h"
#include "le_bytes.h"

namespace {

// Indexed directly by a CoService value, so the order of the entries must follow that enum.
// co_service_name returns the empty first entry or "" for anything past CO_SVC_COUNT.
constexpr const char* SERVICE_NAMES[CO_SVC_COUNT] = {
    "",        "NMT",           "SYNC",        "EMCY",         "TIME",  "TPDO1",       "TPDO2",        "TPDO3",
    "TPDO4",   "RPDO1",         "RPDO2",       "RPDO3",        "RPDO4", "SDO request", "SDO response", "Heartbeat",
    "Boot-up", "Node guarding", "LSS request", "LSS response",
};

// Identifiers of the services without a node.
constexpr uint32_t NMT_ID = 0x000;
constexpr uint32_t SYNC_ID = 0x080;
constexpr uint32_t TIME_ID = 0x100;
// The slave sends on 0x7E4 and the master on 0x7E5, so service_of maps 0x7E4 to LSS response and
// 0x7E5 to LSS request.
constexpr uint32_t LSS_SLAVE_ID = 0x7E4;
constexpr uint32_t LSS_MASTER_ID = 0x7E5;

// The services of one node: base COB-ID + node-ID 1..127.
struct NodeService {
    uint32_t base;
    CoService service;
};
// Each base serves node-IDs 1..127 as base+1..base+0x7F, so the ranges never overlap. For example,
// 0x5A3 falls under 0x580 with node 0x23 (35), an SDO response. Boot-up shares the 0x700 range and
// is told apart later, in describe_error_control.
constexpr NodeService NODE_SERVICES[] = {
    {0x080, CO_SVC_EMCY},  {0x180, CO_SVC_TPDO1},        {0x200, CO_SVC_RPDO1},       {0x280, CO_SVC_TPDO2},
    {0x300, CO_SVC_RPDO2}, {0x380, CO_SVC_TPDO3},        {0x400, CO_SVC_RPDO3},       {0x480, CO_SVC_TPDO4},
    {0x500, CO_SVC_RPDO4}, {0x580, CO_SVC_SDO_RESPONSE}, {0x600, CO_SVC_SDO_REQUEST}, {0x700, CO_SVC_HEARTBEAT},
};
// 0x7F. It bounds the node ranges above and decides whether an NMT target byte is reported as
// info->node.
constexpr uint32_t MAX_NODE = 127;

struct Nmt {
    uint8_t cs;
    const char* name;
};
// Matched against byte 0 of an NMT frame. A command byte not listed is printed in hex as unknown.
constexpr Nmt NMT_COMMAND_TEXTS[] = {
    {CO_NMT_START, "Start remote node"},
    {CO_NMT_STOP, "Stop remote node"},
    {CO_NMT_PREOPERATIONAL, "Enter pre-operational"},
    {CO_NMT_RESET_NODE, "Reset node"},
    {CO_NMT_RESET_COMM, "Reset communication"},
};

// SDO commands by direction and specifier: the name and which fields follow it.
enum SdoLayout : uint8_t {
    SDO_NAME,      // nothing more (block transfers, unknown specifiers)
    SDO_MUX,       // index:sub-index
    SDO_INITIATE,  // index:sub-index, expedited or segmented, size
    SDO_SEGMENT,   // toggle, data bytes, last
    SDO_TOGGLE,    // toggle
    SDO_ABORT,     // index:sub-index, abort code and text
};
struct SdoCommand {
    const char* name;
    SdoLayout layout;
};
// Indexed by the 3-bit command specifier (cs & 7) of a client request; SDO_RESPONSES is indexed
// the same way for server responses. The static_assert below pins three of these positions to the
// codec's constants.
constexpr SdoCommand SDO_REQUESTS[8] = {
    {"Download segment", SDO_SEGMENT},
    {"Initiate download", SDO_INITIATE},
    {"Initiate upload", SDO_MUX},
    {"Upload segment", SDO_TOGGLE},
    {"Abort", SDO_ABORT},
    {"Block upload", SDO_NAME},
    {"Block download", SDO_NAME},
    {"Unknown command specifier 7", SDO_NAME},
};
constexpr SdoCommand SDO_RESPONSES[8] = {
    {"Upload segment response", SDO_SEGMENT},
    {"Download segment response", SDO_TOGGLE},
    {"Initiate upload response", SDO_INITIATE},
    {"Initiate download response", SDO_MUX},
    {"Abort", SDO_ABORT},
    {"Block download response", SDO_NAME},
    {"Block upload response", SDO_NAME},
    {"Unknown command specifier 7", SDO_NAME},
};
static_assert(CO_SDO_CCS_DN_INI == 1 && CO_SDO_SCS_UP_INI == 2 && CO_SDO_CS_ABORT == 4,
              "the command tables are indexed by specifier");

// LSS command specifiers (CiA 305) with what the master asks and what a slave answers.
struct LssCommand {
    uint8_t cs;
    const char* request;
    const char* response;
};
// A nullptr in one column means that direction has no such command, so describe_lss reports the
// byte as unknown. For example, 0x44 counts only as a response.
constexpr LssCommand LSS_COMMANDS[] = {
    {0x04, "Switch state global", nullptr},
    {0x11, "Configure node-ID", "Configure node-ID response"},
    {0x13, "Configure bit timing", "Configure bit timing response"},
    {0x15, "Activate bit timing", nullptr},
    {0x17, "Store configuration", "Store configuration response"},
    {0x40, "Switch state selective, vendor-ID", nullptr},
    {0x41, "Switch state selective, product code", nullptr},
    {0x42, "Switch state selective, revision number", nullptr},
    {0x43, "Switch state selective, serial number", nullptr},
    {0x44, nullptr, "Switch state selective response"},
    {0x46, "Identify remote slave, vendor-ID", nullptr},
    {0x47, "Identify remote slave, product code", nullptr},
    {0x48, "Identify remote slave, revision number low", nullptr},
    {0x49, "Identify remote slave, revision number high", nullptr},
    {0x4A, "Identify remote slave, serial number low", nullptr},
    {0x4B, "Identify remote slave, serial number high", nullptr},
    {0x4C, "Identify non-configured remote slave", nullptr},
    {0x4F, nullptr, "Identify slave response"},
    {0x50, nullptr, "Identify non-configured slave response"},
    {0x51, "Fastscan", nullptr},
    {0x5A, "Inquire vendor-ID", "Inquire vendor-ID response"},
    {0x5B, "Inquire product code", "Inquire product code response"},
    {0x5C, "Inquire revision number", "Inquire revision number response"},
    {0x5D, "Inquire serial number", "Inquire serial number response"},
    {0x5E, "Inquire node-ID", "Inquire node-ID response"},
};
constexpr uint8_t LSS_SWITCH_GLOBAL = 0x04;
constexpr uint8_t LSS_CONFIGURE_NODE = 0x11;
constexpr uint8_t LSS_INQUIRE_NODE = 0x5E;

// The meaning line being written; text past its end is cut.
struct Line {
    char* out;
    size_t used = 0;

    __attribute__((format(printf, 2, 3))) void add(const char* fmt, ...) {
        // Once the buffer holds only room for the terminator, every later add does nothing.
        if (used + 1 >= CO_MEANING_SIZE) return;
        va_list ap;
        va_start(ap, fmt);
        // vsnprintf returns the length it would have written, which may exceed the space left. The
        // clamp below keeps used at most CO_MEANING_SIZE - 1, so a cut line stays terminated and
        // ends further output. A negative return leaves used unchanged.
        const int n = std::vsnprintf(out + used, CO_MEANING_SIZE - used, fmt, ap);
        va_end(ap);
        if (n > 0) used = std::min(used + static_cast<size_t>(n), CO_MEANING_SIZE - 1);
    }
    // ", short frame (3 bytes)", or without the comma at the start of the line.
    void short_frame(unsigned len) { add("%sshort frame (%u byte%s)", used ? ", " : "", len, len == 1 ? "" : "s"); }
};

void describe_nmt(const uint8_t* d, unsigned len, CoFrameInfo* info, Line& line) {
    if (len < 2) return line.short_frame(len);
    // A target above 127 does not name a node, so info->node stays 0; target 0 (all nodes) also
    // gives 0.
    info->node = d[1] <= MAX_NODE ? d[1] : 0;
    const char* name = nullptr;
    for (const Nmt& c : NMT_COMMAND_TEXTS)
        if (c.cs == d[0]) name = c.name;
    if (name)
        line.add("%s", name);
    else
        line.add("Unknown command 0x%02X", d[0]);
    // Target 0 addresses every node. The raw byte is printed even when it lies above 127.
    if (d[1] == 0)
        line.add(", all nodes");
    else
        line.add(", node %u", d[1]);
}

// A SYNC with no data gives an empty meaning, one byte is the counter, and anything longer is
// flagged.
void describe_sync(const uint8_t* d, unsigned len, Line& line) {
    if (len == 1) line.add("counter %u", d[0]);
    if (len > 1) line.add("unexpected length %u", len);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_date(int64_t days, int* y, unsigned* m, unsigned* d) {
    // Shifts the epoch to 0000-03-01 (719468 days before 1970-01-01) so that each year ends with
    // the leap day. It then splits the days into 400-year eras of 146097 days. Trace for days 0:
    // doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1, year 369+1600+1 = 1970.
    days += 719468;
    // Floor division, so negative day counts land in the era before; the callers here never pass a
    // negative count.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// TIME_OF_DAY: milliseconds after midnight (28 bits), then days since 1984-01-01.
void describe_time(const uint8_t* d, unsigned len, Line& line) {
    if (len < 6) return line.short_frame(len);
    // 14 years of 365 days plus the leap days of 1972, 1976 and 1980: 5110 + 3.
    constexpr int64_t DAYS_1970_TO_1984 = 5113;
    // Only the low 28 bits carry milliseconds; the top four bits of the 32-bit word are masked
    // off. The hours printed below are not reduced modulo 24.
    const uint32_t ms = le_u32(d) & 0x0FFFFFFF;
    int y = 0;
    unsigned m = 0, day = 0;
    civil_date(DAYS_1970_TO_1984 + le_u16(d + 4), &y, &m, &day);
    line.add("%04d-%02u-%02u %02u:%02u:%02u.%03u", y, m, day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

void describe_emcy(const uint8_t* d, unsigned len, Line& line) {
    if (len < 2) return line.short_frame(len);
    // The EMCY error code is the first two bytes, little-endian. With no known text, the code is
    // printed alone.
    const uint16_t code = le_u16(d);
    const char* text = co_emcy_text(code);
    line.add("0x%04X%s%s", code, text ? " " : "", text ? text : "");
    if (len >= 3) line.add(", error register 0x%02X", d[2]);
}

void describe_error_control(const uint8_t* d, unsigned len, CoFrameInfo* info, Line& line) {
    if (len < 1) return line.short_frame(len);
    // Bit 7 is the node-guarding toggle; the low seven bits are the NMT state.
    const uint8_t state = d[0] & 0x7F;
    const bool toggle = d[0] & 0x80;
    // A boot-up state with the toggle clear is a boot-up message. It is reclassified as such and
    // given no meaning text.
    if (state == CO_STATE_BOOTUP && !toggle) {
        info->service = CO_SVC_BOOTUP;
        return;
    }
    if (const char* name = co_state_name(state))
        line.add("%s", name);
    else
        line.add("Unknown state 0x%02X", state);
    if (toggle) line.add(", toggle 1");
}

void describe_sdo(const uint8_t* d, unsigned len, bool request, Line& line) {
    if (len < 1) return line.short_frame(len);
    // The frame is already zero-padded to 8 bytes, so decoding a 1-byte frame reads zeros rather
    // than past the data.
    SdoMsg m;
    if (request)
        co_sdo_decode_request(d, &m);
    else
        co_sdo_decode(d, &m);
    const SdoCommand& c = (request ? SDO_REQUESTS : SDO_RESPONSES)[m.cs & 7];
    line.add("%s", c.name);
    switch (c.layout) {
    case SDO_NAME:
        return;
    case SDO_SEGMENT:
        // m.n counts the unused bytes of the 7 a segment can carry; for example, n 3 gives 4
        // bytes. c_or_s marks the last segment here.
        line.add(", toggle %u, %u byte%s%s", m.t, 7u - m.n, 7 - m.n == 1 ? "" : "s", m.c_or_s ? ", last" : "");
        return;
    case SDO_TOGGLE:
        line.add(", toggle %u", m.t);
        return;
    default:
        break;
    }
    // The remaining layouts need the index in bytes 1..2 and the sub-index in byte 3.
    if (len < 4) return line.short_frame(len);
    line.add(" %04X:%02X", m.index, m.subindex);
    if (c.layout == SDO_MUX) return;
    if (c.layout == SDO_ABORT) {
        if (len < 8) return line.short_frame(len);
        // The abort code is bytes 4..7, so the frame must be a full 8 bytes.
        const uint32_t code = le_u32(m.data);
        const char* text = co_abort_text(code);
        line.add(", 0x%08X%s%s", code, text ? " " : "", text ? text : "");
        return;
    }
    line.add(m.e ? ", expedited" : ", segmented");
    // For an initiate command, c_or_s is the size-indicated bit. Without it, neither the expedited
    // length nor bytes 4..7 carry a size.
    if (!m.c_or_s) return line.add(", size not indicated");
    // Expedited data uses 4 - n of bytes 4..7; for example, n 1 gives 3 bytes.
    if (m.e) return line.add(", %u byte%s", 4u - m.n, 4 - m.n == 1 ? "" : "s");
    if (len < 8) return line.short_frame(len);
    // A segmented initiate with a size carries the total length in bytes 4..7.
    const uint32_t size = le_u32(m.data);
    line.add(", %u byte%s", size, size == 1 ? "" : "s");
}

void describe_lss(const uint8_t* d, unsigned len, bool request, Line& line) {
    if (len < 1) return line.short_frame(len);
    const char* name = nullptr;
    for (const LssCommand& c : LSS_COMMANDS)
        if (c.cs == d[0]) name = request ? c.request : c.response;
    if (!name) return line.add("Unknown command 0x%02X", d[0]);
    line.add("%s", name);
    if (len < 2) return;
    // For switch state global, a non-zero second byte selects configuration mode and zero selects
    // waiting.
    if (request && d[0] == LSS_SWITCH_GLOBAL) line.add(d[1] ? ", configuration" : ", waiting");
    if (request && d[0] == LSS_CONFIGURE_NODE) line.add(", node-ID %u", d[1]);
    // The configure node-ID response carries an error code in byte 1, where 0 means success.
    if (!request && d[0] == LSS_CONFIGURE_NODE) line.add(", error code %u", d[1]);
    if (!request && d[0] == LSS_INQUIRE_NODE) line.add(", node-ID %u", d[1]);
}

// The service and node of an 11-bit identifier.
CoService service_of(uint32_t id, uint8_t* node) {
    *node = 0;
    // The fixed identifiers are tested first, so 0x080 is SYNC rather than the EMCY of a node 0.
    switch (id) {
    case NMT_ID:
        return CO_SVC_NMT;
    case SYNC_ID:
        return CO_SVC_SYNC;
    case TIME_ID:
        return CO_SVC_TIME;
    case LSS_SLAVE_ID:
        return CO_SVC_LSS_RESPONSE;
    case LSS_MASTER_ID:
        return CO_SVC_LSS_REQUEST;
    default:
        break;
    }
    for (const NodeService& s : NODE_SERVICES) {
        // The strict > excludes node 0, so the bare base identifier matches no node service.
        if (id > s.base && id <= s.base + MAX_NODE) {
            *node = static_cast<uint8_t>(id - s.base);
            return s.service;
        }
    }
    return CO_SVC_NONE;
}

}  // namespace

// Any value at or above CO_SVC_COUNT gives "" instead of reading past the table.
const char* co_service_name(CoService service) { return service < CO_SVC_COUNT ? SERVICE_NAMES[service] : ""; }

void co_decode(const CanMsg& msg, CoFrameInfo* info) {
    info->service = CO_SVC_NONE;
    info->node = 0;
    info->meaning[0] = '\0';
    // An extended frame returns with CO_SVC_NONE, node 0 and an empty meaning.
    if (msg.flags & CAN_FLAG_EXTENDED) return;  // the pre-defined connection set is 11-bit
    info->service = service_of(msg.id & 0x7FF, &info->node);
    if (info->service == CO_SVC_NONE) return;
    Line line{info->meaning};
    if (msg.flags & CAN_FLAG_REMOTE) {
        // A remote frame in the heartbeat range is a node-guarding request. Every remote frame
        // gets only "remote request", since it has no data.
        if (info->service == CO_SVC_HEARTBEAT) info->service = CO_SVC_NODE_GUARDING;
        line.add("remote request");
        return;
    }
    // Bytes past the frame's length are never read: a short frame is decoded from zeros.
    const unsigned len = msg.len > 8 ? 8 : msg.len;
    uint8_t d[8] = {};
    std::memcpy(d, msg.data, len);
    switch (info->service) {
    case CO_SVC_NMT:
        return describe_nmt(d, len, info, line);
    case CO_SVC_SYNC:
        return describe_sync(d, len, line);
    case CO_SVC_TIME:
        return describe_time(d, len, line);
    case CO_SVC_EMCY:
        return describe_emcy(d, len, line);
    case CO_SVC_HEARTBEAT:
        return describe_error_control(d, len, info, line);
    case CO_SVC_SDO_REQUEST:
        return describe_sdo(d, len, true, line);
    case CO_SVC_SDO_RESPONSE:
        return describe_sdo(d, len, false, line);
    case CO_SVC_LSS_REQUEST:
        return describe_lss(d, len, true, line);
    case CO_SVC_LSS_RESPONSE:
        return describe_lss(d, len, false, line);
    default:
        // PDOs and any other service without a describer keep an empty meaning.
        return;  // process data: the bytes say it all
    }
}
