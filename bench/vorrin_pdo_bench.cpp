// Vorrin under a full PDO load: the real plug-in, found on a simulated HV DAC that sends
// all 128 ADC channels by PDO at 1000 channels per second (plus its analogue inputs), for
// 60 s of bus time. Prints the CPU time of the plug-in's frames handler and of its tick
// (library steps and status refresh, with the GTK work it queues) per second of bus time,
// as a share of one core. Needs a display: run under xvfb-run -a.
//
//   vorrin_pdo_bench [bus seconds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <gtk/gtk.h>
#include "sim_bus.h"
#include "sim_hv_dac.h"
#include "test_host.h"
#include "tick_count.h"
#include "widget_find.h"

namespace {

constexpr uint8_t NODE_UNDER_TEST = 1;
constexpr uint32_t TICK_MS = 20;

struct Bench {
    SimBus bus;
    th::Plugin p;
    GtkWidget* page = nullptr;
};

double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// While the plug-in waits on the bus (Find, the writes), the bus moves with the clock.
gboolean advance_bus(gpointer data) {
    auto* b = static_cast<Bench*>(data);
    sim_bus_advance(b->bus, 5);
    std::vector<CanMsg> in = sim_bus_take_frames(b->bus);
    if (!in.empty()) b->p.ops[1](in.data(), static_cast<int>(in.size()));
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    const double bus_seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "vorrin_pdo_bench needs a display: run under xvfb-run -a\n");
        return 1;
    }
    setenv("QV_PLUGIN_DIR", QV_PLUGIN_BUILD_DIR, 0);
    Bench b;
    b.bus.log_limit = 0;
    std::string err;
    SimDevice dev;
    if (sim_hv_dac_make(NODE_UNDER_TEST, SimHvDacOptions{}, dev, err) != 0 ||
        sim_bus_add_device(b.bus, std::move(dev), err) != 0) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    th::reset();
    th::host().on_send = [&b](const CanMsg& m) { sim_bus_send(b.bus, m); };
    b.p = th::load_plugin("vorrin");
    if (!b.p.handle) {
        std::fprintf(stderr, "%s\n", b.p.error.c_str());
        return 1;
    }
    b.page = b.p.init();
    g_object_ref_sink(b.page);
    // Channels 1..12 on the page, found on node 1, conversion rate 1000, ADC PDOs on.
    std::vector<std::pair<std::string, std::string>> session = {{"ps_nodesel", "1"}};
    for (int i = 1; i <= 12; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "HVDAC_number_%02d", i);
        session.emplace_back(key, std::to_string(i * 10));
    }
    b.p.restore(session);
    guint timer = g_timeout_add(5, advance_bus, &b);
    bool ok = th::click(b.page, "     Find     ");
    GtkWidget* rate = th::find_by_type(b.page, GTK_TYPE_SPIN_BUTTON, 0);
    if (ok && rate) {
        th::set_spin(rate, 1000);
        ok = th::click(b.page, "Chans per Sec") &&
             th::click(b.page, "Enable TPDO ");  // ADC U (CiA 401 reads "Disable TPDO")
    }
    g_source_remove(timer);
    if (!ok) {
        std::fprintf(stderr, "the simulated HV DAC was not found or not configured\n");
        return 1;
    }
    th::pump(200);
    sim_bus_take_frames(b.bus);

    // From here the bus moves 20 ms per tick and each tick is dispatched at once, so the run
    // takes no longer than its CPU time. The tick is the one source of priority 100.
    GSource* tick = nullptr;
    for (guint id = 1; id < 100000 && tick == nullptr; ++id) {
        GSource* s = g_main_context_find_source_by_id(nullptr, id);
        if (s != nullptr && g_source_get_priority(s) == G_PRIORITY_HIGH_IDLE) tick = s;
    }
    if (tick == nullptr) {
        std::fprintf(stderr, "no tick source found\n");
        return 1;
    }
    const long ticks = static_cast<long>(bus_seconds * 1000.0 / TICK_MS);
    const long ticks0 = th::ticks();
    double handler_s = 0, tick_s = 0;
    long frames = 0;
    for (long t = 0; t < ticks; ++t) {
        sim_bus_advance(b.bus, TICK_MS);
        std::vector<CanMsg> in = sim_bus_take_frames(b.bus);
        frames += static_cast<long>(in.size());
        double c0 = thread_cpu_s();
        if (!in.empty()) b.p.ops[1](in.data(), static_cast<int>(in.size()));
        handler_s += thread_cpu_s() - c0;
        g_source_set_ready_time(tick, 0);
        c0 = thread_cpu_s();
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        tick_s += thread_cpu_s() - c0;
    }
    const double secs = ticks * TICK_MS / 1000.0;
    const long dispatched = th::ticks() - ticks0;
    GtkWidget* adc = th::find_after_label(b.page, "        ADC U value", GTK_TYPE_ENTRY);
    std::printf(
        "Vorrin, HV DAC at 1000 channels/s by PDO: %ld frames in %.0f s of bus time (%.0f frames/s), "
        "%ld ticks\n",
        frames, secs, frames / secs, dispatched);
    std::printf("  frames handler %.3f ms + tick %.3f ms of CPU per bus second = %.3f%% of one core (goal < 1%%)\n",
                handler_s / secs * 1000.0, tick_s / secs * 1000.0, (handler_s + tick_s) / secs * 100.0);
    std::printf("  first row (channel 10) shows %s\n", adc ? th::entry_text(adc).c_str() : "?");

    b.p.release();
    th::pump();
    gtk_widget_destroy(b.page);
    g_object_unref(b.page);
    th::unload_plugin(b.p);
    return 0;
}
