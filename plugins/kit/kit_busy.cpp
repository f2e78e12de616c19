// The busy bracket: load/release lock, nesting count, controls and blocked handlers.
#include "kit_busy.h"
#include "host_api.h"

namespace {
// Nesting count of running operations: the stop mark is set only when it goes from 0 to 1 and
// cleared only when it is back at 0.
int16_t busy_depth = 0;
// The one marked stop button; the destroy handler clears it, so the mark is never set on a
// destroyed widget.
GtkWidget* stop_control = nullptr;

// The host clicks a marked stop control only while this plug-in runs an operation.
void mark_stop_control(bool running) {
    if (stop_control != nullptr)
        g_object_set_data(G_OBJECT(stop_control), QV_STOP_CONTROL_KEY, running ? GINT_TO_POINTER(1) : nullptr);
}

// Only the current button is forgotten; a replaced button's destroy leaves its successor
// registered.
void on_stop_control_destroyed(GtkWidget* button, gpointer) {
    if (button == stop_control) stop_control = nullptr;
}
}  // namespace

void kit_stop_control(GtkWidget* button) {
    // The old button loses its mark and its destroy handler, so destroying it later cannot clear
    // the new one.
    if (stop_control != nullptr) {
        mark_stop_control(false);
        g_signal_handlers_disconnect_by_func(stop_control, reinterpret_cast<gpointer>(on_stop_control_destroyed),
                                             nullptr);
    }
    stop_control = button;
    if (stop_control == nullptr) return;
    g_signal_connect(stop_control, "destroy", G_CALLBACK(on_stop_control_destroyed), nullptr);
    // A button registered while an operation runs, such as on a page rebuilt meanwhile, is marked
    // at once.
    mark_stop_control(busy_depth > 0);
}

KitSignal kit_connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    return KitSignal{instance, g_signal_connect(instance, signal, callback, data)};
}

// Controls go off first, then the lock is taken and counted, then the handlers are blocked.
KitBusy::KitBusy(const KitBusyPlan& plan) : plan_(plan) {
    if (plan_.controls_off != nullptr) plan_.controls_off();
    qvpg_loadrelease_disable();
    if (++busy_depth == 1) mark_stop_control(true);
    for (size_t i = 0; i < plan_.blocked.size(); ++i) {
        const KitSignal* s = plan_.blocked[i];
        if (s == nullptr || s->instance == nullptr) continue;
        g_signal_handler_block(s->instance, s->id);
        // The instance and id are recorded as they were at block time, for the comparison at the
        // end.
        blocked_[i] = *s;
    }
}

KitBusy::~KitBusy() {
    for (size_t i = 0; i < plan_.blocked.size(); ++i) {
        const KitSignal* s = plan_.blocked[i];
        if (blocked_[i].instance == nullptr || s == nullptr) continue;
        // The handler is unblocked only if the page's KitSignal still names the same handler. A
        // rebuilt page has overwritten it, and its new handler was never blocked.
        if (s->instance == blocked_[i].instance && s->id == blocked_[i].id)
            g_signal_handler_unblock(s->instance, s->id);
    }
    // Never drops below 0, for example when kit_busy_reset ran while this bracket was open.
    if (busy_depth > 0) --busy_depth;
    // Runs at every level, before the early return, so kit_busy_depth tells controls_on whether it
    // ends the outermost operation.
    if (plan_.controls_on != nullptr) plan_.controls_on();
    // Inner operations leave the lock and the stop mark to the outermost one.
    if (busy_depth > 0) return;
    mark_stop_control(false);
    qvpg_loadrelease_enable();
}

int16_t kit_busy_depth() { return busy_depth; }

void kit_busy_reset() {
    busy_depth = 0;
    mark_stop_control(false);
}
