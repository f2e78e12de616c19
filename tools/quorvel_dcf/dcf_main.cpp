// quorvel-dcf: commissions one CANopen device from a DCF without a window, on any bus
// quorvel takes: reset, identity check, write, read back, store and verify after a reset.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <glib.h>
#include "bus_pump.h"
#include "dcf_job.h"
#include "dcf_report.h"
#include "sim_devices.h"

namespace {

// A socketcand connection may take a few seconds to come up (it is retried meanwhile).
constexpr gint64 CONNECT_WAIT_US = 10 * G_USEC_PER_SEC;
// Poll interval in milliseconds that bus_pump_start gets for the job's bus.
constexpr unsigned BUS_POLL_MS = 5;

// GOption prints this after the option list on --help. The step order, exit statuses and outputs
// it describes are those of DCF_STEPS, the DCF_EXIT_ constants and main, so a change to any of
// them belongs here too.
constexpr const char* HELP_DESCRIPTION =
    "Steps, in this order (--steps chooses some, comma-separated):\n"
    "  reset     reset the node and wait for its boot-up, then pre-operational\n"
    "  identity  read 1000h and 1018h subs 1-4 and compare device type, vendor-ID and\n"
    "            product code with the DCF; a device that differs gets nothing written\n"
    "  write     write every value of the DCF's object list\n"
    "  read      read every object back and compare it with the DCF\n"
    "  store     write \"save\" to 1010h (sub-index of --store-sub), reset the node and\n"
    "            verify that it came back with the DCF's values\n"
    "\n"
    "Exit status:\n"
    "  0  all good\n"
    "  1  values that differ, SDO errors, or a store that failed\n"
    "  2  wrong usage, a DCF that can not be read, or a bus that can not be opened\n"
    "  3  the device's identity does not match the DCF (nothing written)\n"
    "  4  no device answered on the node\n"
    "\n"
    "The table and the verdict go to stdout (with --json -, the JSON report instead); a\n"
    "progress line goes to stderr when stderr is a terminal.\n";

// Every usage error returns status 2 (DCF_EXIT_USAGE), so a caller can return its result directly
// as the exit status.
int usage_error(const std::string& text) {
    std::fprintf(stderr, "quorvel-dcf: %s (see quorvel-dcf --help)\n", text.c_str());
    return DCF_EXIT_USAGE;
}

// Decimal or 0x-prefixed hexadecimal within [lo, hi]; false otherwise.
bool parse_number(const char* text, long lo, long hi, long* out) {
    // Null or empty text is refused before strtol, which would otherwise read an empty string as
    // 0.
    if (!text || !*text) return false;
    char* end = nullptr;
    // Only a 0x or 0X prefix selects base 16. A lone leading 0 stays decimal, so "010" is ten.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    const long v = std::strtol(hex ? text + 2 : text, &end, hex ? 16 : 10);
    // The digit check on the first character after any prefix refuses what strtol would otherwise
    // accept: leading blanks, a sign, or a bare "0x", where strtol parses nothing but end lands on
    // the terminating null. For example, "0x7F" gives 127, "-5" and " 5" fail, and "12ms" fails on
    // its trailing text.
    if (errno != 0 || end == text || *end != '\0' || !g_ascii_isxdigit(hex ? text[2] : text[0]) || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Turns a comma-separated list of step names into the DcfStep bit mask. The order of the list is
// ignored, since the steps run in their fixed order, and a name given twice only sets its bit
// again.
bool parse_steps(const std::string& list, unsigned* out) {
    unsigned steps = 0;
    gchar** parts = g_strsplit(list.c_str(), ",", -1);
    // An empty list splits into no parts, so it is refused rather than giving a mask with no
    // steps.
    bool ok = parts[0] != nullptr;
    for (gchar** p = parts; *p && ok; ++p) {
        // Blanks around each name are stripped, so "read, write" gives (1 << DCF_WRITE) | (1 <<
        // DCF_READ) = 0x0C. An empty item, as in "read,,write", matches no name and fails the
        // whole list.
        const std::string name = g_strstrip(*p);
        int found = -1;
        for (int s = 0; s < DCF_STEP_COUNT; ++s)
            if (name == DCF_STEPS[s].name) found = s;
        ok = found >= 0;
        if (ok) steps |= 1u << found;
    }
    g_strfreev(parts);
    *out = steps;
    return ok;
}

// GOption fills these fields with newly allocated strings. The destructor frees them all, so every
// early return of main releases them, and g_free ignores the fields left null.
struct Args {
    gchar* bus = nullptr;
    gchar* node = nullptr;
    gchar* dcf = nullptr;
    gchar* sim = nullptr;
    gchar* steps = nullptr;
    gchar* sdo_timeout = nullptr;
    gchar* store_sub = nullptr;
    gchar* json = nullptr;
    gchar* log = nullptr;
    gboolean version = FALSE;
    ~Args() {
        for (gchar* s : {bus, node, dcf, sim, steps, sdo_timeout, store_sub, json, log}) g_free(s);
    }
};

// Fills opt from the arguments; 0, or the exit status after a message.
int parse_args(int argc, char** argv, Args& a, DcfOptions& opt, bool* done) {
    // The help texts must outlive the option context. They do, because the context is freed right
    // after parsing, before this function returns.
    const std::string bus_help = "CAN bus: " + bus_kinds();
    const std::string sim_help = "Simulated devices for --bus sim, TYPE:NODE[,TYPE:NODE]..., TYPE one of " +
                                 sim_device_types() + " (default " + SIM_DEFAULT_DEVICES + ")";
    GOptionEntry entries[] = {
        {"bus", 'b', 0, G_OPTION_ARG_STRING, &a.bus, bus_help.c_str(), "BUS"},
        {"node", 'n', 0, G_OPTION_ARG_STRING, &a.node, "Node-ID of the device, 1..127", "N"},
        {"dcf", 'd', 0, G_OPTION_ARG_FILENAME, &a.dcf, "The device configuration file", "FILE"},
        {"sim", 0, 0, G_OPTION_ARG_STRING, &a.sim, sim_help.c_str(), "DEVICES"},
        {"steps", 0, 0, G_OPTION_ARG_STRING, &a.steps,
         "Steps to run, comma-separated (default reset,identity,write,read,store)", "LIST"},
        {"sdo-timeout", 0, 0, G_OPTION_ARG_STRING, &a.sdo_timeout, "SDO timeout, 1..60000 ms (default 600)", "MS"},
        {"store-sub", 0, 0, G_OPTION_ARG_STRING, &a.store_sub,
         "Sub-index of 1010h the store step writes, 1..127 (default 1: all parameters)", "N"},
        {"json", 'j', 0, G_OPTION_ARG_FILENAME, &a.json, "Write the report as JSON to FILE (- for stdout)", "FILE"},
        {"log", 'l', 0, G_OPTION_ARG_FILENAME, &a.log,
         "Append every frame seen on the bus, received and sent, to FILE (candump log format)", "FILE"},
        {"version", 'V', 0, G_OPTION_ARG_NONE, &a.version, "Print the version and exit", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GOptionContext* ctx = g_option_context_new("- commission a CANopen device from a DCF");
    g_option_context_add_main_entries(ctx, entries, nullptr);
    g_option_context_set_description(ctx, HELP_DESCRIPTION);
    GError* err = nullptr;
    // Parsing removes the options it recognises from argv, so anything left after argv[0] is an
    // unexpected positional argument.
    const bool parsed = g_option_context_parse(ctx, &argc, &argv, &err);
    g_option_context_free(ctx);
    if (!parsed) {
        const std::string why = err ? err->message : "bad arguments";
        g_clear_error(&err);
        return usage_error(why);
    }
    // --version is handled before the required options are checked, so it works without --bus,
    // --node or --dcf. done tells main to exit 0 at once.
    if (a.version) {
        std::printf("quorvel-dcf %s\n", QV_VERSION);
        *done = true;
        return 0;
    }
    if (argc > 1) return usage_error(std::string("unexpected argument \"") + argv[1] + "\"");
    if (!a.bus) return usage_error("--bus is needed");
    if (!a.node) return usage_error("--node is needed");
    if (!a.dcf || !*a.dcf) return usage_error("--dcf is needed");
    long v = 0;
    opt.bus_value = a.bus;
    opt.dcf_path = a.dcf;
    // Each numeric option is range-checked here, so the narrowing to uint8_t or uint32_t below
    // loses no bits.
    if (!parse_number(a.node, 1, 127, &v))
        return usage_error(std::string("--node ") + a.node + ": not a node-ID 1..127");
    opt.node = static_cast<uint8_t>(v);
    if (a.steps && !parse_steps(a.steps, &opt.steps))
        return usage_error(std::string("--steps ") + a.steps +
                           ": expected step names from reset, identity, write, read, store");
    if (a.sdo_timeout) {
        if (!parse_number(a.sdo_timeout, 1, 60000, &v))
            return usage_error(std::string("--sdo-timeout ") + a.sdo_timeout + ": not a number of ms 1..60000");
        opt.sdo_timeout_ms = static_cast<uint32_t>(v);
    }
    if (a.store_sub) {
        if (!parse_number(a.store_sub, 1, 127, &v))
            return usage_error(std::string("--store-sub ") + a.store_sub + ": not a sub-index 1..127");
        opt.store_subindex = static_cast<uint8_t>(v);
    }
    // An unknown bus value has no backend and counts as not simulated; bus_open reports it later.
    const BusBackend* backend = bus_backend_of(opt.bus_value);
    const bool simulated = backend && backend->arg_form == BusArg::devices;
    if (a.sim && !simulated) return usage_error("--sim needs the simulated bus (--bus sim)");
    // The simulated bus gets the default device set when --sim is absent, and any other bus gets
    // an empty device list.
    opt.sim_devices = a.sim ? a.sim : (simulated ? SIM_DEFAULT_DEVICES : "");
    if (a.json && !*a.json) return usage_error("--json needs a file name or -");
    if (a.log && !*a.log) return usage_error("--log needs a file name");
    // The progress line is only wanted when stderr is a terminal, as the help text says.
    opt.progress = isatty(STDERR_FILENO);
    return 0;
}

// Serves as the pump's note hook and prints the DCF reader's error texts, all on stderr with the
// tool's prefix.
void note(const std::string& line) { std::fprintf(stderr, "quorvel-dcf: %s\n", line.c_str()); }

// Carries everything the idle callback needs behind one pointer. Its references point into main's
// locals, which outlive the main loop that runs the callback.
struct Job {
    const DcfOptions& opt;
    BusPump* pump;
    DcfReport& report;
    GMainLoop* loop;
};

}  // namespace

int main(int argc, char** argv) {
    Args a;
    DcfOptions opt;
    bool done = false;
    // A nonzero result is already the exit status, and its message has been printed.
    if (int rc = parse_args(argc, argv, a, opt, &done)) return rc;
    if (done) return 0;

    DcfReport report;
    std::string why;
    // A DCF that cannot be read, or that lists no object, ends the tool with status 2 before the
    // bus is opened.
    if (dcf_load(opt, &report, &why) != 0) return usage_error(why);
    // The reader's other errors are only reported; the run goes on with the objects the reader did
    // list.
    for (const std::string& e : report.dcf_errors) note("DCF file " + opt.dcf_path + ":   " + e);

    // The report file is opened before anything happens on the bus, so a path that can not
    // be written stops the tool before it writes to a device.
    const bool json_stdout = a.json && std::string(a.json) == "-";
    FILE* json_file = nullptr;
    if (a.json && !json_stdout && !(json_file = std::fopen(a.json, "w")))
        return usage_error(std::string("--json ") + a.json + ": " + g_strerror(errno));
    // Like the JSON file, the frame log is opened before the bus, so a bad path fails before any
    // frame is sent. On failure the JSON file that is already open is closed.
    FrameLog* log = nullptr;
    if (a.log && !(log = frame_log_open(a.log, &why))) {
        if (json_file) std::fclose(json_file);
        return usage_error(why);
    }
    BusHooks out;
    out.received = dcf_frames;
    out.note = note;
    // Frames the pump receives go to dcf_frames, the job's frame handler, and the pump's messages
    // go to note.
    BusPump* pump = bus_pump_new(out);
    Bus* bus = bus_open(opt.bus_value, opt.sim_devices, bus_pump_hooks(pump), &why);
    if (!bus) {
        frame_log_close(log);
        bus_pump_free(pump);
        if (json_file) std::fclose(json_file);
        return usage_error(why);
    }
    // The pump starts before the wait because the wait is for the bus that this pump runs.
    bus_pump_start(pump, bus, BUS_POLL_MS, log);
    // dcf_wait_for_bus gives up after CONNECT_WAIT_US, which the message gives in whole seconds
    // (10 s).
    if (!dcf_wait_for_bus(bus, CONNECT_WAIT_US)) {
        bus_pump_free(pump);
        if (json_file) std::fclose(json_file);
        return usage_error("--bus " + opt.bus_value + ": not connected after " +
                           std::to_string(CONNECT_WAIT_US / G_USEC_PER_SEC) + " s");
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Job job{opt, pump, report, loop};
    // dcf_run starts from an idle source, so it begins once the main loop is running. The callback
    // quits the loop when dcf_run returns, and G_SOURCE_REMOVE keeps it from running a second
    // time.
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* j = static_cast<Job*>(data);
            dcf_run(j->opt, j->pump, &j->report);
            g_main_loop_quit(j->loop);
            return G_SOURCE_REMOVE;
        },
        &job);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    // The pump is released once dcf_run has filled the report and before any output is written.
    bus_pump_free(pump);

    // The JSON text is built only when --json was given. With --json - it replaces the table on
    // stdout; otherwise the table goes to stdout and the JSON to the file.
    const std::string json = a.json ? dcf_json_text(report, QV_VERSION) : "";
    std::fputs(json_stdout ? json.c_str() : dcf_table_text(report).c_str(), stdout);
    std::fflush(stdout);
    if (json_file) {
        const bool written = std::fputs(json.c_str(), json_file) >= 0;
        // If the JSON file cannot be written or closed, the exit status becomes 2 even when the
        // run passed.
        if (std::fclose(json_file) != 0 || !written) {
            note(std::string("--json ") + a.json + ": the report could not be written");
            return DCF_EXIT_USAGE;
        }
    }
    // This is the status dcf_run set, 0 to 4 as the help text lists.
    return report.exit_code;
}
