// The session file: one GKeyFile, one group per plug-in (group = plug-in name), written
// atomically. A damaged file is reported, kept as <file>.bad, and defaults are used.
//
//   GKeyFile* kf = g_key_file_new();
//   bool may_write = true;
//   ss_read(path, kf, &may_write);          // missing file: empty session, 0
//   ss_restore(kf, plugin);                  // qvpg_load_session 0, 1 per pair, 2
//   ss_collect(kf, plugins);                 // every plug-in's qvpg_save_session
//   if (may_write) ss_write(path, kf);
#pragma once
#include <string>
#include <vector>
#include <glib.h>
#include "plugin_loader.h"

// The handle a plug-in's qvpg_save_session receives: the group being written.
struct SessionGroup {
    GKeyFile* kf;
    const char* group;
};

// $XDG_CONFIG_HOME/quorvel/session.ini
std::string ss_default_path();

// Fills kf from the file. Returns 0 when the file was read or does not exist, -1 when it
// exists but can not be used: the reason is logged, kf stays empty and the file is copied
// to <file>.bad. *may_write becomes false only when that copy failed, so the damaged file
// is never replaced without a copy.
int ss_read(const std::string& path, GKeyFile* kf, bool* may_write);

// Hands the plug-in's stored pairs to it, in file order, between what = 0 and what = 2.
void ss_restore(GKeyFile* kf, const LoadedPlugin& p);

// Replaces each plug-in's group (in its place in the file; new groups go last) with what
// its qvpg_save_session stores. Other groups stay as they are. Comments of the file are
// not kept (the file is read without them).
void ss_collect(GKeyFile* kf, const std::vector<LoadedPlugin>& plugins);

// Removes temporary files that a killed save left beside the session file (older than a
// minute, so a save running in another quorvel is not disturbed), each one logged.
void ss_remove_stale_temporaries(const std::string& path);

// What the host's qvpg_save_key does with a SessionGroup handle.
void ss_save_key(void* session, const char* key, const char* value);

// Writes kf to path through a temporary file in the same folder (<file>.tmp-XXXXXX),
// synced and renamed over the old file, so the file is always either the old or the new
// session. Creates the folder. Returns 0, or -1 with the reason logged (the old file is
// untouched, the temporary file removed).
int ss_write(const std::string& path, GKeyFile* kf);
