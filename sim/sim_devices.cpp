// Device lists of the --sim option: parser and the table of device types.
#include "sim_devices.h"

#include "sim_eds_device.h"
#include "sim_generic.h"
#include "sim_hv_dac.h"
#include "sim_hv_supply.h"

#include <cctype>
#include <cstdlib>

namespace {

// Each entry is one --sim type: the name matched against TYPE, and its factory, which returns 0,
// or -1 with err set.
struct DeviceType {
    const char* name;
    int (*make)(uint8_t node_id, SimDevice& dev, std::string& err);
};

// The order of this table is the order of the names in sim_device_types.
constexpr DeviceType DEVICE_TYPES[] = {
    {"generic", sim_generic_make},
    {"hvdac", sim_hv_dac_make_default},
    {"psu", sim_psu_make_default},
    {"sample", sim_sample_make},
};

// The match is exact and case-sensitive; an unknown type gives nullptr.
const DeviceType* find_type(const std::string& name) {
    for (const DeviceType& t : DEVICE_TYPES)
        if (name == t.name) return &t;
    return nullptr;
}

// Leading and trailing whitespace is removed. All-space text gives an empty string, which
// sim_parse_devices treats as an empty item.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Decimal or 0x-prefixed hexadecimal, digits only; -1 when it is not a number.
long parse_number(const std::string& s) {
    if (s.empty() || s.size() > 10) return -1;
    size_t i = 0;
    int base = 10;
    // A bare "0x" has size 2, so it stays base 10 and fails at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    long v = 0;
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return -1;
        // Example: "0x7F" gives 7 * 16 + 15 = 127. A hex letter in a decimal number returns -1
        // instead.
        v = v * base + digit;
    }
    return v;
}

}  // namespace

std::string sim_device_types() {
    std::string s;
    for (const DeviceType& t : DEVICE_TYPES) {
        if (!s.empty()) s += ", ";
        s += t.name;
    }
    return s;
}

int sim_parse_devices(const std::string& text, std::vector<SimDeviceChoice>& out, std::string& err) {
    // out is emptied first and filled only at the end, so it stays empty on every error.
    out.clear();
    std::vector<SimDeviceChoice> list;
    if (trim(text).empty()) {
        err = "no simulated devices given (expected TYPE:NODE[,TYPE:NODE]...)";
        return -1;
    }
    size_t start = 0;
    int item = 0;
    // Items are split at each comma. A trailing comma or ",," yields an empty item and an error,
    // e.g. "generic:5," fails at device 2.
    while (true) {
        ++item;
        const size_t comma = text.find(',', start);
        const std::string raw = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::string it = trim(raw);
        if (it.empty()) {
            err = "device " + std::to_string(item) + " is empty (expected TYPE:NODE[,TYPE:NODE]...)";
            return -1;
        }
        const std::string where = "device " + std::to_string(item) + " '" + it + "': ";
        const size_t colon = it.find(':');
        if (colon == std::string::npos) {
            err = where + "expected TYPE:NODE";
            return -1;
        }
        // Type and node are trimmed separately, which allows spaces around the colon, as in
        // "generic : 5".
        const std::string type = trim(it.substr(0, colon));
        const std::string node = trim(it.substr(colon + 1));
        if (!find_type(type)) {
            err = where + "unknown device type '" + type + "' (known: " + sim_device_types() + ")";
            return -1;
        }
        // A non-number comes back as -1 and fails the same range check.
        const long id = parse_number(node);
        if (id < 1 || id > 127) {
            err = where + "node-id '" + node + "' is not a number in 1..127";
            return -1;
        }
        // Duplicates are compared by value, so "generic:5,hvdac:0x05" fails at item 2.
        for (const SimDeviceChoice& c : list) {
            if (c.node_id == id) {
                err = where + "node-id " + std::to_string(id) + " is given twice";
                return -1;
            }
        }
        // The cast is lossless after the 1..127 check.
        list.push_back(SimDeviceChoice{type, static_cast<uint8_t>(id)});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    out = std::move(list);
    return 0;
}

int sim_make_device(const std::string& type, uint8_t node_id, SimDevice& dev, std::string& err) {
    const DeviceType* t = find_type(type);
    if (!t) {
        err = "unknown device type '" + type + "' (known: " + sim_device_types() + ")";
        return -1;
    }
    // The node-id range is left to the factory. type_name is set only when the factory succeeds,
    // and it replaces any name the factory set.
    if (t->make(node_id, dev, err) != 0) return -1;
    dev.type_name = type;
    return 0;
}
