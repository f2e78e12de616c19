// The busy bracket: load/release lock, nesting count, controls and blocked handlers.
#include "kit_busy.h"
#include "host_api.h"

namespace {
int16_t busy_depth = 0;
}  // namespace

KitSignal kit_connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    return KitSignal{instance, g_signal_connect(instance, signal, callback, data)};
}

KitBusy::KitBusy(const KitBusyPlan& plan) : plan_(plan) {
    if (plan_.controls_off != nullptr) plan_.controls_off();
    qvpg_loadrelease_disable();
    ++busy_depth;
    for (size_t i = 0; i < plan_.blocked.size(); ++i) {
        const KitSignal* s = plan_.blocked[i];
        if (s == nullptr || s->instance == nullptr) continue;
        g_signal_handler_block(s->instance, s->id);
        blocked_[i] = *s;
    }
}

KitBusy::~KitBusy() {
    for (size_t i = 0; i < plan_.blocked.size(); ++i) {
        const KitSignal* s = plan_.blocked[i];
        if (blocked_[i].instance == nullptr || s == nullptr) continue;
        if (s->instance == blocked_[i].instance && s->id == blocked_[i].id)
            g_signal_handler_unblock(s->instance, s->id);
    }
    if (busy_depth > 0) --busy_depth;
    if (plan_.controls_on != nullptr) plan_.controls_on();
    if (busy_depth == 0) qvpg_loadrelease_enable();
}

int16_t kit_busy_depth() { return busy_depth; }

void kit_busy_reset() { busy_depth = 0; }
