// Simulated device from an EDS or DCF: the file's objects, read with the description-file
// reader, turned into dictionary entries of a simulated CiA 301 device.
#include "sim_eds_device.h"

#include "dd_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Visible strings get at least this much room, even when the file's default is shorter.
constexpr uint32_t STRING_MAX = 84;  // longest visible string a client may write
constexpr uint32_t OCTET_MAX = 252;

uint8_t access_of(uint16_t flags) {
    const bool r = (flags & DD_READ) != 0, w = (flags & DD_WRITE) != 0;
    // An object with neither flag set counts as read-only.
    return r && w ? SIM_RW : w ? SIM_WO : SIM_RO;
}

bool is_store_object(uint16_t index) { return index == 0x1010 || index == 0x1011; }

// One object of the loaded file as an entry; false for a type the device can not hold.
bool entry_of(int row, uint8_t node_id, SimOdEntry& e) {
    const DdObject* o = dd_object(row);
    if (!o) return false;
    e = SimOdEntry{};
    e.index = o->index;
    e.subindex = o->subindex;
    e.type = o->data_type;
    e.access = access_of(o->flags);
    e.name = o->name;
    // Only read-write objects other than the store commands 0x1010 / 0x1011 take part in save and
    // load.
    e.storable = e.access == SIM_RW && !is_store_object(o->index);
    if (o->data_type == VAL_VISIBLE_STRING) {
        const DdStringRecord* s = dd_string_record(row);
        const char* text = s ? s->file : "";
        // strnlen keeps the copy within the record's field even without a terminator; a missing
        // record gives an empty default.
        const size_t n = strnlen(text, sizeof s->file);
        e.def.assign(text, text + n);
        // Example: a 10-character default gets max_size 84, and a 100-character one gets 100.
        e.max_size = std::max<uint32_t>(STRING_MAX, static_cast<uint32_t>(n));
        return true;
    }
    if (o->data_type == VAL_OCTET_STRING) {
        // No default is taken from the file for octet strings.
        e.max_size = OCTET_MAX;
        return true;
    }
    const uint32_t size = sim_type_size(o->data_type);
    // Types without a known size, or wider than a value slot, are skipped rather than turned into
    // entries.
    if (size == 0 || size > VAL_SLOT_SIZE) return false;
    const DdValueRecord* v = dd_value_record(row);
    // A missing value record gives 0.
    uint64_t value = v ? val_slot_get(v->file) : 0;
    if (o->flags & DD_NODEREL) {
        // $NODEID moves the low 32 bits only.
        const uint32_t low = static_cast<uint32_t>(value) + node_id;
        // Example: 0x180 with node 5 gives 0x185. A low word of 0xFFFFFFFF wraps to 4 without
        // carrying into the high word.
        value = (value & 0xFFFFFFFF00000000ull) | low;
    }
    // The value is stored little-endian in size bytes: a 16-bit 0x0185 becomes 0x85, 0x01.
    for (uint32_t i = 0; i < size; ++i) e.def.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return true;
}

}  // namespace

