// SDO transfer speed through the host's simulated bus, as a plug-in in quorvel --bus sim
// sees it with the devices of --sim (which answer at once): the library's frames go through
// the host's send path and the answers come back through the host's bus poll and frame
// delivery. Needs a display (the host gives every plug-in a page); run it under xvfb-run
// where there is none.
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include "bus.h"
#include "canopen.h"
#include "host_api.h"
#include "host_bus.h"
#include "plugin_host.h"
#include "sdo_speed.h"

namespace {

int ticks = 0;
void count_tick() { ++ticks; }

void frames(CanMsg* f, int n) { co_handle_frames(f, n); }
void nop(CanMsg*, int) {}
void (*ops[4])(CanMsg*, int) = {nop, frames, nop, nop};
GtkWidget* init() { return gtk_label_new("bench"); }
void release() {}
int load(int, const char*, const char*) { return 0; }
int save(void*) { return 0; }

}  // namespace

extern "C" {
int qv_send_frame(CanMsg* msg) { return msg ? host_bus_send(*msg) : 0; }
void msg_zero(CanMsg* msg) { std::memset(msg, 0, sizeof *msg); }
void qv_error(const char*) {}
void qvpg_autosave(void) {}
void qvpg_loadrelease_disable(void) {}
void qvpg_loadrelease_enable(void) {}
}

int main() {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "bench_host_sdo_speed: no display (run it under xvfb-run)\n");
        return 0;
    }
    std::string err;
    Bus* bus = bus_open("sim", "generic:5", host_bus_hooks(), &err);
    if (!bus) {
        std::fprintf(stderr, "bench_host_sdo_speed: %s\n", err.c_str());
        return 1;
    }
    // No plug-in folder and a session file that does not exist: nothing is loaded or kept.
    gchar* dir = g_dir_make_tmp("bench_host_sdo_XXXXXX", nullptr);
    gchar* session = g_build_filename(dir ? dir : "/nonexistent", "session.ini", nullptr);
    ph_start(dir ? dir : "/nonexistent", session);
    LoadedPlugin p;
    p.file = p.name = "bench";
    p.author = p.description = "bench";
    p.ops = ops;
    p.init = init;
    p.release = release;
    p.load_session = load;
    p.save_session = save;
    ph_add(p);
    host_bus_start(bus, 5, nullptr);  // the poll period of quorvel
    co_init(count_tick);
    co_node_id = 5;
    co_tick_wait(3);  // power-on boot-up
    if (!sdo_speed::prepare()) {
        std::fprintf(stderr, "bench_host_sdo_speed: the data block could not be written\n");
        return 1;
    }
    sdo_speed::print_header("SDO speed through quorvel's simulated bus");
    sdo_speed::print_row(0, sdo_speed::measure(ticks));
    co_stop();
    host_bus_stop();
    ph_stop();
    if (dir) g_rmdir(dir);
    g_free(session);
    g_free(dir);
    return 0;
}
