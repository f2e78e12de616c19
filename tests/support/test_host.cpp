// Test host implementation: the host interface symbols plus the plug-in loader.
#include "test_host.h"
#include "dialog_answer.h"
#include <cstring>
#include <dlfcn.h>
#include "host_api.h"
#include "keyval_int.h"

namespace th {

Recorder& host() {
    // One recorder for the whole process, made on first use; every host interface function below
    // writes into it.
    static Recorder r;
    return r;
}

void reset() {
    // Assigning a fresh Recorder also drops any on_send and save_key hooks and restores
    // send_result to 1.
    host() = Recorder{};
    // With GTK up, a dialog a test did not expect is closed instead of hanging the test.
    if (gdk_display_get_default()) dialogs_install();
}

SessionPairs Plugin::save() const {
    SessionPairs pairs;
    // The SessionPairs itself is the session handle: each qvpg_save_key the plug-in makes appends
    // one pair to it, unless a save_key hook is set.
    save_session(&pairs);
    return pairs;
}

void Plugin::restore(const SessionPairs& pairs) const {
    // Calls the plug-in with what = 0 to begin, then 1 once per pair in saved order, then 2 to
    // end.
    load_session(0, nullptr, nullptr);
    for (const auto& kv : pairs) load_session(1, kv.first.c_str(), kv.second.c_str());
    load_session(2, nullptr, nullptr);
}

Plugin load_plugin(const std::string& name) {
    Plugin p;
    const char* dir = getenv("QV_PLUGIN_DIR");
    // With QV_PLUGIN_DIR unset, "mirsk" is looked for as "./libmirsk.so".
    p.path = std::string(dir ? dir : ".") + "/lib" + name + ".so";
    // RTLD_NOW resolves every symbol at load, so a host symbol the library needs but the test
    // executable lacks fails here, not later. RTLD_LOCAL keeps the plug-in's own symbols out of
    // the global namespace.
    p.handle = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.handle) {
        p.error = dlerror();
        return p;
    }
    // A symbol the library does not export comes back as a null pointer in its field; none is
    // checked here.
    auto sym = [&](const char* s) { return dlsym(p.handle, s); };
    p.name = static_cast<const char*>(sym("__qvpg_name"));
    p.author = static_cast<const char*>(sym("__qvpg_author"));
    p.description = static_cast<const char*>(sym("__qvpg_description"));
    p.version = static_cast<const unsigned*>(sym("__qvpg_version"));
    p.ops = reinterpret_cast<void (**)(CanMsg*, int)>(sym("qvp_ops"));
    p.init = reinterpret_cast<GtkWidget* (*)()>(sym("qvpg_init"));
    p.release = reinterpret_cast<void (*)()>(sym("qvpg_release"));
    p.load_session = reinterpret_cast<int (*)(int, const char*, const char*)>(sym("qvpg_load_session"));
    p.save_session = reinterpret_cast<int (*)(void*)>(sym("qvpg_save_session"));
    return p;
}

void unload_plugin(Plugin& p) {
    if (p.handle) dlclose(p.handle);
    // Resetting to a default Plugin leaves no stale function pointers into the unloaded library.
    p = Plugin{};
}

void pump(int iterations) {
    // Stops early once no events are pending, so this never blocks; it runs at most `iterations`
    // rounds.
    for (int i = 0; i < iterations && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

}  // namespace th

// ---- host interface ----
extern "C" {
GtkWidget* qv_mainwin = nullptr;

int qv_send_frame(CanMsg* msg) {
    th::Recorder& r = th::host();
    // The frame is recorded before on_send runs, so a hook that re-enters sees it already in sent.
    r.sent.push_back(*msg);
    if (r.on_send) r.on_send(*msg);
    return r.send_result;
}

// A null line is recorded as an empty string.
void qv_error(const char* line) { th::host().errors.emplace_back(line ? line : ""); }

void qvpg_autosave(void) { ++th::host().autosave_requests; }

int qvpg_keyval_get_int(const char* value, int* out) {
    *out = qv_parse_int(value);
    return 0;
}

void qvpg_save_key(void* session, const char* key, const char* value) {
    if (th::host().save_key) {
        th::host().save_key(session, key, value);
        return;
    }
    // Null keys or values are stored as empty strings. The handle must be a SessionPairs when no
    // save_key hook is set.
    static_cast<th::SessionPairs*>(session)->emplace_back(key ? key : "", value ? value : "");
}

void qvpg_loadrelease_disable(void) {
    // The flag follows the last call; the two counters let a test check that disable and enable
    // calls pair up.
    th::host().load_release_disabled = true;
    ++th::host().disable_calls;
}

void qvpg_loadrelease_enable(void) {
    th::host().load_release_disabled = false;
    ++th::host().enable_calls;
}

void msg_zero(CanMsg* msg) { std::memset(msg, 0, sizeof *msg); }
}
