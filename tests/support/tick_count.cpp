// Tick counter of the test host: g_source_set_callback is interposed for the executable and
// everything it loads; the callback of a source named as the library's tick is wrapped and
// counted, all else passes unchanged.
#include "tick_count.h"
#include <dlfcn.h>
#include <glib.h>
#include <cstring>
#include "co_tick_source.h"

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

using SetCallback = void (*)(GSource*, GSourceFunc, gpointer, GDestroyNotify);

bool is_library_tick(GSource* source) {
    const char* name = g_source_get_name(source);
    return name != nullptr && std::strcmp(name, CO_TICK_SOURCE_NAME) == 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void g_source_set_callback(GSource* source, GSourceFunc fn,
                                                                             gpointer data, GDestroyNotify notify) {
    static const auto real = reinterpret_cast<SetCallback>(dlsym(RTLD_NEXT, "g_source_set_callback"));
    if (!fn || !is_library_tick(source)) return real(source, fn, data, notify);
    real(source, counted, new Wrapped{fn, data, notify}, free_wrapped);
}

namespace th {
long ticks() { return tick_dispatches; }
}  // namespace th
