// Host runtime: plug-in life cycle (init, restore, save, release), the load/release lock,
// coalesced autosave and delivery of received frames.
#include "plugin_host.h"
#include <dlfcn.h>
#include "log_pane.h"
#include "session_store.h"

namespace {

// The whole host lives in the single instance g. ph_stop resets the session, lock, autosave and
// save count, but keeps the folder, the session path, the autosave delay and the view.
struct HostState {
    std::string plugin_dir;
    std::string session_path;
    GKeyFile* session = nullptr;  // also keeps groups of plug-ins that are not loaded
    bool may_write = true;
    bool locked = false;
    std::string lock_holder;     // plug-in name, "" when not known
    gint64 locked_since_us = 0;  // monotonic clock
    guint autosave_source = 0;
    unsigned autosave_delay_ms = 300;
    int saves = 0;
    std::vector<LoadedPlugin> plugins;
    PluginHostView view;
};

HostState g;

// Order matters: the GUI drops the page before qvpg_release runs, and the library is closed only
// at the end, because the release code and the page's handlers live in it.
void release_one(LoadedPlugin& p) {
    if (p.initialised) {
        if (g.view.page_removed) g.view.page_removed(p);
        p.release();
        p.initialised = false;
    }
    if (p.page) {
        // Destroyed while the library is still mapped: the page's handlers live there.
        gtk_widget_destroy(p.page);
        // Drops the reference that g_object_ref_sink took in ph_add.
        g_object_unref(p.page);
        p.page = nullptr;
    }
    pl_close(&p);
}

void release_all() {
    // Releases from last to first, the reverse of loading order.
    while (!g.plugins.empty()) {
        release_one(g.plugins.back());
        g.plugins.pop_back();
    }
}

// The plug-in whose library holds the code at `address`: the library's load address is
// compared with that of each plug-in's init function.
std::string plugin_at(const void* address) {
    Dl_info at;
    // Returns "" when there is no address or dladdr finds no loaded object holding it.
    if (!address || dladdr(address, &at) == 0 || !at.dli_fbase) return "";
    for (const LoadedPlugin& p : g.plugins) {
        Dl_info lib;
        // In-process plug-ins (no module) are skipped. A match means the caller's library has the
        // same load base as this plug-in's qvpg_init.
        if (p.module && p.name && dladdr(reinterpret_cast<const void*>(p.init), &lib) != 0 &&
            lib.dli_fbase == at.dli_fbase)
            return p.name;
    }
    return "";
}

gboolean autosave_due(gpointer) {
    // The id is cleared before saving, so a request made during the save schedules a new one;
    // G_SOURCE_REMOVE makes each timeout fire once.
    g.autosave_source = 0;
    ph_save();
    return G_SOURCE_REMOVE;
}

}  // namespace

void ph_start(const std::string& plugin_dir, const std::string& session_path) {
    // Stopping first means a second start releases every plug-in and drops the old session.
    ph_stop();
    g.plugin_dir = plugin_dir;
    g.session_path = session_path;
    g.session = g_key_file_new();
    ss_remove_stale_temporaries(session_path);
    // ss_read sets may_write to false when the path is a folder, or when a damaged file could not
    // be copied aside.
    ss_read(session_path, g.session, &g.may_write);
}

void ph_set_view(PluginHostView view) { g.view = std::move(view); }

GKeyFile* ph_session() { return g.session; }

int ph_add(LoadedPlugin p) {
    GtkWidget* page = p.init();
    // A plug-in without a page is released and its library closed; it never enters g.plugins.
    if (!page || !GTK_IS_WIDGET(page)) {
        log_printf("Plug-in %s (%s) gave no page and was released", p.name, p.file.c_str());
        p.release();
        pl_close(&p);
        return -1;
    }
    // Sinking turns a floating reference into the host's own, so the page survives removal from
    // its container until release_one.
    p.page = GTK_WIDGET(g_object_ref_sink(page));
    p.initialised = true;
    g.plugins.push_back(p);
    LoadedPlugin& added = g.plugins.back();
    // The GUI gets the page before the session's values are handed to the plug-in.
    if (g.view.page_added) g.view.page_added(added);
    if (g.session) ss_restore(g.session, added);
    return 0;
}

