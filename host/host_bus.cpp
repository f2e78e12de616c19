// The host's bus pump: batches to the bus monitor and the plug-ins, notes to the log pane.
#include "host_bus.h"
#include "bus_pump.h"
#include "log_pane.h"
#include "monitor.h"
#include "plugin_host.h"

namespace {

// Built once, on the first call of any function here, so all of them share one pump and its hooks.
BusPump* pump() {
    static BusPump* const p = [] {
        BusHooks out;
        // Each received batch is traced as RX first, with the bus's capture times, and only then
        // handed to ph_deliver.
        out.received = [](const CanMsg* frames, int count, const int64_t* capture_us) {
            mon_frames(frames, count, capture_us, TRACE_RX);
            ph_deliver(frames, count);
        };
        out.note = [](const std::string& line) { log_line(line.c_str()); };
        return bus_pump_new(out);
    }();
    return p;
}

}  // namespace

BusHooks host_bus_hooks() { return bus_pump_hooks(pump()); }

void host_bus_start(Bus* bus, unsigned period_ms, FrameLog* log) { bus_pump_start(pump(), bus, period_ms, log); }

Bus* host_bus() { return bus_pump_bus(pump()); }

int host_bus_send(const CanMsg& msg) {
    const int accepted = bus_pump_send(pump(), msg);
    // A frame shows in the monitor as TX only when the pump accepted it (result above zero); it
    // carries no capture time.
    if (accepted > 0) mon_frames(&msg, 1, nullptr, TRACE_TX);
    return accepted;
}

void host_bus_deliver(const CanMsg* frames, int count, const int64_t* capture_us) {
    bus_pump_deliver(pump(), frames, count, capture_us);
}

void host_bus_poll_once() { bus_pump_poll_once(pump()); }

void host_bus_stop() { bus_pump_stop(pump()); }
