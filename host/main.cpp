// quorvel: loads the CANopen plug-ins into one window and connects them to a CAN bus
// back-end (the simulated network by default).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include "bus.h"
#include "frame_log.h"
#include "host_api.h"
#include "host_bus.h"
#include "log_pane.h"
#include "main_window.h"
#include "monitor.h"
#include "plugin_host.h"
#include "session_store.h"
#include "sim_devices.h"
#include "stop_request.h"

namespace {

constexpr unsigned BUS_POLL_MS = 5;
// Bit rates of classic CAN (the CiA table's lowest and highest).
constexpr int MIN_BITRATE = 10000;
constexpr int MAX_BITRATE = 1000000;

std::string exe_dir() {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return {};
    gchar* dir = g_path_get_dirname(exe);
    std::string out = dir;
    g_free(dir);
    g_free(exe);
    return out;
}

bool same_dir(const std::string& a, const std::string& b) {
    char* ra = realpath(a.c_str(), nullptr);
    char* rb = realpath(b.c_str(), nullptr);
    bool same = ra && rb && std::string(ra) == rb;
    free(ra);
    free(rb);
    return same;
}

// The build tree's plug-in folder when this is the build tree's quorvel; otherwise the
// installed folder next to the installed program, then the configured install folder.
std::string default_plugin_dir() {
    std::string here = exe_dir();
    if (!here.empty() && same_dir(here, QV_HOST_BUILD_DIR)) return QV_PLUGIN_BUILD_DIR;
    if (!here.empty()) {
        gchar* rel = g_build_filename(here.c_str(), QV_PLUGIN_INSTALL_REL, nullptr);
        std::string out = rel;
        g_free(rel);
        if (g_file_test(out.c_str(), G_FILE_TEST_IS_DIR)) return out;
    }
    return QV_PLUGIN_INSTALL_FULL;
}

// The signals that ask quorvel to stop; each is served by the main loop, also inside a
// plug-in's nested loop, so a request is never lost.
struct StopSignal {
    int signum;
    const char* name;
};
constexpr StopSignal STOP_SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

gboolean on_signal(gpointer data) {
    stop_request(static_cast<const StopSignal*>(data)->name);
    return G_SOURCE_CONTINUE;
}

// The X server is gone (closed, crashed, the session ended): nothing can be shown any
// more, but the plug-ins' settings are still in memory. Save them, then end; Xlib does not
// let this handler return.
int on_display_lost(Display*) {
    static bool once = false;
    if (!once) {
        once = true;
        log_pane_detach();
        int saved = ph_save();
        log_printf("The connection to the X server was lost; %s; quorvel ends",
                   saved == 0 ? "session saved" : "the session could not be saved");
    }
    std::fflush(stderr);
    _exit(1);
}

// --version, answered while the options are read: before a display is opened, so it works
// without one, as --help does.
gboolean print_version(const gchar*, const gchar*, gpointer, GError**) {
    std::printf("quorvel %s\n", QV_VERSION);
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    gchar* bus_kind = nullptr;
    gchar* plugin_dir = nullptr;
    gchar* session_file = nullptr;
    gchar* sim_devices = nullptr;
    gchar* log_file = nullptr;
    gint bitrate = static_cast<gint>(DEFAULT_BITRATE);
    std::string bus_help = "CAN bus back-end: " + bus_kinds() + " (default sim)";
    std::string sim_help = "Simulated devices TYPE:NODE[,TYPE:NODE]..., TYPE one of " + sim_device_types() +
                           " (default " + SIM_DEFAULT_DEVICES + ")";
    GOptionEntry entries[] = {
        {"bus", 'b', 0, G_OPTION_ARG_STRING, &bus_kind, bus_help.c_str(), "BUS"},
        {"plugins", 'p', 0, G_OPTION_ARG_FILENAME, &plugin_dir, "Folder with the plug-in libraries", "DIR"},
        {"session", 's', 0, G_OPTION_ARG_FILENAME, &session_file,
         "Session file (default $XDG_CONFIG_HOME/quorvel/session.ini)", "FILE"},
        {"sim", 0, 0, G_OPTION_ARG_STRING, &sim_devices, sim_help.c_str(), "DEVICES"},
        {"log", 'l', 0, G_OPTION_ARG_FILENAME, &log_file,
         "Append every frame seen on the bus, received and sent, to FILE (candump log format)", "FILE"},
        {"bitrate", 0, 0, G_OPTION_ARG_INT, &bitrate,
         "Bit rate of the bus in bit/s, for the bus load of the status line (default 500000)", "BITS"},
        {"version", 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK, reinterpret_cast<gpointer>(print_version),
         "Print the version of quorvel and exit", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GError* err = nullptr;
    if (!gtk_init_with_args(&argc, &argv, "- CAN bus monitor with CANopen plug-ins", entries, nullptr, &err)) {
        std::fprintf(stderr, "quorvel: %s\n", err ? err->message : "can not open the display");
        g_clear_error(&err);
        return 2;
    }

    if (session_file && !*session_file) {
        std::fprintf(stderr, "quorvel: --session needs a file name\n");
        return 2;
    }
    std::string kind = bus_kind ? bus_kind : "sim";
    const BusBackend* backend = bus_backend_of(kind);
    const bool simulated = backend && backend->arg_form == BusArg::devices;
    if (sim_devices && !simulated) {
        std::fprintf(stderr, "quorvel: --sim needs the simulated bus (--bus sim)\n");
        return 2;
    }
    if (log_file && !*log_file) {
        std::fprintf(stderr, "quorvel: --log needs a file name\n");
        return 2;
    }
    if (bitrate < MIN_BITRATE || bitrate > MAX_BITRATE) {
        std::fprintf(stderr, "quorvel: --bitrate %d: expected %d to %d bit/s\n", bitrate, MIN_BITRATE, MAX_BITRATE);
        return 2;
    }
    // GTK's file chooser records each chosen file in the user's data folder
    // (recently-used.xbel) and warns when that folder does not exist, as on a new account.
    g_mkdir_with_parents(g_get_user_data_dir(), 0700);
    std::string devices = sim_devices ? sim_devices : (simulated ? SIM_DEFAULT_DEVICES : "");
    std::string why;
    FrameLog* frame_log = nullptr;
    if (log_file && !(frame_log = frame_log_open(log_file, &why))) {
        std::fprintf(stderr, "quorvel: %s\n", why.c_str());
        return 2;
    }
    Bus* bus = bus_open(kind, devices, host_bus_hooks(), &why);
    if (!bus) {
        std::fprintf(stderr, "quorvel: %s\n", why.c_str());
        frame_log_close(frame_log);
        return 2;
    }

    std::string dir = plugin_dir ? plugin_dir : default_plugin_dir();
    std::string session = session_file ? session_file : ss_default_path();
    g_free(bus_kind);
    g_free(plugin_dir);
    g_free(session_file);
    g_free(sim_devices);
    std::string log_path = log_file ? log_file : "";
    g_free(log_file);

    // Before anything is loaded: a stop request during start-up is served by the main loop
    // (save, release) instead of killing the process. The handlers stay until the end, so
    // a late request while quorvel saves and releases can not kill it half-way.
    for (const StopSignal& sig : STOP_SIGNALS) g_unix_signal_add(sig.signum, on_signal, const_cast<StopSignal*>(&sig));
    XSetIOErrorHandler(on_display_lost);

    mon_init(static_cast<uint32_t>(bitrate));
    GtkWidget* win = mw_create(kind.c_str());
    log_printf("Bus: %s%s%s; plug-ins from %s; session %s%s%s", kind.c_str(), devices.empty() ? "" : " with ",
               devices.c_str(), dir.c_str(), session.c_str(), log_path.empty() ? "" : "; frames logged to ",
               log_path.c_str());
    ph_start(dir, session);
    host_bus_start(bus, BUS_POLL_MS, frame_log);
    int loaded = ph_load_all();
    std::string names;  // the pages in their order, for the log and for scripts reading stderr
    for (const LoadedPlugin& p : ph_plugins()) names += (names.empty() ? ": " : ", ") + std::string(p.name);
    log_printf("%d plug-in(s) loaded%s", loaded, names.c_str());
    mw_fit_window(win);
    mw_restore_session(win);
    gtk_widget_show(win);

    if (!stop_granted_early()) gtk_main();

    ph_save();
    ph_stop();
    host_bus_stop();
    qv_mainwin = nullptr;
    gtk_widget_destroy(win);
    return 0;
}
