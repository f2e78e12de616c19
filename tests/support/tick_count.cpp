// Tick counter of the test host: g_timeout_add_full is interposed for the executable and
// everything it loads; library ticks are wrapped and counted, all else passes unchanged.
#include "tick_count.h"
#include <dlfcn.h>
#include <glib.h>

namespace {

long tick_dispatches = 0;

struct Wrapped {
    GSourceFunc fn;
    gpointer data;
    GDestroyNotify notify;
};

gboolean counted(gpointer p) {
    auto* w = static_cast<Wrapped*>(p);
    ++tick_dispatches;
    return w->fn(w->data);
}

void free_wrapped(gpointer p) {
    auto* w = static_cast<Wrapped*>(p);
    if (w->notify) w->notify(w->data);
    delete w;
}

using AddFull = guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify);

bool is_library_tick(gint priority, guint interval) {
    return priority == G_PRIORITY_HIGH_IDLE && (interval == 20 || interval == 10);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) guint g_timeout_add_full(gint priority, guint interval,
                                                                           GSourceFunc fn, gpointer data,
                                                                           GDestroyNotify notify) {
    static const auto real = reinterpret_cast<AddFull>(dlsym(RTLD_NEXT, "g_timeout_add_full"));
    if (!is_library_tick(priority, interval) || !fn) return real(priority, interval, fn, data, notify);
    return real(priority, interval, counted, new Wrapped{fn, data, notify}, free_wrapped);
}

namespace th {
long ticks() { return tick_dispatches; }
}  // namespace th
