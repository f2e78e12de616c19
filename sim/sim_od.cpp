// Object dictionary of a simulated device: type sizes, entry builders, checks and lookup.
#include "sim_od.h"

#include "le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct TypeInfo {
    uint16_t code;
    uint32_t size;  // 0 = variable size
};

constexpr TypeInfo TYPE_TABLE[] = {
    {SIM_BOOLEAN, 1},         {SIM_INTEGER8, 1},     {SIM_INTEGER16, 2},      {SIM_INTEGER32, 4},
    {SIM_UNSIGNED8, 1},       {SIM_UNSIGNED16, 2},   {SIM_UNSIGNED32, 4},     {SIM_REAL32, 4},
    {SIM_VISIBLE_STRING, 0},  {SIM_OCTET_STRING, 0}, {SIM_UNICODE_STRING, 0}, {SIM_TIME_OF_DAY, 6},
    {SIM_TIME_DIFFERENCE, 6}, {SIM_DOMAIN, 0},       {SIM_INTEGER24, 3},      {SIM_REAL64, 8},
    {SIM_INTEGER40, 5},       {SIM_INTEGER48, 6},    {SIM_INTEGER56, 7},      {SIM_INTEGER64, 8},
    {SIM_UNSIGNED24, 3},      {SIM_UNSIGNED40, 5},   {SIM_UNSIGNED48, 6},     {SIM_UNSIGNED56, 7},
    {SIM_UNSIGNED64, 8},
};

const TypeInfo* type_info(uint16_t type) {
    for (const TypeInfo& t : TYPE_TABLE)
        if (t.code == type) return &t;
    return nullptr;
}

// Returns an n-byte buffer filled by le_put_uint from v. The entry builders below pass the type's
// size as n, so each value gets exactly the width its type needs.
std::vector<uint8_t> le_bytes(uint64_t v, uint32_t n) {
    std::vector<uint8_t> b(n);
    le_put_uint(b.data(), v, n);
    return b;
}

// The one value is copied into the default, the stored and the current value, so a fresh entry
// starts with all three equal. max_size only matters for variable-size types.
SimOdEntry make(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, std::vector<uint8_t> value,
                uint32_t max_size, bool storable) {
    SimOdEntry e;
    e.index = index;
    e.subindex = sub;
    e.type = type;
    e.access = access;
    e.storable = storable;
    e.max_size = max_size;
    e.def = value;
    e.stored = value;
    e.cur = std::move(value);
    return e;
}

// Orders entries by index, then sub-index. Both the sort in sim_od_build and the lookups use it,
// so the binary searches see the order they expect.
bool less(const SimOdEntry& a, uint16_t index, uint8_t sub) {
    return a.index < index || (a.index == index && a.subindex < sub);
}

}  // namespace

uint32_t sim_type_size(uint16_t type) {
    const TypeInfo* t = type_info(type);
    return t ? t->size : 0;
}

bool sim_type_is_variable(uint16_t type) {
    const TypeInfo* t = type_info(type);
    return t && t->size == 0;
}

SimOdEntry sim_od_uint(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, uint64_t value, bool storable) {
    // For a variable-size type sim_type_size gives 0, so the entry gets an empty value and
    // max_size 0. An unknown type also gets an empty value here and is only rejected later by
    // sim_od_build.
    return make(index, sub, type, access, le_bytes(value, sim_type_size(type)), 0, storable);
}

SimOdEntry sim_od_int(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, int64_t value, bool storable) {
    // The cast keeps the two's-complement bit pattern, and le_bytes then receives only the type's
    // size. For example, -1 as INTEGER16 is passed with n = 2.
    return sim_od_uint(index, sub, type, access, static_cast<uint64_t>(value), storable);
}

SimOdEntry sim_od_u8(uint16_t index, uint8_t sub, uint8_t access, uint8_t value, bool storable) {
    return sim_od_uint(index, sub, SIM_UNSIGNED8, access, value, storable);
}

SimOdEntry sim_od_u16(uint16_t index, uint8_t sub, uint8_t access, uint16_t value, bool storable) {
    return sim_od_uint(index, sub, SIM_UNSIGNED16, access, value, storable);
}

