// The running host: the loaded plug-ins with their pages, the session they are restored
// from and saved to, the load/release lock, coalesced autosave, and frame delivery.
// One instance per process (module state), driven by main.cpp and the host interface.
//
//   ph_start("/usr/lib/quorvel", "/home/u/.config/quorvel/session.ini");
//   ph_load_all();                      // init, page, session restore for each plug-in
//   ph_deliver(frames, n);              // received frames to every plug-in's slot 1
//   ph_request_autosave();              // one save soon, however often asked
//   if (!ph_locked()) { ph_save(); ph_stop(); }
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "plugin_loader.h"

struct PluginHostView {
    // The GUI shows a page (after init) and takes it away again (before release).
    std::function<void(LoadedPlugin&)> page_added;
    std::function<void(LoadedPlugin&)> page_removed;
    // The host's own settings go into the session too (its group, SS_HOST_GROUP).
    std::function<void(GKeyFile*)> save_host;
};

// Reads the session file; no plug-ins are loaded yet.
void ph_start(const std::string& plugin_dir, const std::string& session_path);
// The session as read (and as saved since), or nullptr before ph_start.
GKeyFile* ph_session();
void ph_set_view(PluginHostView view);
// Loads every plug-in of the plug-in folder and restores its session. Returns how many.
int ph_load_all();
// Adds an already opened plug-in (in-process plug-ins of tests): init, page, restore.
// Returns 0, or -1 when it gave no page (it is then released and dropped).
int ph_add(LoadedPlugin p);
std::vector<LoadedPlugin>& ph_plugins();

// Collects every plug-in's settings and writes the session file. 0 or -1.
int ph_save();
// Asks for one save after a short delay; requests meanwhile are merged.
void ph_request_autosave();
void ph_set_autosave_delay(unsigned ms);
bool ph_autosave_pending();
int ph_saves_done();

// Load/release lock, set by qvpg_loadrelease_disable/enable. A flag, not a count. `caller`:
// an address inside the code that took the lock (qvpg_loadrelease_disable's return
// address), by which the plug-in holding it is known; the first taker stays the holder.
void ph_set_locked(bool locked, const void* caller = nullptr);
bool ph_locked();
// The name of the plug-in whose library holds the lock, "" when not known (or not locked),
// and for how long it has held it.
std::string ph_lock_holder();
int64_t ph_locked_for_us();

// Saves, releases every plug-in and loads the folder again. Refused (-1, logged) while
// the lock is held.
int ph_reload();
// Saves the plug-in's settings, releases and closes it. Refused while the lock is held.
int ph_unload(size_t index);

// Hands one batch of received frames to slot 1 of every plug-in, each its own copy
// (plug-ins normalise the frames in place).
void ph_deliver(const CanMsg* frames, int count);

// Releases every plug-in (no save) and forgets the session; the state is then as new.
void ph_stop();
