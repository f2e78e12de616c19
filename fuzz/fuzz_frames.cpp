// Fuzz target: arbitrary batches of received frames (any identifier, length and flags),
// with ticks in between, handed to the frames handler of every plug-in library found in
// the plug-in folder, as quorvel hands them on a real bus. Each input starts from freshly
// initialised plug-ins, so a finding replays from its input alone. A GLib/GTK critical or
// warning raised on the way is a finding too.
//
// Input: a sequence of steps, each one byte and its operands:
//   0: a batch: one byte n (0..64), then n frames of 15 bytes
//      (id 4, len 1, flags 2, data 8; missing bytes are zero)
//   1: ticks: one byte k, k % 4 + 1 ticks of every plug-in
//   2: the host refuses (or accepts again) the frames the plug-ins send
#include <dlfcn.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <gtk/gtk.h>
#include "host_api.h"
#include "log_guard.h"

namespace {

struct Loaded {
    std::string file;
    void* handle = nullptr;
    void (**ops)(CanMsg*, int) = nullptr;
    GtkWidget* (*init)() = nullptr;
    void (*release)() = nullptr;
    GtkWidget* page = nullptr;
};

std::vector<Loaded> g_plugins;
int g_send_result = 1;
// Source ids the plug-ins' last init created: their ticks are among them.
guint g_first_id = 0, g_last_id = 0;

guint next_source_id() {
    GSource* probe = g_idle_source_new();
    guint id = g_source_attach(probe, nullptr);
    g_source_destroy(probe);
    g_source_unref(probe);
    return id;
}

void init_all() {
    g_first_id = next_source_id();
    for (Loaded& p : g_plugins) {
        GtkWidget* page = p.init();
        p.page = page ? GTK_WIDGET(g_object_ref_sink(page)) : nullptr;
    }
    g_last_id = next_source_id();
}

void release_all() {
    for (Loaded& p : g_plugins) {
        p.release();
        if (p.page) {
            gtk_widget_destroy(p.page);
            g_object_unref(p.page);
        }
        p.page = nullptr;
    }
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

// A critical or warning stops the run as a crash, so libFuzzer keeps the input that led to it.
void log_fault(const char* domain, GLogLevelFlags level, const char* message) {
    std::fprintf(stderr, "fuzz_frames: %s%s%s: %s\n", domain ? domain : "", domain ? "-" : "",
                 (level & G_LOG_LEVEL_CRITICAL) ? "CRITICAL" : "WARNING", message);
    std::abort();
}

// One tick for every plug-in: their timeouts are made due now and dispatched, without
// waiting for the clock.
void tick_all() {
    for (guint id = g_first_id + 1; id < g_last_id; ++id) {
        GSource* s = g_main_context_find_source_by_id(nullptr, id);
        if (s && s->source_funcs == &g_timeout_funcs) g_source_set_ready_time(s, 0);
    }
    for (int i = 0; i < 4 && g_main_context_iteration(nullptr, FALSE); ++i) {}
}

void deliver(const std::vector<CanMsg>& batch) {
    std::vector<CanMsg> copy;
    for (Loaded& p : g_plugins) {
        copy = batch;  // each plug-in normalises its own copy in place
        p.ops[1](copy.data(), static_cast<int>(copy.size()));
    }
}

}  // namespace

extern "C" {
GtkWidget* qv_mainwin = nullptr;
int qv_send_frame(CanMsg*) { return g_send_result; }
void qv_error(const char*) {}
void qvpg_autosave(void) {}
int qvpg_keyval_get_int(const char* value, int* out) {
    *out = value ? std::atoi(value) : 0;
    return 0;
}
void qvpg_save_key(void*, const char*, const char*) {}
void qvpg_loadrelease_disable(void) {}
void qvpg_loadrelease_enable(void) {}
void msg_zero(CanMsg* msg) { std::memset(msg, 0, sizeof *msg); }

int LLVMFuzzerInitialize(int* argc, char*** argv) {
    th::install_log_guard(log_fault);
    if (!gtk_init_check(argc, argv)) {
        std::fprintf(stderr, "fuzz_frames: no display (run it under xvfb-run)\n");
        std::exit(1);
    }
    const char* dir = getenv("QV_PLUGIN_DIR");
    if (!dir) dir = QV_PLUGIN_BUILD_DIR;
    if (GDir* d = g_dir_open(dir, 0, nullptr)) {
        while (const char* n = g_dir_read_name(d)) {
            if (!g_str_has_prefix(n, "lib") || !g_str_has_suffix(n, ".so")) continue;
            Loaded p;
            p.file = std::string(dir) + "/" + n;
            p.handle = dlopen(p.file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!p.handle) continue;
            p.ops = reinterpret_cast<void (**)(CanMsg*, int)>(dlsym(p.handle, "qvp_ops"));
            p.init = reinterpret_cast<GtkWidget* (*)()>(dlsym(p.handle, "qvpg_init"));
            p.release = reinterpret_cast<void (*)()>(dlsym(p.handle, "qvpg_release"));
            if (p.ops && p.ops[1] && p.init && p.release) g_plugins.push_back(p);
        }
        g_dir_close(d);
    }
    if (g_plugins.empty()) {
        std::fprintf(stderr, "fuzz_frames: no plug-in in %s (set QV_PLUGIN_DIR)\n", dir);
        std::exit(1);
    }
    for (const Loaded& p : g_plugins) std::fprintf(stderr, "fuzz_frames: %s\n", p.file.c_str());
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_all();
    g_send_result = 1;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        switch (next() % 3) {
        case 0: {
            std::vector<CanMsg> batch(next() % 65);
            for (CanMsg& m : batch) {
                uint8_t raw[15] = {};
                for (uint8_t& b : raw) b = next();
                std::memcpy(&m.id, raw, 4);
                m.len = raw[4];
                std::memcpy(&m.flags, raw + 5, 2);
                std::memcpy(m.data, raw + 7, 8);
            }
            deliver(batch);
            break;
        }
        case 1:
            for (int k = next() % 4 + 1; k > 0; --k) tick_all();
            break;
        default:
            g_send_result = g_send_result > 0 ? 0 : 1;
            break;
        }
    }
    release_all();
    return 0;
}
}
