// quorvel: loads the CANopen plug-ins into one window and connects them to a CAN bus
// back-end (the simulated network by default).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include "bus.h"
#include "host_api.h"
#include "host_bus.h"
#include "log_pane.h"
#include "main_window.h"
#include "plugin_host.h"
#include "session_store.h"

namespace {

constexpr unsigned kBusPollMs = 5;
// Devices on the simulated bus when --sim is not given: the walk-through's sample device, a
// generic device, an HV DAC, and a crate of three high-voltage supplies (127 is their
// factory node-ID).
constexpr const char* kDefaultSimDevices = "sample:5,generic:6,hvdac:1,psu:125,psu:126,psu:127";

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

gboolean on_signal(gpointer) {
    mw_request_quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gchar* bus_kind = nullptr;
    gchar* plugin_dir = nullptr;
    gchar* session_file = nullptr;
    gchar* sim_devices = nullptr;
    std::string bus_help = "CAN bus back-end: " + bus_kinds() + " (default sim)";
    std::string sim_help = "Simulated devices TYPE:NODE[,TYPE:NODE]..., TYPE one of " + bus_sim_device_types() +
                           " (default " + kDefaultSimDevices + ")";
    GOptionEntry entries[] = {
        {"bus", 'b', 0, G_OPTION_ARG_STRING, &bus_kind, bus_help.c_str(), "BUS"},
        {"plugins", 'p', 0, G_OPTION_ARG_FILENAME, &plugin_dir, "Folder with the plug-in libraries", "DIR"},
        {"session", 's', 0, G_OPTION_ARG_FILENAME, &session_file,
         "Session file (default $XDG_CONFIG_HOME/quorvel/session.ini)", "FILE"},
        {"sim", 0, 0, G_OPTION_ARG_STRING, &sim_devices, sim_help.c_str(), "DEVICES"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GError* err = nullptr;
    if (!gtk_init_with_args(&argc, &argv, "- CAN bus monitor with CANopen plug-ins", entries, nullptr, &err)) {
        std::fprintf(stderr, "quorvel: %s\n", err ? err->message : "can not open the display");
        g_clear_error(&err);
        return 2;
    }

    std::string kind = bus_kind ? bus_kind : "sim";
    std::string devices = sim_devices ? sim_devices : (kind == "sim" ? kDefaultSimDevices : "");
    std::string why;
    Bus* bus = bus_open(kind, devices, &why);
    if (!bus) {
        std::fprintf(stderr, "quorvel: %s\n", why.c_str());
        return 2;
    }

    std::string dir = plugin_dir ? plugin_dir : default_plugin_dir();
    std::string session = session_file ? session_file : ss_default_path();
    g_free(bus_kind);
    g_free(plugin_dir);
    g_free(session_file);
    g_free(sim_devices);

    // Before anything is loaded: a stop request during start-up is served by the main loop
    // (save, release) instead of killing the process.
    guint sigint = g_unix_signal_add(SIGINT, on_signal, nullptr);
    guint sigterm = g_unix_signal_add(SIGTERM, on_signal, nullptr);

    GtkWidget* win = mw_create(bus_name(bus));
    gtk_widget_show_all(win);
    log_printf("Bus: %s%s%s; plug-ins from %s; session %s", bus_name(bus), devices.empty() ? "" : " with ",
               devices.c_str(), dir.c_str(), session.c_str());
    ph_start(dir, session);
    host_bus_start(bus, kBusPollMs);
    int loaded = ph_load_all();
    log_printf("%d plug-in(s) loaded", loaded);

    if (!mw_quit_requested()) gtk_main();
    g_source_remove(sigint);
    g_source_remove(sigterm);

    ph_save();
    ph_stop();
    host_bus_stop();
    qv_mainwin = nullptr;
    gtk_widget_destroy(win);
    return 0;
}
