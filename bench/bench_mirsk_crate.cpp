// Mirsk with a full crate: 18 simulated supplies, each sending TPDO2 and TPDO3 at 100 Hz,
// for 60 s of bus time while their outputs ramp and 30 s more at their setpoint. Prints,
// for each stretch, the processor time that Mirsk's frames handler and its tick take per
// second of bus time, as a share of one core, and the time GTK then spends drawing the
// changed rows (page shown in a window).
#include <time.h>
#include <cstdio>
#include <string>
#include <vector>
#include <gtk/gtk.h>
#include "co_core.h"
#include "mk_state.h"
#include "mk_page.h"
#include "mk_proto.h"
#include "plugin_export.h"
#include "sim_bus.h"
#include "sim_hv_supply.h"

namespace {

constexpr int SUPPLIES = 18;
constexpr uint32_t STEP_MS = 10;  // one tick of the older library build
constexpr uint32_t BUS_TIME_MS = 60000;
constexpr uint32_t STEADY_TIME_MS = 30000;

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void send(SimBus& bus, uint32_t id, std::initializer_list<uint8_t> data) { sim_bus_send(bus, sim_frame(id, data)); }

// 18 supplies, operational, sending every TPDO at least every 10 ms, switched on and
// ramping to 3000 V at 50 V/s, so that the readings change for the whole minute.
bool build_crate(SimBus& bus) {
    std::string err;
    for (uint8_t n = 1; n <= SUPPLIES; ++n) {
        SimPsuOptions opt = sim_psu_options(n);
        opt.pdo_period_ms = 10;
        opt.load_ohm = 4000000;
        SimDevice dev;
        if (sim_psu_make(n, opt, dev, err) != 0 || sim_bus_add_device(bus, std::move(dev), err) != 0) {
            std::fprintf(stderr, "bench_mirsk_crate: %s\n", err.c_str());
            return false;
        }
    }
    sim_bus_advance(bus, 100);  // power-on boot-ups
    send(bus, 0x000, {0x01, 0x00});
    for (uint8_t n = 1; n <= SUPPLIES; ++n) {
        send(bus, 0x600u + n, {0x2F, 0x23, 0x64, 0x00, 0x01, 0, 0, 0});     // 6423h = 1
        send(bus, 0x600u + n, {0x23, 0x22, 0x20, 0x00, 0x50, 0xC3, 0, 0});  // 2022h = 50000 mV/s
    }
    sim_bus_advance(bus, 20);
    for (uint8_t n = 1; n <= SUPPLIES; ++n) {
        send(bus, 0x300u + n, {0xC0, 0xC6, 0x2D, 0x00});  // 3000000 mV
        send(bus, 0x200u + n, {0x01});
    }
    sim_bus_advance(bus, 20);
    sim_bus_take_frames(bus);
    return true;
}

// The rows as a search leaves them: every supply present, operational, supervised.
void fill_table() {
    for (int row = 0; row < SUPPLIES; ++row) {
        CrateNode& n = crate_nodes[row];
        n.node_id = static_cast<uint8_t>(row + 1);
        crate_node_reset(n);
        n.present = 1;
        n.refresh = CRATE_REFRESH_NONE;
        n.nmt_state = CO_STATE_OPERATIONAL;
        n.setpoint_mv = 3000000;
        n.hb_time_ms = 1200;
        n.hb_countdown = co_ticks_for_ms(1200);
        mk_page_blank_row(row);
    }
}

// One stretch of bus time, the tick run once per 10 ms as the host would; prints its figures.
void run_phase(SimBus& bus, const char* what, uint32_t bus_ms) {
    double handler_s = 0, tick_s = 0, draw_s = 0;
    long frames = 0;
    for (uint32_t t = 0; t < bus_ms; t += STEP_MS) {
        sim_bus_advance(bus, STEP_MS);
        std::vector<CanMsg> in = sim_bus_take_frames(bus);
        frames += static_cast<long>(in.size());
        const double c0 = thread_cpu_seconds();
        qvp_ops[1](in.data(), static_cast<int>(in.size()));
        const double c1 = thread_cpu_seconds();
        co_tick();
        const double c2 = thread_cpu_seconds();
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        const double c3 = thread_cpu_seconds();
        handler_s += c1 - c0;
        tick_s += c2 - c1;
        draw_s += c3 - c2;
    }
    const double bus_s = bus_ms / 1000.0;
    std::printf("Mirsk crate, %s: %d supplies, TPDO2 and TPDO3 at 100 Hz, %.0f s of bus time, %ld frames\n", what,
                SUPPLIES, bus_s, frames);
    std::printf("  frames handler %.3f ms + tick %.3f ms per s of bus time = %.3f %% of one core\n",
                1000 * handler_s / bus_s, 1000 * tick_s / bus_s, 100 * (handler_s + tick_s) / bus_s);
    std::printf("  GTK drawing of the changed rows afterwards: %.3f %% of one core\n", 100 * draw_s / bus_s);
    std::printf("  all of it: %.3f %% of one core (goal < 3 %%)\n", 100 * (handler_s + tick_s + draw_s) / bus_s);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bench_mirsk_crate: no display (run under xvfb-run -a)\n");
        return 1;
    }
    SimBus bus;
    if (!build_crate(bus)) return 1;
    GtkWidget* page = qvpg_init();
    // The benchmark runs the tick itself, once per 10 ms of bus time.
    co_stop();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), page);
    gtk_widget_show_all(window);
    fill_table();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);

    run_phase(bus, "ramping to 3000 V at 50 V/s", BUS_TIME_MS);
    // The outputs have reached their setpoint: the supplies go on sending, nothing changes.
    run_phase(bus, "at 3000 V, readings steady", STEADY_TIME_MS);
    std::printf("  at the end row 1 holds %d mV, %d uA\n", crate_nodes[0].voltage_mv, crate_nodes[0].current_ua);
    qvpg_release();
    gtk_widget_destroy(window);
    return 0;
}
