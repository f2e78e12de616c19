// SDO transfer speed of the library against a simulated CiA 301 device that answers 0, 1
// or 5 ms of bus time after each request. The simulated bus follows the wall clock as the
// host's sim back-end does: polled every millisecond, and at once after every frame sent.
#include <cstdio>
#include <string>
#include <vector>
#include <glib.h>
#include "bench_host.h"
#include "canopen.h"
#include "sdo_speed.h"
#include "sim_bus.h"
#include "sim_devices.h"

namespace {

SimBus bus;
gint64 last_poll_us = 0;
guint kick_id = 0;
int ticks = 0;

void count_tick() { ++ticks; }

// Lets the wall-clock time since the last poll pass on the bus and hands what the device
// sent to the library.
void poll_bus() {
    const gint64 now = g_get_monotonic_time();
    const uint32_t ms = static_cast<uint32_t>((now - last_poll_us) / 1000);
    last_poll_us += static_cast<gint64>(ms) * 1000;
    sim_bus_advance(bus, ms);
    std::vector<CanMsg> in = sim_bus_take_frames(bus);
    if (!in.empty()) co_handle_frames(in.data(), static_cast<int>(in.size()));
}

gboolean poll_timer(gpointer) {
    poll_bus();
    return G_SOURCE_CONTINUE;
}

gboolean poll_kick(gpointer) {
    kick_id = 0;
    poll_bus();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    std::string err;
    if (sim_bus_add_devices(bus, "generic:5", err) != 0) {
        std::fprintf(stderr, "bench_co_sdo_speed: %s\n", err.c_str());
        return 1;
    }
    last_poll_us = g_get_monotonic_time();
    bench::on_send = [](const CanMsg& m) {
        sim_bus_send(bus, m);
        if (kick_id == 0) kick_id = g_idle_add_full(G_PRIORITY_DEFAULT, poll_kick, nullptr, nullptr);
    };
    const guint timer = g_timeout_add(1, poll_timer, nullptr);
    co_init(count_tick);
    co_node_id = 5;
    co_tick_wait(3);  // power-on boot-up
    if (!sdo_speed::prepare()) {
        std::fprintf(stderr, "bench_co_sdo_speed: the data block could not be written\n");
        return 1;
    }
    sdo_speed::print_header("SDO speed of the library against a simulated device");
    for (uint32_t delay : {0u, 1u, 5u}) {
        sim_bus_device(bus, 5)->faults.answer_delay_ms = delay;
        sdo_speed::print_row(delay, sdo_speed::measure(ticks));
    }
    co_stop();
    g_source_remove(timer);
    return 0;
}
