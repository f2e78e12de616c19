// The bus monitor under a full bus: quorvel's window with the trace fed from the simulated
// bus at 1 Mbit/s (8,000 eight-byte frames per second), CPU per second of bus time with the
// trace shown and following the newest frame, and hidden; a burst of 100,000 frames; the
// memory after 1,000,000 frames. Needs a display (xvfb-run where there is none); the X
// server's own drawing is not counted. No plug-ins are loaded: the figures are the host's.
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include "bus.h"
#include "bus_meter.h"
#include "host_bus.h"
#include "main_window.h"
#include "monitor.h"
#include "plugin_host.h"
#include "sim_bus.h"
#include "sim_devices.h"
#include "trace_model.h"

namespace {

constexpr uint32_t BITRATE = 1000000;
constexpr int FRAMES_PER_MS = 8;  // 8,000 frames/s: a 1 Mbit/s bus full of 8-byte frames
constexpr int PHASE_SECONDS = 5;
constexpr int BURST_FRAMES = 100000;
constexpr long MEMORY_FRAMES = 1000000;

bool g_traffic = true;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double rss_mib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

CanMsg pdo(uint32_t n) {
    return sim_frame(0x181 + n % 8, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), 0x11, 0x22, 0x33, 0x44, 0x55});
}

// A device that fills the bus: eight transmit PDOs every simulated millisecond.
SimBus* traffic_bus() {
    auto* bus = new SimBus;
    bus->log_limit = 0;
    SimDevice dev;
    std::string err;
    if (sim_make_device("generic", 100, dev, err) != 0) std::fprintf(stderr, "%s\n", err.c_str());
    dev.hooks.on_tick = [](SimDevice& d, uint32_t now_ms) {
        if (!g_traffic) return;
        for (int k = 0; k < FRAMES_PER_MS; ++k) sim_dev_emit(d, pdo(now_ms * FRAMES_PER_MS + k));
    };
    sim_bus_add_device(*bus, std::move(dev), err);
    return bus;
}

// The simulated bus as a back-end of the host, like "sim".
const BusBackend TRAFFIC_BUS = {
    "sim",
    "sim",
    BusArg::none,
    BusReach::program,
    nullptr,
    [](void* s, const CanMsg& m) { return sim_bus_send(*static_cast<SimBus*>(s), m), 1; },
    [](void* s, uint32_t ms, std::vector<CanMsg>* out) {
        auto* bus = static_cast<SimBus*>(s);
        sim_bus_advance(*bus, ms);
        for (const CanMsg& m : sim_bus_take_frames(*bus)) out->push_back(m);
    },
    [](void* s) { delete static_cast<SimBus*>(s); },
    [](void*) -> std::string { return "sim"; },
    nullptr,
    nullptr,
    nullptr,  // polled all the time: its device sends every millisecond
};

