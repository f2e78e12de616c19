// A plug-in on the simulated bus, for the plug-in test benches.
#include "sim_rig.h"
#include <gtest/gtest.h>
#include "dialog_answer.h"
#include "frame_text.h"

namespace th {

namespace {

gboolean advance_bus(gpointer data) {
    // The timeout's data is the rig itself, registered in the constructor.
    auto* r = static_cast<SimRig*>(data);
    // The count is bumped before the bus moves. run_until and run_for measure their waits in these
    // steps.
    ++r->advances;
    // Moves the simulated bus on by 5, the same as the timeout interval, so bus time keeps pace
    // with the main loop.
    sim_bus_advance(r->bus, 5);
    std::vector<CanMsg> in = sim_bus_take_frames(r->bus);
    // on_receive sees every frame before the plug-in does, so a test can note arrival order before
    // the plug-in reacts.
    if (r->on_receive)
        for (const CanMsg& m : in) r->on_receive(m);
    // The plug-in's frames handler is called only when frames actually arrived, and never when the
    // plug-in failed to load (ops is null then).
    if (!in.empty() && r->p.ops) r->p.ops[1](in.data(), static_cast<int>(in.size()));
    // Returning CONTINUE keeps the timeout alive until the destructor removes it.
    return G_SOURCE_CONTINUE;
}

}  // namespace

SimRig::SimRig(const std::string& plugin) {
    // The recorder is cleared first. Clearing it later would wipe the on_send hook set just below.
    reset();
    dialogs_install();
    dialogs_reset();
    // Every frame the plug-in sends is recorded by qv_send_frame and then put on the simulated
    // bus.
    host().on_send = [this](const CanMsg& m) { sim_bus_send(bus, m); };
    p = load_plugin(plugin);
    // On a load failure timer stays 0 and page stays null: ok() is false, and run_until and
    // run_for return without waiting.
    if (!p.handle) {
        ADD_FAILURE() << p.error;
        return;
    }
    page = p.init();
    // Takes ownership of the page's floating reference, so the page lives until the destructor
    // drops it.
    g_object_ref_sink(page);
    // The timeout starts only after the page exists, so the first frames handed to the plug-in
    // find it initialised.
    timer = g_timeout_add(5, advance_bus, this);
}

SimRig::~SimRig() {
    // The timeout goes first, so no bus step runs into a plug-in that is being torn down.
    if (timer) g_source_remove(timer);
    // Frames the plug-in sends while releasing are still recorded but no longer reach the bus.
    host().on_send = nullptr;
    if (p.handle) {
        // The plug-in is released while its page still exists. The pump lets idle work it queued
        // run before the page is destroyed and the library unloaded.
        if (page) p.release();
        pump();
        if (page) {
            gtk_widget_destroy(page);
            g_object_unref(page);
        }
        unload_plugin(p);
    }
    // Runs pending main-loop work left by the teardown before the next test starts.
    pump();
}

SimDevice* SimRig::add(SimDevice dev) {
    // The node id is saved before dev is moved into the bus.
    const uint8_t node = dev.node_id;
    std::string err;
    if (sim_bus_add_device(bus, std::move(dev), err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    // Two bus steps let the device send its boot-up frame and the plug-in receive it before the
    // caller goes on.
    run_for(2);  // power-on boot-up frame
    return device(node);
}

bool SimRig::run_until(const std::function<bool()>& pred, int max_advances) {
    if (!timer) return pred();  // no plug-in loaded: no bus advances to wait for
    // The limit counts from the current step: with advances at 100 and the default 400, the wait
    // stops at step 500.
    const int end = advances + max_advances;
    while (!pred()) {
        if (advances >= end) return false;
        // Blocks until some main-loop event is dispatched; the 5 ms timeout keeps events coming,
        // so the advance count keeps rising.
        gtk_main_iteration_do(TRUE);
    }
    return true;
}

void SimRig::run_for(int n) {
    if (!timer) return;
    const int end = advances + n;
    while (advances < end) gtk_main_iteration_do(TRUE);
}

std::vector<std::string> SimRig::sent_since(size_t from, bool sdo_only) const {
    std::vector<std::string> out;
    const std::vector<CanMsg>& sent = host().sent;
    for (size_t i = from; i < sent.size(); ++i) {
        // Masking with 0x780 keeps ids 0x600..0x67F: 0x605 & 0x780 is 0x600 and passes, while
        // 0x705 gives 0x700 and is skipped.
        if (sdo_only && (sent[i].id & 0x780) != 0x600) continue;
        out.push_back(frame_text(sent[i]));
    }
    return out;
}

}  // namespace th
