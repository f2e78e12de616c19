// The table and the JSON report of quorvel-dcf, written by hand: the JSON has a fixed
// shape, and every text in it goes through one escaping function.
#include "dcf_report.h"
#include <algorithm>
#include <cstdio>
#include <glib.h>
#include "co_abort.h"
#include "co_result.h"

namespace {

// Indexed by the value of DcfOutcome, so this order must follow the enum: not_run, ok, differs,
// failed.
constexpr const char* OUTCOME_NAMES[] = {"not_run", "ok", "differs", "failed"};
// The steps that move objects, in order, and how the table names a difference in each.
constexpr struct {
    DcfStep step;
    // The text for an object whose value differs in this step; the write step has none. The order
    // of this table decides which step's failure or difference dcf_result_text and the JSON name
    // first.
    const char* differs;
} OBJECT_STEPS[] = {{DCF_WRITE, ""}, {DCF_READ, "differs from the DCF"}, {DCF_STORE, "differs after the reset"}};

const char* outcome_name(DcfOutcome o) { return OUTCOME_NAMES[static_cast<int>(o)]; }

// Control characters and bytes above 0x7E shown as blanks: the table is for a terminal.
std::string printable(const std::string& s) {
    // Each byte is replaced one for one, so the length stays the same. A multibyte UTF-8 character
    // therefore becomes several blanks, and column widths count bytes.
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
    return out;
}

// Longer text is cut to exactly width bytes, dots included: a 40-byte name at the width of 32 used
// here keeps 29 bytes plus "...".
std::string cut(const std::string& s, size_t width) { return s.size() <= width ? s : s.substr(0, width - 3) + "..."; }

std::string hex32(uint32_t v) {
    // Twelve bytes hold "0x", eight hex digits and the terminating null.
    char t[12];
    std::snprintf(t, sizeof t, "0x%08X", v);
    return t;
}

std::string identity_line(const DdIdentity& id) {
    // The name comes first, then only the fields whose bit is set in present, each as eight hex
    // digits. The separator is left out while s is still empty, so an unnamed identity with only a
    // vendor-ID reads "vendor-ID 0x000001A2".
    std::string s = printable(id.name);
    const struct {
        uint16_t flag;
        const char* label;
        uint32_t DdIdentity::*value;
    } items[] = {
        {DD_ID_DEVICE_TYPE, "device type", &DdIdentity::device_type},
        {DD_ID_VENDOR, "vendor-ID", &DdIdentity::vendor_id},
        {DD_ID_PRODUCT, "product code", &DdIdentity::product_code},
        {DD_ID_REVISION, "revision", &DdIdentity::revision},
        {DD_ID_SERIAL, "serial", &DdIdentity::serial},
    };
    for (const auto& i : items)
        if (id.present & i.flag) s += std::string(s.empty() ? "" : ", ") + i.label + " " + hex32(id.*i.value);
    return s;
}

// The value read last: after the reset when the store step verified it, else the read back.
const DcfTransfer* last_read(const DcfObject& o) {
    // The store step's verification is checked before the read back, so after a store the value
    // shown is the one the device had after its reset. The result is null when neither step ran.
    for (DcfStep s : {DCF_STORE, DCF_READ})
        if (o.step[s].outcome != DcfOutcome::not_run) return &o.step[s];
    return nullptr;
}

std::string number_text(const char* format, double v) {
    // g_ascii_formatd always writes a dot as the decimal separator, whatever the locale, which the
    // JSON requires.
    char t[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_formatd(t, sizeof t, format, v);
}

// A small writer of the report's fixed shape.
struct Json {
    std::string out;
    int depth = 0;
    // Stays true until the current object or array has its first member, and decides whether a
    // comma goes before the next one.
    bool first = true;

    void newline() {
        out += '\n';
        // Indents by two spaces per open level.
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    void key(const char* k) {
        if (!first) out += ',';
        first = false;
        newline();
        // Keys go through the same escaping as values.
        out += dcf_json_string(k) + ": ";
    }
    void open(char c) {
        out += c;
        ++depth;
        // A new container starts with no member, so its first key or item gets no comma.
        first = true;
    }
    void close(char c) {
        --depth;
        // An empty container closes on the same line as {} or []. first becomes false afterwards
        // because the closed container is itself a member of the one enclosing it.
        if (!first) newline();
        out += c;
        first = false;
    }
    // Starts an array element with a comma if needed and a new line; the caller then writes the
    // value into out itself.
    void item() {
        if (!first) out += ',';
        first = false;
        newline();
    }
    void str(const char* k, const std::string& v) {
        key(k);
        out += dcf_json_string(v);
    }
    void num(const char* k, long long v) {
        key(k);
        out += std::to_string(v);
    }
    // Takes a value that is already JSON: a number formatted elsewhere, null, or a string already
    // escaped.
    void raw(const char* k, const std::string& v) {
        key(k);
        out += v;
    }
};

void identity_object(Json& j, const char* k, const DdIdentity& id) {
    j.key(k);
    j.open('{');
    j.str("name", id.name);
    const struct {
        const char* key;
        uint16_t flag;
        uint32_t DdIdentity::*value;
    } items[] = {
        {"device_type", DD_ID_DEVICE_TYPE, &DdIdentity::device_type},
        {"vendor_id", DD_ID_VENDOR, &DdIdentity::vendor_id},
        {"product_code", DD_ID_PRODUCT, &DdIdentity::product_code},
        {"revision", DD_ID_REVISION, &DdIdentity::revision},
        {"serial", DD_ID_SERIAL, &DdIdentity::serial},
    };
    // Fields absent from the identity are written as null, and present ones as decimal numbers.
    for (const auto& i : items) j.raw(i.key, (id.present & i.flag) ? std::to_string(id.*i.value) : "null");
    j.close('}');
}

void transfer_object(Json& j, const char* k, const DcfTransfer& t, bool has_value) {
    j.key(k);
    j.open('{');
    j.str("result", outcome_name(t.outcome));
    // A step that did not run gets only its result; the SDO result, abort code and texts are
    // written only for a transfer that took place.
    if (t.outcome != DcfOutcome::not_run) {
        j.num("sdo_result", t.result);
        j.num("abort_code", t.abort_code);
        // The abort text is looked up only when the SDO was aborted, since other results carry no
        // abort code to name. A code co_abort_text does not know gives null.
        const char* why = t.result == CO_ERR_ABORTED ? co_abort_text(t.abort_code) : nullptr;
        j.raw("abort_text", why ? dcf_json_string(why) : "null");
        j.str("text", t.outcome == DcfOutcome::failed ? dcf_failure_text(t.result, t.abort_code) : "");
        // The write step carries no value. A failed read or verification gives null rather than an
        // empty string.
        if (has_value) j.raw("value", t.outcome == DcfOutcome::failed ? "null" : dcf_json_string(t.value));
    }
    j.close('}');
}

}  // namespace

std::string dcf_json_string(const std::string& s) {
    const bool utf8 = g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
    std::string out = "\"";
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        char esc[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
            std::snprintf(esc, sizeof esc, "\\u%04X", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Works in two passes. The first failure in step order wins, even if another step differs; only
// when nothing failed does the first differing step name the difference. any stays false when no
// step ran, which shows as "-".
std::string dcf_result_text(const DcfObject& o) {
    bool any = false;
    for (const auto& s : OBJECT_STEPS) {
        const DcfTransfer& t = o.step[s.step];
        if (t.outcome == DcfOutcome::not_run) continue;
        any = true;
        if (t.outcome == DcfOutcome::failed)
            return std::string(DCF_STEPS[s.step].name) + ": " + dcf_failure_text(t.result, t.abort_code);
    }
    for (const auto& s : OBJECT_STEPS)
        if (o.step[s.step].outcome == DcfOutcome::differs) return s.differs;
    return any ? "OK" : "-";
}

std::string dcf_table_text(const DcfReport& r) {
    std::string out;
    out += "DCF     " + r.dcf_path + ": " + identity_line(r.dcf_identity) + "\n";
    out += "device  node " + std::to_string(r.node) + " on " + r.bus_value + ": " +
           (r.device_known ? identity_line(r.device_identity) : std::string("identity not read")) + "\n\n";

    struct Row {
        std::string cells[5];
    };
    // The first row is the header, and it counts in the width calculation like any other row.
    std::vector<Row> rows = {{{"object", "name", "DCF value", "value read", "result"}}};
    for (const DcfObject& o : r.objects) {
        const DcfTransfer* read = last_read(o);
        rows.push_back({{dcf_object_name(o.index, o.subindex), cut(printable(o.name), 32), printable(o.dcf_value),
                         read ? printable(read->value) : "", dcf_result_text(o)}});
    }
    // Only the first four columns are padded; the result column ends each line, so its width does
    // not matter.
    size_t width[4] = {};
    for (const Row& row : rows)
        for (int c = 0; c < 4; ++c) width[c] = std::max(width[c], row.cells[c].size());
    for (const Row& row : rows) {
        std::string line;
        // Each cell is padded to the width of its column's widest cell plus two blanks. A width is
        // never below a cell's size, so the subtraction cannot wrap.
        for (int c = 0; c < 4; ++c) line += row.cells[c] + std::string(width[c] - row.cells[c].size() + 2, ' ');
        out += line + row.cells[4] + "\n";
    }

    std::string steps;
    for (int s = 0; s < DCF_STEP_COUNT; ++s) {
        const DcfStepResult& step = r.steps[s];
        // A step that did not run is listed only when it carries a text saying why.
        if (step.outcome == DcfOutcome::not_run && step.text.empty()) continue;
        steps += std::string(steps.empty() ? "" : ", ") + DCF_STEPS[s].name + " ";
        switch (step.outcome) {
        case DcfOutcome::not_run:
            steps += "not run";
            break;
        case DcfOutcome::ok:
            steps += "OK";
            break;
        case DcfOutcome::differs:
            steps += "differs";
            break;
        case DcfOutcome::failed:
            steps += "FAILED";
            break;
        }
        // Durations are shown in milliseconds with one decimal: 0.0123 s shows as "12.3 ms".
        if (step.outcome != DcfOutcome::not_run) steps += " " + number_text("%.1f", step.seconds * 1000) + " ms";
    }
    out += "\nsteps   " + steps + "\n";
    out += r.verdict + "\n";
    return out;
}

std::string dcf_json_text(const DcfReport& r, const char* version) {
    Json j;
    j.open('{');
    j.str("tool", "quorvel-dcf");
    j.str("version", version);
    j.str("bus", r.bus_value);
    j.num("node", r.node);
    j.key("dcf");
    j.open('{');
    j.str("file", r.dcf_path);
    identity_object(j, "identity", r.dcf_identity);
    j.key("errors");
    j.open('[');
    for (const std::string& e : r.dcf_errors) {
        j.item();
        j.out += dcf_json_string(e);
    }
    j.close(']');
    j.close('}');
    // When no identity was read, device is null instead of an empty object.
    if (r.device_known) {
        j.key("device");
        j.open('{');
        identity_object(j, "identity", r.device_identity);
        j.close('}');
    } else {
        j.raw("device", "null");
    }

    j.key("objects");
    j.open('[');
    for (const DcfObject& o : r.objects) {
        j.item();
        j.open('{');
        j.str("object", dcf_object_name(o.index, o.subindex));
        j.num("index", o.index);
        j.num("subindex", o.subindex);
        j.str("name", o.name);
        j.str("type", o.type);
        j.str("dcf_value", o.dcf_value);
        const DcfTransfer* read = last_read(o);
        // A failed last read gives null rather than its empty value.
        j.raw("value_read", read && read->outcome != DcfOutcome::failed ? dcf_json_string(read->value) : "null");
        // The object's result: its worst outcome over the steps, with the first failure's code.
        DcfOutcome worst = DcfOutcome::not_run;
        const DcfTransfer* failure = nullptr;
        for (const auto& s : OBJECT_STEPS) {
            const DcfTransfer& t = o.step[s.step];
            if (t.outcome == DcfOutcome::failed && !failure) failure = &t;
            // worst relies on the enum's order: failed ranks above differs, differs above ok, and
            // ok above not_run. failure keeps the first failing step in write, read, store order,
            // so its code is the one reported, or 0 when no step failed.
            if (static_cast<int>(t.outcome) > static_cast<int>(worst)) worst = t.outcome;
        }
        j.str("result", outcome_name(worst));
        j.str("text", dcf_result_text(o));
        j.num("abort_code", failure ? failure->abort_code : 0);
        const char* why = failure && failure->result == CO_ERR_ABORTED ? co_abort_text(failure->abort_code) : nullptr;
        j.raw("abort_text", why ? dcf_json_string(why) : "null");
        j.key("steps");
        j.open('{');
        transfer_object(j, "write", o.step[DCF_WRITE], false);
        transfer_object(j, "read", o.step[DCF_READ], true);
        transfer_object(j, "verify", o.step[DCF_STORE], true);
        j.close('}');
        j.close('}');
    }
    j.close(']');

    j.key("steps");
    j.open('[');
    for (int s = 0; s < DCF_STEP_COUNT; ++s) {
        j.item();
        j.open('{');
        j.str("name", DCF_STEPS[s].name);
        j.str("result", outcome_name(r.steps[s].outcome));
        // Seconds with six decimals, written as a bare number.
        j.raw("duration_s", number_text("%.6f", r.steps[s].seconds));
        j.str("text", r.steps[s].text);
        j.close('}');
    }
    j.close(']');
    // The store sub-index is written only when the store step has an outcome.
    if (r.steps[DCF_STORE].outcome != DcfOutcome::not_run) j.num("store_subindex", r.store_subindex);
    // Only exit status 0 counts as pass; every other status, usage errors included, counts as
    // fail.
    j.str("verdict", r.exit_code == DCF_EXIT_OK ? "pass" : "fail");
    j.num("exit_code", r.exit_code);
    j.str("summary", r.verdict);
    j.close('}');
    return j.out + "\n";
}