int ph_load_all() {
    std::vector<LoadedPlugin> opened;
    // Loaded plug-ins are copied in so pl_load_dir refuses their names again; only the entries
    // after `before` are new.
    for (const LoadedPlugin& p : g.plugins) opened.push_back(p);  // names already in use
    size_t before = opened.size();
    pl_load_dir(g.plugin_dir, &opened);
    int added = 0;
    for (size_t i = before; i < opened.size(); ++i)
        if (ph_add(opened[i]) == 0) ++added;
    return added;
}

std::vector<LoadedPlugin>& ph_plugins() { return g.plugins; }

int ph_save() {
    if (!g.session) return -1;
    ss_collect(g.session, g.plugins);
    // Collection and the host's own settings go into the session even when may_write is false;
    // only the file write is skipped.
    if (g.view.save_host) g.view.save_host(g.session);
    if (!g.may_write) return -1;
    if (ss_write(g.session_path, g.session) != 0) return -1;
    ++g.saves;
    return 0;
}

void ph_request_autosave() {
    // While a timeout is pending, further requests do nothing: ten requests within the delay give
    // one save.
    if (g.autosave_source) return;
    g.autosave_source = g_timeout_add(g.autosave_delay_ms, autosave_due, nullptr);
}

void ph_set_autosave_delay(unsigned ms) { g.autosave_delay_ms = ms; }
bool ph_autosave_pending() { return g.autosave_source != 0; }
int ph_saves_done() { return g.saves; }

void ph_set_locked(bool locked, const void* caller) {
    // Holder and start time are taken only on the change from unlocked to locked, so a second lock
    // keeps the first holder.
    if (locked && !g.locked) {
        g.lock_holder = plugin_at(caller);
        g.locked_since_us = g_get_monotonic_time();
    }
    if (!locked) g.lock_holder.clear();
    g.locked = locked;
}

bool ph_locked() { return g.locked; }

std::string ph_lock_holder() { return g.locked ? g.lock_holder : ""; }

int64_t ph_locked_for_us() { return g.locked ? g_get_monotonic_time() - g.locked_since_us : 0; }

int ph_reload() {
    if (g.locked) {
        log_line(
            "Reload refused: a plug-in is busy with the bus (load/release lock held); try again when it has finished");
        return -1;
    }
    // Saving first keeps the settings of the plug-ins about to be released. ph_reload returns 0
    // however many plug-ins load again.
    ph_save();
    release_all();
    ph_load_all();
    return 0;
}

int ph_unload(size_t index) {
    if (index >= g.plugins.size()) return -1;
    if (g.locked) {
        log_printf("Unloading %s refused: a plug-in is busy with the bus (load/release lock held)",
                   g.plugins[index].name);
        return -1;
    }
    // Settings are collected while the plug-in is still loaded. The name is copied because
    // release_one closes the library its name points into and resets the entry.
    if (g.session) ss_collect(g.session, {g.plugins[index]});
    std::string name = g.plugins[index].name;
    release_one(g.plugins[index]);
    g.plugins.erase(g.plugins.begin() + static_cast<std::ptrdiff_t>(index));
    ph_save();
    log_printf("Plug-in %s unloaded", name.c_str());
    return 0;
}

void ph_deliver(const CanMsg* frames, int count) {
    // A batch with zero or fewer frames reaches no plug-in.
    if (count <= 0) return;
    std::vector<CanMsg> copy;
    // By index: a frames handler must not unload plug-ins, but stay safe if the list changes.
    for (size_t i = 0; i < g.plugins.size(); ++i) {
        LoadedPlugin& p = g.plugins[i];
        if (!p.initialised || !p.ops || !p.ops[1]) continue;
        // A fresh copy for each plug-in, so in-place changes made by one are never seen by the
        // next.
        copy.assign(frames, frames + count);
        p.ops[1](copy.data(), count);
    }
}

void ph_stop() {
    // A pending autosave is cancelled, so nothing saves after the stop.
    if (g.autosave_source) g_source_remove(g.autosave_source);
    g.autosave_source = 0;
    release_all();
    if (g.session) g_key_file_free(g.session);
    g.session = nullptr;
    g.may_write = true;
    g.locked = false;
    g.lock_holder.clear();
    g.saves = 0;
}
