// quorvel-sim: the simulated CANopen devices of quorvel's --sim on a real bus (SocketCAN or
// socketcand), so that other programs on that bus can talk to them. Ends cleanly on SIGINT
// and SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>
#include <glib-unix.h>
#include <glib.h>
#include "bus_pump.h"
#include "sim_devices.h"

namespace {

// Poll interval in milliseconds for both pumps.
constexpr unsigned POLL_MS = 5;
// Status for wrong usage or a bus that cannot be opened; a run ended by a signal returns 0.
constexpr int EXIT_USAGE = 2;

int usage_error(const std::string& text) {
    std::fprintf(stderr, "quorvel-sim: %s (see quorvel-sim --help)\n", text.c_str());
    return EXIT_USAGE;
}

void note(const std::string& line) { std::fprintf(stderr, "quorvel-sim: %s\n", line.c_str()); }

// The two sides: the real bus (with the frame log) and the simulated devices. Each side's
// batches are sent to the other side.
BusPump* g_network = nullptr;
// The pumps are global because the received hooks are captureless lambdas, which can reach the
// other side's pump only through a global.
BusPump* g_devices = nullptr;
GMainLoop* g_loop = nullptr;
// Name of the signal that stopped the tool; it stays null while the tool runs.
const char* g_stopped_by = nullptr;

// Sends the frames one at a time through the destination pump; the capture times are not passed
// on.
void forward(BusPump* to, const CanMsg* frames, int count) {
    for (int i = 0; i < count; ++i) bus_pump_send(to, frames[i]);
}

struct StopSignal {
    int signum;
    const char* name;
};
constexpr StopSignal STOP_SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};

// Runs from the main loop, not inside the signal handler, so it may quit the loop. Keeping the
// source means a later signal sets the name again, and a signal that arrives before the loop
// exists only records its name.
gboolean on_signal(gpointer data) {
    g_stopped_by = static_cast<const StopSignal*>(data)->name;
    if (g_loop) g_main_loop_quit(g_loop);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gchar* bus_value = nullptr;
    gchar* sim = nullptr;
    gchar* log_file = nullptr;
    gboolean version = FALSE;
    const std::string bus_help = "The CAN bus the devices join: " + bus_kinds(true);
    const std::string sim_help = "The devices, TYPE:NODE[,TYPE:NODE]..., TYPE one of " + sim_device_types() +
                                 " (default " + SIM_DEFAULT_DEVICES + ")";
    GOptionEntry entries[] = {
        {"bus", 'b', 0, G_OPTION_ARG_STRING, &bus_value, bus_help.c_str(), "BUS"},
        {"sim", 0, 0, G_OPTION_ARG_STRING, &sim, sim_help.c_str(), "DEVICES"},
        {"log", 'l', 0, G_OPTION_ARG_FILENAME, &log_file,
         "Append every frame seen on the bus, received and sent, to FILE (candump log format)", "FILE"},
        {"version", 'V', 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GOptionContext* ctx = g_option_context_new("- quorvel's simulated CANopen devices on a real CAN bus");
    g_option_context_add_main_entries(ctx, entries, nullptr);
    g_option_context_set_description(ctx,
                                     "Runs until SIGINT (Ctrl-C) or SIGTERM, then closes the bus and the log.\n"
                                     "Exit status: 0 after such a stop; 2 wrong usage or a bus that can not be "
                                     "opened.\n");
    GError* err = nullptr;
    const bool parsed = g_option_context_parse(ctx, &argc, &argv, &err);
    g_option_context_free(ctx);
    if (!parsed) {
        const std::string why = err ? err->message : "bad arguments";
        g_clear_error(&err);
        return usage_error(why);
    }
    if (version) {
        std::printf("quorvel-sim %s\n", QV_VERSION);
        return 0;
    }
    if (argc > 1) return usage_error(std::string("unexpected argument \"") + argv[1] + "\"");
    if (!bus_value) return usage_error("--bus is needed");
    // The option strings are copied into std::string before they are freed, so nothing later
    // refers to GOption's allocations.
    const std::string kind = bus_value;
    const std::string devices = sim ? sim : SIM_DEFAULT_DEVICES;
    const std::string log_path = log_file ? log_file : "";
    const bool log_given = log_file != nullptr;
    g_free(bus_value);
    g_free(sim);
    g_free(log_file);
    const BusBackend* backend = bus_backend_of(kind);
    // Only a bus that other programs can reach fits here. An unknown value passes this check and
    // then fails in bus_open.
    if (backend && backend->reach != BusReach::network)
        return usage_error("--bus " + kind + ": the devices need a bus that other programs share (" + bus_kinds(true) +
                           ")");
    if (log_given && log_path.empty()) return usage_error("--log needs a file name");

    BusHooks to_network;
    // Frames the simulated devices send go out on the real bus.
    to_network.received = [](const CanMsg* f, int n, const int64_t*) { forward(g_network, f, n); };
    to_network.note = note;
    g_devices = bus_pump_new(to_network);
    std::string why;
    // The simulated bus is opened first but started last, once the real bus is up.
    Bus* sim_bus = bus_open("sim", devices, bus_pump_hooks(g_devices), &why);
    if (!sim_bus) {
        bus_pump_free(g_devices);
        return usage_error(why);
    }
    FrameLog* log = nullptr;
    // An empty path means no log, since --log "" was already refused.
    if (!log_path.empty() && !(log = frame_log_open(log_path, &why))) {
        bus_close(sim_bus);
        bus_pump_free(g_devices);
        return usage_error(why);
    }
    BusHooks to_devices;
    // Frames from the real bus go to the simulated devices.
    to_devices.received = [](const CanMsg* f, int n, const int64_t*) { forward(g_devices, f, n); };
    to_devices.note = note;
    g_network = bus_pump_new(to_devices);
    Bus* network = bus_open(kind, "", bus_pump_hooks(g_network), &why);
    if (!network) {
        frame_log_close(log);
        bus_close(sim_bus);
        bus_pump_free(g_devices);
        bus_pump_free(g_network);
        return usage_error(why);
    }

    // glib's unix signal sources deliver SIGINT and SIGTERM through the main loop. The StopSignal
    // entries are static, so the pointers stay valid; the cast only fits gpointer, and on_signal
    // only reads through it.
    for (const StopSignal& sig : STOP_SIGNALS) g_unix_signal_add(sig.signum, on_signal, const_cast<StopSignal*>(&sig));
    g_loop = g_main_loop_new(nullptr, FALSE);
    bus_pump_start(g_network, network, POLL_MS, log);
    // The devices power on (and send their boot-up) once the bus takes frames.
    while (!bus_ready(network) && !g_stopped_by) g_main_context_iteration(nullptr, TRUE);
    // The devices start only once the real bus takes frames, so the boot-up frames they send on
    // power-on reach it. A signal during the wait skips starting them.
    if (!g_stopped_by) {
        bus_pump_start(g_devices, sim_bus, POLL_MS, nullptr);
        note(devices + " on " + kind + (log_path.empty() ? "" : "; frames logged to " + log_path));
        g_main_loop_run(g_loop);
    } else {
        // The devices' bus was never handed to its pump, so it is closed here directly.
        bus_close(sim_bus);
    }
    // The text falls back to "stop" when g_stopped_by was never set.
    note(std::string(g_stopped_by ? g_stopped_by : "stop") + ": devices and bus closed");
    bus_pump_free(g_devices);
    bus_pump_free(g_network);
    g_main_loop_unref(g_loop);
    // Every stop ends with 0, as the help text says.
    return 0;
}
