// Time to save a large session (8.5 MB, most of it a group no loaded plug-in owns) with six
// plug-ins loaded, as quorvel does at exit: collect every plug-in's keys, write the file.
#include <chrono>
#include <cstdio>
#include <string>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include "plugin_host.h"
#include "session_store.h"

namespace {

// Each plug-in writes the 12 keys key_0 to key_11 with the value N*100+k. For N=3, these are 300
// to 311.
template <int N>
int save_keys(void* session) {
    for (int k = 0; k < 12; ++k) {
        char key[32], value[32];
        std::snprintf(key, sizeof key, "key_%d", k);
        std::snprintf(value, sizeof value, "%d", N * 100 + k);
        ss_save_key(session, key, value);
    }
    return 0;
}

template <int N>
LoadedPlugin fake(const char* name) {
    // Each instantiation has its own static array of null ops, which outlives the returned
    // LoadedPlugin.
    static void (*ops[4])(CanMsg*, int) = {};
    LoadedPlugin p;
    p.name = name;
    p.file = name;
    p.ops = ops;
    // These lambdas capture nothing, so they convert to the plain function pointers that
    // LoadedPlugin holds.
    p.init = [] { return gtk_label_new("bench"); };
    p.release = [] {};
    p.load_session = [](int, const char*, const char*) { return 0; };
    p.save_session = save_keys<N>;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* dir = g_dir_make_tmp("qvbench-XXXXXX", nullptr);
    std::string path = std::string(dir) + "/session.ini";
    std::string text;
    // Every plug-in group starts out holding key_0=0. The Archive group belongs to no plug-in, so
    // each save has to carry it through.
    for (const char* g : {"Kalvet", "Tessaro", "Vorrin", "Mirsk", "Ostrel", "Lumica"})
        text += std::string("[") + g + "]\nkey_0=0\n\n";
    text += "[Archive]\n";
    // Lines of about 80 bytes are appended until the text reaches 8.5 MB. The last line can take
    // it past that size by less than one line.
    for (int i = 0; text.size() < 8500000; ++i)
        text += "entry_" + std::to_string(i) + "=" + std::string(70, 'v') + "\n";
    g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);

    ph_start(dir, path);
    ph_add(fake<0>("Kalvet"));
    ph_add(fake<1>("Tessaro"));
    ph_add(fake<2>("Vorrin"));
    ph_add(fake<3>("Mirsk"));
    ph_add(fake<4>("Ostrel"));
    ph_add(fake<5>("Lumica"));
    const int rounds = 10;
    const auto t0 = std::chrono::steady_clock::now();
    // Ten saves are timed together, and the printed figure is their mean.
    for (int r = 0; r < rounds; ++r) ph_save();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("session save, %.1f MB, 6 plug-ins: %.0f ms per save\n", static_cast<double>(text.size()) / 1e6,
                s * 1000 / rounds);
    ph_stop();
    g_unlink(path.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
