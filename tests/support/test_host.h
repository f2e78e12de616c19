// Test host: implements the host interface inside a test executable, records what
// plug-ins and the CANopen library do through it, and loads real plug-in libraries.
//
//   th::reset();                          // before each test
//   th::Plugin p = th::load_plugin("lumica");
//   GtkWidget* page = p.init();
//   th::pump(5);                          // run the main loop a little
//   EXPECT_EQ(th::host().sent.size(), 0u);
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <gtk/gtk.h>
#include "can_msg.h"
#include "frame_text.h"

namespace th {

using SessionPairs = std::vector<std::pair<std::string, std::string>>;

struct Recorder {
    std::vector<CanMsg> sent;         // every frame handed to qv_send_frame
    std::vector<std::string> errors;  // qv_error lines
    int autosave_requests = 0;
    bool load_release_disabled = false;
    int disable_calls = 0;
    int enable_calls = 0;
    int send_result = 1;  // returned by qv_send_frame (<= 0 refuses)
    // Called inside qv_send_frame after recording; may inject answers or re-enter.
    std::function<void(const CanMsg&)> on_send;
    // When set, qvpg_save_key goes here instead of filling a SessionPairs handle (for tests
    // that give plug-ins another kind of session handle, such as the real host's).
    std::function<void(void*, const char*, const char*)> save_key;
};

Recorder& host();
// Clears the recorder; once gtk_init has run it also installs the dialog answerer
// (dialog_answer.h) so an unexpected modal dialog is closed rather than waited for.
void reset();

// The nine exports of one loaded plug-in library.
struct Plugin {
    void* handle = nullptr;
    const char* name = nullptr;
    const char* author = nullptr;
    const char* description = nullptr;
    const unsigned* version = nullptr;
    void (**ops)(CanMsg*, int) = nullptr;
    GtkWidget* (*init)() = nullptr;
    void (*release)() = nullptr;
    int (*load_session)(int, const char*, const char*) = nullptr;
    int (*save_session)(void*) = nullptr;
    std::string path;
    std::string error;  // dlopen/dlsym failure text when handle is null

    void frames(std::vector<CanMsg> msgs) const { ops[1](msgs.data(), static_cast<int>(msgs.size())); }
    SessionPairs save() const;
    // what = 0, 1 per pair, 2, as the host restores a session.
    void restore(const SessionPairs& pairs) const;
};

// Loads lib<name>.so from $QV_PLUGIN_DIR with local binding.
Plugin load_plugin(const std::string& name);
void unload_plugin(Plugin& p);

// Run pending main-loop work without blocking, up to `iterations` rounds.
void pump(int iterations = 50);

}  // namespace th