void run_main_loop_for(unsigned ms) {
    g_timeout_add(
        ms,
        [](gpointer) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();
}

void pump_until(const std::function<bool()>& done) {
    while (!done()) gtk_main_iteration_do(TRUE);
}

// The CPU this process spends per second of bus time, while the bus is full.
double phase(const char* what, bool shown, SimBus* sim, double sim_share) {
    mon_set_shown(shown);
    run_main_loop_for(500);  // settle
    const uint32_t bus0 = sim->now_ms;
    const size_t frames0 = static_cast<size_t>(mon_buffer().end);
    const double c0 = cpu_seconds();
    run_main_loop_for(PHASE_SECONDS * 1000);
    const double cpu = cpu_seconds() - c0;
    const double bus_s = (sim->now_ms - bus0) / 1000.0;
    const double frames = static_cast<double>(mon_buffer().end - frames0);
    const double share = cpu / bus_s * 100.0;
    std::printf(
        "%-26s %.0f frames/s for %.1f s of bus time: %.2f%% of one core (the simulated bus %.2f%%, "
        "the host %.2f%%)\n",
        what, frames / bus_s, bus_s, share, sim_share, share - sim_share);
    return share - sim_share;
}

// What the simulated bus alone costs per second of bus time, polled every 5 ms as the host does.
double simulation_share() {
    SimBus* bus = traffic_bus();
    const double c0 = cpu_seconds();
    constexpr uint32_t PHASE_MS = PHASE_SECONDS * 1000;
    for (uint32_t t = 0; t < PHASE_MS; t += 5) {
        sim_bus_advance(*bus, 5);
        sim_bus_take_frames(*bus);
    }
    const double share = (cpu_seconds() - c0) / (PHASE_MS / 1000.0) * 100.0;
    delete bus;
    return share;
}

bool last_row_visible() {
    GtkTreePath *a = nullptr, *b = nullptr;
    if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(mon_trace_view()), &a, &b)) return false;
    const int last = gtk_tree_path_get_indices(b)[0];
    gtk_tree_path_free(a);
    gtk_tree_path_free(b);
    return last == trace_model_rows(mon_trace_model()) - 1;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* tmp = g_dir_make_tmp("qvbench-XXXXXX", nullptr);
    mon_init(BITRATE);
    GtkWidget* win = mw_create("sim");
    ph_start(tmp, std::string(tmp) + "/session.ini");
    gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
    gtk_widget_show(win);
    mon_set_shown(true);
    pump_until([&] { return gtk_widget_get_mapped(mon_trace_view()); });
    const double rss_start = rss_mib();

    const double sim_share = simulation_share();
    SimBus* sim = traffic_bus();
    host_bus_start(bus_wrap(&TRAFFIC_BUS, sim), 5, nullptr);

    std::printf("bus monitor, %s, trace of %zu frames\n", bitrate_text(BITRATE).c_str(), TRACE_CAPACITY);
    const double shown = phase("trace shown, following:", true, sim, sim_share);
    std::printf("  the list follows the newest frame: %s\n", last_row_visible() ? "yes" : "NO");
    const double hidden = phase("trace hidden:", false, sim, sim_share);
    std::printf("  status line: %s\n", mon_status_text().c_str());

    // A burst: 100,000 frames arrive faster than the window is drawn (100 batches of 1,000).
    g_traffic = false;
    run_main_loop_for(300);
    mon_set_shown(true);
    run_main_loop_for(300);
    std::vector<CanMsg> batch(1000);
    const gint64 w0 = g_get_monotonic_time();
    const double c0 = cpu_seconds();
    for (int b = 0; b < BURST_FRAMES / 1000; ++b) {
        for (int i = 0; i < 1000; ++i) batch[i] = pdo(static_cast<uint32_t>(b * 1000 + i));
        host_bus_deliver(batch.data(), static_cast<int>(batch.size()));
    }
    pump_until(
        [] { return trace_model_rows(mon_trace_model()) == static_cast<int>(TRACE_CAPACITY) && last_row_visible(); });
    std::printf("burst of %d frames: listed and scrolled to the newest after %.0f ms, %.0f ms of CPU\n", BURST_FRAMES,
                (g_get_monotonic_time() - w0) / 1000.0, (cpu_seconds() - c0) * 1000.0);

    // Memory: the ring is full (the frames above filled it); from there on nothing grows.
    std::printf("memory (resident): %.1f MiB before the first frame; with the ring full, after more frames:",
                rss_start);
    long fed = 0;
    for (long mark : {0L, 100000L, 250000L, 500000L, 750000L, MEMORY_FRAMES}) {
        for (; fed < mark; fed += 40) {
            for (int i = 0; i < 40; ++i) batch[i] = pdo(static_cast<uint32_t>(fed + i));
            host_bus_deliver(batch.data(), 40);
            if (fed % 4000 == 0)
                while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        }
        run_main_loop_for(200);
        std::printf(" %ld: %.1f MiB%s", mark, rss_mib(), mark == MEMORY_FRAMES ? "\n" : ",");
    }
    std::fflush(stdout);

    const bool ok = shown < 10.0 && hidden < 2.0;
    std::printf("goals (host: under 10%% shown, under 2%% hidden): %s\n", ok ? "met" : "NOT met");
    host_bus_stop();
    ph_stop();
    gtk_widget_destroy(win);
    g_rmdir((std::string(tmp) + "/session.ini").c_str());
    g_remove((std::string(tmp) + "/session.ini").c_str());
    g_rmdir(tmp);
    g_free(tmp);
    return 0;
}
