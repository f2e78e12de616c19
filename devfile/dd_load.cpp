// Parsing a description file, from a file or from memory: lines, section headers, key
// lines, closing an object section with its keep rules, and the checks at the end.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "dd_state.h"

DD_BUILD_BEGIN

namespace {

enum class Section { None, Commissioning, Object, Ignored };

// What the reader knows while it reads one file.
struct Reader {
    Section section = Section::None;
    DdObject object{};
    uint8_t object_type = 7;
    int data_type_lines = 0;
    int access_lines = 0;
    char value_text[DD_FIELD_SIZE] = {};
    int32_t header_line = 0;
    int32_t data_type_line = 0;
    int32_t value_line = 0;  // 0 while the section has no value line
    bool fatal = false;
};

constexpr uint8_t DD_OBJECT_TYPE_VAR = 7;

// DCF build: why the file failed to give each identity item, where it tried last (indexed
// by the bit of the item's DD_ID_ flag). Read only for the items the identity lacks.
struct IdentityTrace {
    int32_t line;
    int16_t why;
};
constexpr int ID_ITEMS = 5;
IdentityTrace identity_trace[ID_ITEMS];

// The identity item (DD_ID_ flag) an object gives, 0 for any other object.
uint16_t identity_item(const DdObject& o) {
    if (o.index == 0x1000) return DD_ID_DEVICE_TYPE;
    if (o.index == 0x1018 && o.subindex >= 1 && o.subindex <= 4)
        return static_cast<uint16_t>(DD_ID_VENDOR << (o.subindex - 1));
    return 0;
}

[[maybe_unused]] int item_bit(uint16_t item) {
    int bit = 0;
    while (bit < ID_ITEMS && item != (1u << bit)) ++bit;
    return bit;
}

// Remembers why an object did not give its identity item, if it is one.
void trace_identity(const DdObject& o, int16_t why, int32_t line) {
    if constexpr (dd_cfg.has_identity) {
        const uint16_t item = identity_item(o);
        if (item != 0) identity_trace[item_bit(item)] = IdentityTrace{line, why};
    }
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Value text after `key` when the upper-cased line starts with it, else nullptr.
const char* key_value(const char* line, const char* upper_line, const char* key) {
    size_t n = std::strlen(key);
    return std::strncmp(upper_line, key, n) == 0 ? line + n : nullptr;
}

bool parse_number(const char* text, uint16_t type, uint64_t& value) {
    ValueSlot slot;
    uint16_t used = 0;
    if (val_int_from_text(slot, text, type, 0, used) != VAL_OK) return false;
    value = val_slot_get(slot);
    return true;
}

// Ignores the rest of the section; `why` (an error code) and `line` say what the DCF
// build reports when the object was an identity item.
void drop_object(Reader& r, int16_t why, int32_t line) {
    trace_identity(r.object, why, line);
    r.section = Section::Ignored;
}

void drop_with_error(Reader& r, int16_t code, int32_t line) {
    dd_add_error(code, line);
    drop_object(r, code, line);
}

// Opens a regular file for reading, or gives nullptr. A device or pipe (/dev/zero, a FIFO)
// could feed lines forever, and opening a FIFO that has no writer would block: the open
// does not wait, and anything but a regular file is refused before a byte is read.
FILE* open_regular(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

void open_section(Reader& r, const char* line, const char* upper_line, int32_t line_no) {
    if constexpr (dd_cfg.has_identity) {
        if (std::strncmp(upper_line, "[DEVICECOMISSIONING]", 20) == 0) {
            r.section = Section::Commissioning;
            return;
        }
    }
    for (int i = 1; i <= 4; ++i) {
        if (!is_hex(line[i])) {
            r.section = Section::Ignored;
            return;
        }
    }
    r.section = Section::Object;
    r.object = DdObject{};
    r.object.value_index = -1;
    r.object.result = 1;
    r.object_type = DD_OBJECT_TYPE_VAR;
    r.data_type_lines = 0;
    r.access_lines = 0;
    r.value_text[0] = '\0';
    r.header_line = line_no;
    r.data_type_line = 0;
    r.value_line = 0;

    ValueSlot slot;
    uint16_t used = 0;
    const char* p = line + 1;
    if (val_int_from_text(slot, p, VAL_UNSIGNED16, 16, used) != VAL_OK || val_slot_get(slot) == 0) {
        drop_with_error(r, VAL_ERR_RANGE, line_no);
        return;
    }
    r.object.index = static_cast<uint16_t>(val_slot_get(slot));
    p += used;
    if (*p == ']') return;
    if (upper(p[0]) != 'S' || upper(p[1]) != 'U' || upper(p[2]) != 'B') {
        drop_with_error(r, VAL_ERR_RANGE, line_no);
        return;
    }
    used = 0;
    if (val_int_from_text(slot, p + 3, VAL_UNSIGNED8, 16, used) != VAL_OK) {
        drop_with_error(r, VAL_ERR_RANGE, line_no);
        return;
    }
    r.object.subindex = static_cast<uint8_t>(val_slot_get(slot));
}

void commissioning_line(const char* line, const char* upper_line, int32_t line_no) {
    if (const char* v = key_value(line, upper_line, "NODEID=")) {
        uint64_t id = 0;
        if (parse_number(v, VAL_UNSIGNED8, id) && id >= 1 && id <= 127)
            dd_file_identity.node_id = static_cast<uint8_t>(id);
        else
            dd_add_error(DD_ERR_NODE, line_no);
    } else if (const char* v = key_value(line, upper_line, "NODENAME=")) {
        uint16_t used = 0;
        val_str_from_text(dd_file_identity.name, v, DD_FIELD_SIZE, used);
    }
}

// "RO"/"CO" read, "RW" read-write, "WO" write; only the first two characters count.
bool access_flags(const char* text, uint16_t& flags) {
    char copy[4];
    uint16_t used = 0;
    val_str_from_text(copy, text, sizeof copy, used);
    const char a = upper(copy[0]), b = copy[0] ? upper(copy[1]) : '\0';
    if ((a == 'R' || a == 'C') && b == 'O')
        flags = DD_READ;
    else if (a == 'R' && b == 'W')
        flags = DD_READ | DD_WRITE;
    else if (a == 'W' && b == 'O')
        flags = DD_WRITE;
    else
        return false;
    return true;
}

void object_line(Reader& r, const char* line, const char* upper_line, int32_t line_no) {
    DdObject& o = r.object;
    uint16_t used = 0;
    if constexpr (dd_dcf) {
        // A whole record or array is not listed; its sub-index sections are.
        if (std::strncmp(upper_line, "SUBNUMBER", 9) == 0) {
            drop_object(r, DD_ERR_OBJECT_TYPE, line_no);
            return;
        }
    } else {
        if (const char* v = key_value(line, upper_line, "SUBNUMBER=")) {
            uint64_t n = 1;
            if (!parse_number(v, VAL_UNSIGNED8, n) || n != 0) drop_object(r, DD_ERR_OBJECT_TYPE, line_no);
            return;
        }
    }
    if (const char* v = key_value(line, upper_line, "PARAMETERNAME=")) {
        val_str_from_text(o.name, v, sizeof o.name, used);
        return;
    }
    if constexpr (dd_dcf) {
        if (const char* v = key_value(line, upper_line, "DENOTATION=")) {
            val_str_from_text(o.denotation, v, sizeof o.denotation, used);
            return;
        }
    }
    if (const char* v = key_value(line, upper_line, "OBJECTTYPE=")) {
        uint64_t t = 0;
        if (!parse_number(v, VAL_UNSIGNED8, t))
            drop_object(r, VAL_ERR_RANGE, line_no);
        else
            r.object_type = static_cast<uint8_t>(t);
        return;
    }
    if (const char* v = key_value(line, upper_line, "DATATYPE=")) {
        ++r.data_type_lines;
        r.data_type_line = line_no;
        uint64_t t = 0;
        if (!parse_number(v, VAL_UNSIGNED16, t) || val_type_size(static_cast<uint16_t>(t)) == 0) {
            drop_with_error(r, VAL_ERR_TYPE, line_no);
            return;
        }
        o.data_type = static_cast<uint16_t>(t);
        return;
    }
    if (const char* v = key_value(line, upper_line, "ACCESSTYPE=")) {
        ++r.access_lines;
        uint16_t flags = 0;
        if (!access_flags(v, flags)) {
            drop_with_error(r, DD_ERR_ACCESS, line_no);
            return;
        }
        o.flags = static_cast<uint16_t>((o.flags & ~(DD_READ | DD_WRITE)) | flags);
        return;
    }
    // A DCF gives the configured value, except for the identity objects whose
    // DefaultValue is what the device reports.
    const char* value_key = "DEFAULTVALUE=";
    if constexpr (dd_dcf)
        if (o.index != 0x1000 && o.index != 0x1018) value_key = "PARAMETERVALUE=";
    if (const char* v = key_value(line, upper_line, value_key)) {
        val_str_from_text(r.value_text, v, sizeof r.value_text, used);
        r.value_line = line_no;
        return;
    }
    if constexpr (dd_eds) {
        if (const char* v = key_value(line, upper_line, "PDOMAPPING=")) {
            char copy[4];
            val_str_from_text(copy, v, sizeof copy, used);
            if (copy[0] == '0') {
                o.flags &= static_cast<uint16_t>(~DD_PDO);
            } else if (copy[0] == '1') {
                o.flags |= DD_PDO;
            } else {
                drop_with_error(r, VAL_ERR_RANGE, line_no);
            }
        }
    }
}

// DCF build: an identity object fills its item of the file's identity block from its
// value; one without a usable value leaves the reason behind.
[[maybe_unused]] void take_identity(const Reader& r, const DdObject& o, const ValueSlot& value) {
    const uint16_t item = identity_item(o);
    if (item == 0) return;
    if (!(o.flags & DD_VALUE)) {
        if (r.value_line == 0)
            trace_identity(o, DD_WHY_NO_DEFAULT_VALUE, r.header_line);
        else
            trace_identity(o, VAL_ERR_RANGE, r.value_line);
        return;
    }
    const uint32_t v = static_cast<uint32_t>(val_slot_get(value));
    DdIdentity& id = dd_file_identity;
    switch (item) {
    case DD_ID_DEVICE_TYPE:
        id.device_type = v;
        break;
    case DD_ID_VENDOR:
        id.vendor_id = v;
        break;
    case DD_ID_PRODUCT:
        id.product_code = v;
        break;
    case DD_ID_REVISION:
        id.revision = v;
        break;
    default:
        id.serial = v;
        break;
    }
    id.present |= item;
}

void memory_error(Reader& r) {
    dd_add_error(DD_ERR_MEMORY, 0);
    r.fatal = true;
}

void close_object(Reader& r) {
    DdObject o = r.object;
    if (r.object_type != DD_OBJECT_TYPE_VAR) {
        dd_add_error(DD_ERR_OBJECT_TYPE, r.header_line);
        trace_identity(o, DD_ERR_OBJECT_TYPE, r.header_line);
        return;
    }
    if (r.data_type_lines != 1 || r.access_lines != 1) {
        dd_add_error(DD_ERR_MANDATORY, r.header_line);
        trace_identity(o, DD_ERR_MANDATORY, r.header_line);
        return;
    }
    const bool writable = (o.flags & DD_WRITE) != 0;
    uint16_t used = 0;

    if (o.data_type == VAL_VISIBLE_STRING) {
        // A text never gives an identity number.
        trace_identity(o, VAL_ERR_TYPE, r.data_type_line);
        DdStringRecord rec{};
        if (val_str_from_text(rec.file, r.value_text, sizeof rec.file, used) == VAL_OK) o.flags |= DD_VALUE;
        if constexpr (dd_eds)
            if (writable) std::memcpy(rec.write, rec.file, sizeof rec.write);
        if constexpr (dd_cfg.keep_only_rw_values)
            if (!(o.flags & DD_VALUE) || (o.flags & (DD_READ | DD_WRITE)) != (DD_READ | DD_WRITE) ||
                o.index == 0x1000 || o.index == 0x1018)
                return;
        const int32_t at = dd_table_add(dd_strings);
        if (at < 0) return memory_error(r);
        dd_strings.items[at] = rec;
        o.value_index = at;
    } else {
        DdValueRecord rec{};
        if (!(dd_cfg.octet_has_text && o.data_type == VAL_OCTET_STRING)) {
            const char* text = r.value_text;
            uint16_t after_token = 0;
            if (val_find_nodeid(text, after_token) == VAL_OK) {
                o.flags |= DD_VALUE | DD_NODEREL;
                text += after_token;
            }
            if (val_from_text(rec.file, text, o.data_type, used) == VAL_OK) o.flags |= DD_VALUE;
            if constexpr (dd_eds)
                if (writable) rec.write = rec.file;
            o.radix = val_default_radix(o.index, o.data_type);
        }
        if constexpr (dd_cfg.has_identity) take_identity(r, o, rec.file);
        if constexpr (dd_cfg.keep_only_rw_values)
            if (!(o.flags & DD_VALUE) || (o.flags & (DD_READ | DD_WRITE)) != (DD_READ | DD_WRITE) ||
                o.index == 0x1000 || o.index == 0x1018)
                return;
        const int32_t at = dd_table_add(dd_values);
        if (at < 0) return memory_error(r);
        dd_values.items[at] = rec;
        o.value_index = at;
    }
    const int32_t at = dd_table_add(dd_objects);
    if (at < 0) return memory_error(r);
    dd_objects.items[at] = o;
}

void close_section(Reader& r) {
    if (r.section == Section::Object) close_object(r);
    r.section = Section::None;
}

// One line of at most DD_LINE_MAX printable characters.
void process_line(Reader& r, const char* line, int32_t line_no) {
    if (line[0] == '\0' || line[0] == ';') return;
    char upper_line[DD_LINE_MAX + 1];
    size_t n = 0;
    for (; line[n]; ++n) upper_line[n] = upper(line[n]);
    upper_line[n] = '\0';
    if (line[0] == '[') {
        close_section(r);
        if (!r.fatal) open_section(r, line, upper_line, line_no);
        return;
    }
    if (r.section == Section::Object)
        object_line(r, line, upper_line, line_no);
    else if (r.section == Section::Commissioning)
        commissioning_line(line, upper_line, line_no);
}

// Cuts a stream of bytes into lines and hands each to process_line: a line ends at a line
// feed, a zero byte or the end of the input; at most DD_LINE_MAX characters of a line are
// kept, each outside 0x20..0x7E replaced by a blank.
struct LineSplitter {
    char line[DD_LINE_MAX + 1];
    int len = 0;
    bool pending = false;  // characters read since the last line end
    int32_t line_no = 0;

    void feed(Reader& r, const unsigned char* bytes, size_t size) {
        for (size_t i = 0; i < size && !r.fatal; ++i) {
            const unsigned char c = bytes[i];
            if (c == '\n' || c == '\0') {
                end_line(r);
                continue;
            }
            pending = true;
            if (len < DD_LINE_MAX) line[len++] = (c < 0x20 || c > 0x7E) ? ' ' : static_cast<char>(c);
        }
    }
    // The last line counts even without a final line feed.
    void finish(Reader& r) {
        if (pending && !r.fatal) end_line(r);
    }
    void end_line(Reader& r) {
        line[len] = '\0';
        if (line_no < INT32_MAX) ++line_no;
        process_line(r, line, line_no);
        len = 0;
        pending = false;
    }
};

// Empties the previous file: error list, identity or device type, and fresh tables.
// False after a memory error (listed).
bool start_load() {
    dd_clear_errors();
    if constexpr (dd_cfg.has_identity) {
        dd_file_identity = DdIdentity{};
        for (IdentityTrace& t : identity_trace) t = IdentityTrace{0, DD_WHY_NOT_IN_FILE};
    } else {
        dd_device_type_defined = false;
        dd_device_type = 0;
    }
    dd_free_tables();
    if (!dd_table_init(dd_objects, DD_OBJECT_STEP) || !dd_table_init(dd_values, DD_VALUE_STEP) ||
        !dd_table_init(dd_strings, DD_STRING_STEP)) {
        dd_add_error(DD_ERR_MEMORY, 0);
        return false;
    }
    return true;
}

// Closes the last section and runs the checks of the whole file.
void finish_load(Reader& r) {
    if (!r.fatal) close_section(r);
    if constexpr (dd_cfg.needs_device_type) {
        if (r.fatal) return;
        if (dd_object_count() == 0) {
            dd_add_error(DD_ERR_INVALID_FILE, 0);
            return;
        }
        for (int row = 1; row <= dd_object_count(); ++row) {
            const DdObject* o = dd_object(row);
            const DdValueRecord* rec = dd_value_record(row);
            if (o->index == 0x1000 && o->subindex == 0 && (o->flags & DD_VALUE) && rec) {
                dd_device_type = static_cast<uint32_t>(val_slot_get(rec->file));
                dd_device_type_defined = true;
                return;
            }
        }
        dd_add_error(DD_ERR_NO_DEVICE_TYPE, 0);
    }
}

}  // namespace

int16_t dd_load_file(const char* file_name) {
    if (dd_transfer_depth > 0) return DD_ERR_BUSY;
    if (!start_load()) return 0;
    FILE* f = file_name ? open_regular(file_name) : nullptr;
    if (!f) {
        dd_add_error(DD_ERR_OPEN, 0);
        return 0;
    }
    Reader r;
    LineSplitter lines;
    unsigned char buf[1 << 13];
    size_t got;
    while (!r.fatal && (got = std::fread(buf, 1, sizeof buf, f)) > 0) lines.feed(r, buf, got);
    lines.finish(r);
    // A path that opens but can not be read (a directory, an I/O failure) is reported
    // like one that does not open.
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    if (read_failed) {
        if (!r.fatal) close_section(r);
        dd_add_error(DD_ERR_OPEN, 0);
        return 0;
    }
    finish_load(r);
    return 0;
}

int16_t dd_load_text(const char* text, size_t size) {
    if (dd_transfer_depth > 0) return DD_ERR_BUSY;
    if (!start_load()) return 0;
    Reader r;
    LineSplitter lines;
    if (text != nullptr) lines.feed(r, reinterpret_cast<const unsigned char*>(text), size);
    lines.finish(r);
    finish_load(r);
    return 0;
}

bool dd_check_identity(uint16_t needed) {
    if constexpr (!dd_cfg.has_identity) return true;
    const uint16_t missing = needed & static_cast<uint16_t>(~dd_file_identity.present);
    if (missing == 0) return true;
    // A file that could not be read has its reason listed already.
    for (int n = 1; n <= dd_error_count(); ++n) {
        if (dd_error(n)->code == DD_ERR_OPEN || dd_error(n)->code == DD_ERR_MEMORY) {
            dd_add_error(DD_ERR_INVALID_FILE, 0);
            return false;
        }
    }
    for (int bit = 0; bit < ID_ITEMS; ++bit) {
        const uint16_t item = static_cast<uint16_t>(1u << bit);
        if (!(missing & item)) continue;
        const IdentityTrace& t = identity_trace[bit];
        dd_append_error(DdError{DD_ERR_INVALID_FILE, t.line, item, t.why});
    }
    return false;
}

DD_BUILD_END