SimOdEntry sim_od_u32(uint16_t index, uint8_t sub, uint8_t access, uint32_t value, bool storable) {
    return sim_od_uint(index, sub, SIM_UNSIGNED32, access, value, storable);
}

SimOdEntry sim_od_real32(uint16_t index, uint8_t sub, uint8_t access, float value, bool storable) {
    uint32_t bits;
    // A REAL32 entry holds the raw IEEE bit pattern of the float, copied with memcpy, so reading
    // it back as an unsigned integer and copying it into a float restores the value.
    std::memcpy(&bits, &value, 4);
    return sim_od_uint(index, sub, SIM_REAL32, access, bits, storable);
}

SimOdEntry sim_od_bytes(uint16_t index, uint8_t sub, uint16_t type, uint8_t access, const std::vector<uint8_t>& value,
                        uint32_t max_size, bool storable) {
    return make(index, sub, type, access, value, max_size, storable);
}

SimOdEntry sim_od_string(uint16_t index, uint8_t sub, uint8_t access, const std::string& value, uint32_t max_size,
                         bool storable) {
    return make(index, sub, SIM_VISIBLE_STRING, access, std::vector<uint8_t>(value.begin(), value.end()), max_size,
                storable);
}

// An entry with the same index and sub-index is overwritten in place rather than appended. This
// lets a device list redefine a standard object after sim_od_add_standard, and the list stays
// unsorted until sim_od_build.
void sim_od_add(std::vector<SimOdEntry>& list, const SimOdEntry& e) {
    for (SimOdEntry& x : list) {
        if (x.index == e.index && x.subindex == e.subindex) {
            x = e;
            return;
        }
    }
    list.push_back(e);
}

void sim_od_add_standard(std::vector<SimOdEntry>& list, const SimIdentity& id, uint8_t store_subs) {
    // Clamps to 1..4, for example 0 becomes 1 and 9 becomes 4. This keeps STORE_NAMES[s - 1]
    // within its four names.
    store_subs = std::min<uint8_t>(std::max<uint8_t>(store_subs, 1), 4);
    sim_od_add(list, sim_named(sim_od_u32(0x1000, 0, SIM_RO, id.device_type), "Device type"));
    sim_od_add(list, sim_named(sim_od_u8(0x1001, 0, SIM_RO, 0), "Error register"));
    static const char* const STORE_NAMES[] = {"all parameters", "communication parameters", "application parameters",
                                              "manufacturer parameters"};
    for (uint16_t index : {uint16_t(0x1010), uint16_t(0x1011)}) {
        const std::string what = index == 0x1010 ? "Save " : "Restore ";
        sim_od_add(list, sim_named(sim_od_u8(index, 0, SIM_RO, store_subs), "Highest sub-index supported"));
        for (uint8_t s = 1; s <= store_subs; ++s) {
            // Each save and restore sub-index starts at 1, not storable.
            SimOdEntry e = sim_od_u32(index, s, SIM_RW, 1);
            e.name = what + STORE_NAMES[s - 1];
            sim_od_add(list, e);
        }
    }
    // The heartbeat time is the only standard entry created storable, so a store can keep it
    // across resets.
    sim_od_add(list, sim_named(sim_od_u16(0x1017, 0, SIM_RW, 0, true), "Producer heartbeat time"));
    sim_od_add(list, sim_named(sim_od_u8(0x1018, 0, SIM_RO, 4), "Highest sub-index supported"));
    sim_od_add(list, sim_named(sim_od_u32(0x1018, 1, SIM_RO, id.vendor_id), "Vendor-ID"));
    sim_od_add(list, sim_named(sim_od_u32(0x1018, 2, SIM_RO, id.product_code), "Product code"));
    sim_od_add(list, sim_named(sim_od_u32(0x1018, 3, SIM_RO, id.revision), "Revision number"));
    sim_od_add(list, sim_named(sim_od_u32(0x1018, 4, SIM_RO, id.serial), "Serial number"));
}

