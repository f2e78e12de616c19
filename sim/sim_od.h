// Object dictionary of a simulated CANopen device: typed entries with default, stored and
// current values, lookup, and the helper that adds the communication objects every device has.
//
// Usage:
//   std::vector<SimOdEntry> list;
//   sim_od_add_standard(list, SimIdentity{0x191, 0x1234, 1, 2, 3}, 4);
//   sim_od_add(list, sim_od_u16(0x2001, 0, SIM_RW, 1000, true));
//   SimOd od;
//   std::string err;
//   if (sim_od_build(list, od, err) != 0) { /* err names the bad entry */ }
//   const SimOdEntry *e = sim_od_find(od, 0x2001, 0);
//
// sim_od_build is also the entry point for dictionaries read from an EDS or DCF: convert each
// object of the file into a SimOdEntry and pass the list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// CANopen data type codes (the values of object 0x0001..0x001B).
enum SimType : uint16_t {
    SIM_BOOLEAN = 0x01,
    SIM_INTEGER8 = 0x02,
    SIM_INTEGER16 = 0x03,
    SIM_INTEGER32 = 0x04,
    SIM_UNSIGNED8 = 0x05,
    SIM_UNSIGNED16 = 0x06,
    SIM_UNSIGNED32 = 0x07,
    SIM_REAL32 = 0x08,
    SIM_VISIBLE_STRING = 0x09,
    SIM_OCTET_STRING = 0x0A,
    SIM_UNICODE_STRING = 0x0B,
    SIM_TIME_OF_DAY = 0x0C,
    SIM_TIME_DIFFERENCE = 0x0D,
    SIM_DOMAIN = 0x0F,
    SIM_INTEGER24 = 0x10,
    SIM_REAL64 = 0x11,
    SIM_INTEGER40 = 0x12,
    SIM_INTEGER48 = 0x13,
    SIM_INTEGER56 = 0x14,
    SIM_INTEGER64 = 0x15,
    SIM_UNSIGNED24 = 0x16,
    SIM_UNSIGNED40 = 0x18,
    SIM_UNSIGNED48 = 0x19,
    SIM_UNSIGNED56 = 0x1A,
    SIM_UNSIGNED64 = 0x1B,
};

enum SimAccess : uint8_t { SIM_RO, SIM_WO, SIM_RW, SIM_CONST };

// Byte size of a fixed-size type; 0 for strings and domains (size given by max_size) and
// for unknown codes.
uint32_t sim_type_size(uint16_t type);
// True for VISIBLE_STRING, OCTET_STRING, UNICODE_STRING and DOMAIN.
bool sim_type_is_variable(uint16_t type);

struct SimOdEntry {
    uint16_t index = 0;
    uint8_t subindex = 0;
    uint16_t type = SIM_UNSIGNED8;
    uint8_t access = SIM_RO;
    bool storable = false;        // kept by 0x1010 "save", survives a reset node after it
    uint32_t max_size = 0;        // strings and domains: largest value accepted by a write
    std::vector<uint8_t> def;     // default value, little-endian
    std::vector<uint8_t> stored;  // value loaded at reset (default until a save)
    std::vector<uint8_t> cur;     // current value
    std::string name;
};

// Entries sorted by index and subindex.
struct SimOd {
    std::vector<SimOdEntry> entries;
};

// Builders for the common kinds of entry. The value is the default; stored and current
// start equal to it. Integers are stored little-endian in the type's size.
SimOdEntry sim_od_uint(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, uint64_t value,
                       bool storable = false);
SimOdEntry sim_od_int(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, int64_t value, bool storable = false);
SimOdEntry sim_od_u8(uint16_t index, uint8_t sub, uint8_t access, uint8_t value, bool storable = false);
SimOdEntry sim_od_u16(uint16_t index, uint8_t sub, uint8_t access, uint16_t value, bool storable = false);
SimOdEntry sim_od_u32(uint16_t index, uint8_t sub, uint8_t access, uint32_t value, bool storable = false);
SimOdEntry sim_od_real32(uint16_t index, uint8_t sub, uint8_t access, float value, bool storable = false);
// VISIBLE_STRING, OCTET_STRING or DOMAIN holding bytes; max_size is the largest write accepted.
SimOdEntry sim_od_bytes(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, const std::vector<uint8_t>& value,
                        uint32_t max_size, bool storable = false);
SimOdEntry sim_od_string(uint16_t index, uint8_t sub, uint8_t access, const std::string& value, uint32_t max_size,
                         bool storable = false);

inline SimOdEntry sim_named(SimOdEntry e, const char* name) {
    e.name = name;
    return e;
}

// Appends an entry to a list (replaces an entry with the same index and subindex).
void sim_od_add(std::vector<SimOdEntry>& list, const SimOdEntry& e);

struct SimIdentity {
    uint32_t device_type;
    uint32_t vendor_id;
    uint32_t product_code;
    uint32_t revision;
    uint32_t serial;
};

// Adds 0x1000 device type, 0x1001 error register, 0x1017 heartbeat time (storable, 0 ms),
// 0x1018 identity (subs 0..4) and 0x1010 / 0x1011 store and restore with subs 1..store_subs
// (1 all, 2 communication 0x1000..0x1FFF, 3 application 0x6000..0x9FFF, 4 manufacturer
// 0x2000..0x5FFF; store_subs is clamped to 1..4).
void sim_od_add_standard(std::vector<SimOdEntry>& list, const SimIdentity& id, uint8_t store_subs = 4);

// Checks and sorts a list of entries into a dictionary. Returns 0, or -1 with a text in err
// (duplicate entry, unknown type, a default value of the wrong size, a string longer than
// its max_size); od is left unchanged on failure. Entries with an empty stored/cur value
// take the default.
int sim_od_build(const std::vector<SimOdEntry>& list, SimOd& od, std::string& err);

SimOdEntry* sim_od_find(SimOd& od, uint16_t index, uint8_t sub);
const SimOdEntry* sim_od_find(const SimOd& od, uint16_t index, uint8_t sub);
bool sim_od_has_index(const SimOd& od, uint16_t index);

// Value helpers: read the current value as an unsigned little-endian number (up to 8 bytes;
// missing bytes count as 0), and set it from one (truncated to the entry's current size, or
// the type size for fixed types).
uint64_t sim_od_get_uint(const SimOd& od, uint16_t index, uint8_t sub);
int sim_od_set_uint(SimOd& od, uint16_t index, uint8_t sub, uint64_t value);
