// Finds plug-in libraries in a folder, opens them with local binding and reads their nine
// exports. A file that is not a library, or a library that is not a plug-in of this host,
// is reported in the log and skipped; the others still load.
//
//   std::vector<LoadedPlugin> plugins;
//   pl_load_dir("/usr/lib/quorvel", &plugins);    // opened, not yet initialised
//   GtkWidget* page = plugins[0].init();
//   ...
//   pl_close(&plugins[0]);
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <gtk/gtk.h>
#include "can_msg.h"

constexpr uint32_t PLUGIN_VERSION = 0x300;
// The session group of the host's own settings: no plug-in may have this name.
constexpr const char* HOST_SESSION_GROUP = "quorvel";

struct LoadedPlugin {
    std::string path;            // full file name
    std::string file;            // base name, for messages
    GModule* module = nullptr;   // null for plug-ins built in-process (tests)
    const char* name = nullptr;  // display title, also the session group
    const char* author = nullptr;
    const char* description = nullptr;
    uint32_t version = 0;
    void (**ops)(CanMsg*, int) = nullptr;  // four slots; slot 1 takes received frames
    GtkWidget* (*init)() = nullptr;
    void (*release)() = nullptr;
    int (*load_session)(int what, const char* key, const char* value) = nullptr;
    int (*save_session)(void* session) = nullptr;
    GtkWidget* page = nullptr;  // owned by the host after init (one reference)
    bool initialised = false;
};

// The lib*.so files of a folder in load order: kalvet, tessaro, vorrin, mirsk, ostrel,
// lumica when present, then the others by name.
std::vector<std::string> pl_list_files(const std::string& dir);

// Opens one library and reads its exports. Returns 0, or -1 with a one-line reason in
// `why` (the library is closed again).
int pl_open(const std::string& path, LoadedPlugin* out, std::string* why);

// Opens every plug-in of a folder in load order and appends it to `out`. Failures and
// name clashes go to the log. Returns the number opened.
int pl_load_dir(const std::string& dir, std::vector<LoadedPlugin>* out);

// Closes the library (after qvpg_release and the page are gone).
void pl_close(LoadedPlugin* p);