// Works on a copy and moves it into od only after every check passes. On failure od keeps its
// previous entries and err names the first offending object.
int sim_od_build(const std::vector<SimOdEntry>& list, SimOd& od, std::string& err) {
    std::vector<SimOdEntry> entries = list;
    char where[64];
    for (SimOdEntry& e : entries) {
        std::snprintf(where, sizeof where, "object 0x%04X sub %u", e.index, e.subindex);
        const TypeInfo* t = type_info(e.type);
        if (!t) {
            err = std::string(where) + ": unknown data type " + std::to_string(e.type);
            return -1;
        }
        if (e.access > SIM_CONST) {
            err = std::string(where) + ": unknown access";
            return -1;
        }
        // Builders may leave stored or cur empty. Both fall back to the default before the size
        // checks, so all three values are checked against the type.
        if (e.stored.empty()) e.stored = e.def;
        if (e.cur.empty()) e.cur = e.def;
        for (const std::vector<uint8_t>* v : {&e.def, &e.stored, &e.cur}) {
            if (t->size != 0 && v->size() != t->size) {
                err = std::string(where) + ": value has " + std::to_string(v->size()) + " bytes, type needs " +
                      std::to_string(t->size);
                return -1;
            }
            // Variable-size values are limited by the entry's own max_size rather than a type
            // size.
            if (t->size == 0 && v->size() > e.max_size) {
                err = std::string(where) + ": value longer than its maximum size " + std::to_string(e.max_size);
                return -1;
            }
        }
    }
    // The sort must come before the duplicate check, because equal index/sub-index pairs are only
    // adjacent once sorted. stable_sort keeps equal entries in list order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SimOdEntry& a, const SimOdEntry& b) { return less(a, b.index, b.subindex); });
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].index == entries[i - 1].index && entries[i].subindex == entries[i - 1].subindex) {
            std::snprintf(where, sizeof where, "object 0x%04X sub %u", entries[i].index, entries[i].subindex);
            err = std::string(where) + ": defined twice";
            return -1;
        }
    }
    od.entries = std::move(entries);
    return 0;
}

SimOdEntry* sim_od_find(SimOd& od, uint16_t index, uint8_t sub) {
    // lower_bound needs od.entries sorted by less, which only sim_od_build establishes. The
    // returned pointer points into od.entries and stays valid only until those entries are
    // rebuilt.
    auto it = std::lower_bound(od.entries.begin(), od.entries.end(), 0,
                               [&](const SimOdEntry& e, int) { return less(e, index, sub); });
    if (it == od.entries.end() || it->index != index || it->subindex != sub) return nullptr;
    return &*it;
}

const SimOdEntry* sim_od_find(const SimOd& od, uint16_t index, uint8_t sub) {
    // The const_cast only serves the lookup, and the non-const version does not modify od.
    return sim_od_find(const_cast<SimOd&>(od), index, sub);
}

bool sim_od_has_index(const SimOd& od, uint16_t index) {
    // Searching for (index, 0) lands on the lowest sub-index of that index if any exists. Index
    // 0x1018 is found through sub 0, and an index with only sub 1 is found too.
    auto it = std::lower_bound(od.entries.begin(), od.entries.end(), 0,
                               [&](const SimOdEntry& e, int) { return less(e, index, 0); });
    return it != od.entries.end() && it->index == index;
}

uint64_t sim_od_get_uint(const SimOd& od, uint16_t index, uint8_t sub) {
    const SimOdEntry* e = sim_od_find(od, index, sub);
    // A missing object reads as 0, the same as an object whose value is 0.
    if (!e) return 0;
    return le_uint(e->cur.data(), e->cur.size());
}

int sim_od_set_uint(SimOd& od, uint16_t index, uint8_t sub, uint64_t value) {
    SimOdEntry* e = sim_od_find(od, index, sub);
    if (!e) return -1;
    uint32_t n = sim_type_size(e->type);
    // Variable-size entries keep their current length, capped at 8. A string of 3 bytes gets a
    // 3-byte value, while an empty one stays empty.
    if (n == 0) n = static_cast<uint32_t>(std::min<size_t>(e->cur.size(), 8));
    e->cur = le_bytes(value, n);
    return 0;
}
