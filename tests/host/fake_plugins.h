// In-process fake plug-ins for the host tests: each instance N records its life-cycle
// calls and the frames it is handed, and saves a settable list of pairs.
//
//   LoadedPlugin p = Fake<0>::make("Alpha");
//   ph_add(p);                                // init, page, restore
//   EXPECT_EQ(Fake<0>::calls[0], "init");
#pragma once
#include <string>
#include <utility>
#include <vector>
#include <gtk/gtk.h>
#include "plugin_loader.h"
#include "session_store.h"

template <int N>
struct Fake {
    static inline std::vector<std::string> calls;
    static inline std::vector<CanMsg> frames_seen;
    static inline std::vector<std::pair<std::string, std::string>> to_save;
    static inline int saves = 0;

    static void reset() {
        calls.clear();
        frames_seen.clear();
        to_save.clear();
        saves = 0;
    }
    static GtkWidget* init() {
        calls.push_back("init");
        return gtk_label_new("fake");
    }
    static void release() { calls.push_back("release"); }
    static int load(int what, const char* key, const char* value) {
        calls.push_back(what == 1 ? "load 1 " + std::string(key) + "=" + value : "load " + std::to_string(what));
        return 0;
    }
    static int save(void* session) {
        ++saves;
        for (const auto& kv : to_save) ss_save_key(session, kv.first.c_str(), kv.second.c_str());
        return 0;
    }
    // Normalises in place as real plug-ins do, so a shared buffer would show it.
    static void frames(CanMsg* f, int n) {
        for (int i = 0; i < n; ++i) {
            frames_seen.push_back(f[i]);
            f[i].id &= 0x7FF;
            if (f[i].len > 8) f[i].len = 8;
        }
    }
    static void nop(CanMsg*, int) {}
    static inline void (*ops[4])(CanMsg*, int) = {nop, frames, nop, nop};

    static LoadedPlugin make(const char* name) {
        LoadedPlugin p;
        p.file = std::string("fake-") + name;
        p.name = name;
        p.author = "test";
        p.description = "fake";
        p.version = PLUGIN_VERSION;
        p.ops = ops;
        p.init = init;
        p.release = release;
        p.load_session = load;
        p.save_session = save;
        return p;
    }
};