int sim_eds_entries(const std::string& path, uint8_t node_id, const SimEdsOptions& opt, std::vector<SimOdEntry>& out,
                    std::string& err) {
    out.clear();
    // Any non-zero return of the loader is reported as a busy reader.
    if (dd_load_file(path.c_str()) != 0) {
        err = path + ": the reader is busy";
        return -1;
    }
    for (int n = 1; n <= dd_error_count(); ++n) {
        const DdError* e = dd_error(n);
        // Only open and memory errors stop the load; other errors in the file are passed over.
        if (e && (e->code == DD_ERR_OPEN || e->code == DD_ERR_MEMORY)) {
            char text[DD_ERROR_TEXT_SIZE];
            dd_error_text(n, text);
            err = path + ": " + text;
            // The reader's state is freed on this path too, as it is on success below.
            dd_free();
            return -1;
        }
    }
    std::vector<SimOdEntry> file;
    // This is the sub-index count of 0x1010. It is 4 unless the file's 0x1010 sub 0 has a default,
    // whose first byte is then used.
    uint8_t store_subs = 4;
    for (int row = 1; row <= dd_object_count(); ++row) {
        SimOdEntry e;
        if (!entry_of(row, node_id, e)) continue;
        if (e.index == 0x1010 && e.subindex == 0 && !e.def.empty()) store_subs = e.def[0];
        file.push_back(std::move(e));
    }
    dd_free();
    if (file.empty()) {
        err = path + ": no object in the file";
        return -1;
    }

    std::vector<SimOdEntry> list;
    // Standard objects go in first, then the file's objects, then the identity objects when
    // opt.has_identity is set.
    sim_od_add_standard(list, opt.identity, store_subs);
    for (const SimOdEntry& e : file) sim_od_add(list, e);
    if (opt.has_identity) {
        const SimIdentity& id = opt.identity;
        sim_od_add(list, sim_named(sim_od_u32(0x1000, 0, SIM_RO, id.device_type), "Device type"));
        sim_od_add(list, sim_named(sim_od_u32(0x1018, 1, SIM_RO, id.vendor_id), "Vendor-ID"));
        sim_od_add(list, sim_named(sim_od_u32(0x1018, 2, SIM_RO, id.product_code), "Product code"));
        sim_od_add(list, sim_named(sim_od_u32(0x1018, 3, SIM_RO, id.revision), "Revision number"));
        sim_od_add(list, sim_named(sim_od_u32(0x1018, 4, SIM_RO, id.serial), "Serial number"));
    }
    // The device name is added only when neither the standard objects nor the file give 0x1008 sub
    // 0; its maximum size is the name's length.
    const bool has_name =
        std::any_of(list.begin(), list.end(), [](const SimOdEntry& e) { return e.index == 0x1008 && e.subindex == 0; });
    if (!has_name && !opt.device_name.empty()) {
        sim_od_add(list, sim_named(sim_od_string(0x1008, 0, SIM_CONST, opt.device_name,
                                                 static_cast<uint32_t>(opt.device_name.size())),
                                   "Manufacturer device name"));
    }
    out = std::move(list);
    return 0;
}

int sim_eds_device_make(const std::string& path, uint8_t node_id, const SimEdsOptions& opt, SimDevice& dev,
                        std::string& err) {
    std::vector<SimOdEntry> entries;
    if (sim_eds_entries(path, node_id, opt, entries, err) != 0) return -1;
    if (sim_dev_make(dev, node_id, entries, err) != 0) return -1;
    // sim_make_device later replaces this name with its table name, so sample devices carry
    // "sample".
    dev.type_name = "eds";
    return 0;
}

SimEdsOptions sim_sample_device_options() {
    SimEdsOptions o;
    o.has_identity = true;
    o.identity = SimIdentity{0x00030191, 0x000003A7, 0x00010203, 0x00020001, 0x12345678};
    o.device_name = "Demo analogue I/O module";
    return o;
}

std::string sim_sample_eds_path() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // This is Linux-specific: it takes the executable's path, then looks in an installed examples
    // directory one level above its own.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path() / ".." / "share" / "quorvel" / "examples" / "sample_device.eds";
        if (fs::is_regular_file(beside, ec)) return beside.string();
    }
    // The fallback order is: beside the executable, then the installed path, then the source path,
    // which is returned without a check.
    if (fs::is_regular_file(QV_SAMPLE_EDS_INSTALLED, ec)) return QV_SAMPLE_EDS_INSTALLED;
    return QV_SAMPLE_EDS_SOURCE;
}

int sim_sample_make(uint8_t node_id, SimDevice& dev, std::string& err) {
    return sim_eds_device_make(sim_sample_eds_path(), node_id, sim_sample_device_options(), dev, err);
}
