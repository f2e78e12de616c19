// Plug-in discovery and opening: GModule with local binding so every plug-in keeps its
// own copy of the CANopen library's globals.
#include "plugin_loader.h"
#include <algorithm>
#include <array>
#include <cstring>
#include "log_pane.h"

namespace {

// Files named here load first, in this order, before any other plug-in.
constexpr std::array<const char*, 6> PREFERRED_ORDER = {"libkalvet.so", "libtessaro.so", "libvorrin.so",
                                                        "libmirsk.so",  "libostrel.so",  "liblumica.so"};

// The rank is the index in PREFERRED_ORDER. Every other file shares rank 6, so all of them sort
// after the listed ones.
int order_rank(const std::string& file) {
    for (size_t i = 0; i < PREFERRED_ORDER.size(); ++i)
        if (file == PREFERRED_ORDER[i]) return static_cast<int>(i);
    return static_cast<int>(PREFERRED_ORDER.size());
}

bool is_plugin_file_name(const char* name) {
    // The length check over 6 refuses "lib.so" itself: a name needs at least one character between
    // prefix and suffix.
    return g_str_has_prefix(name, "lib") && g_str_has_suffix(name, ".so") && std::strlen(name) > 6;
}

// A session group name must be one line without brackets; the title is also shown.
bool usable_name(const char* name) {
    // Refuses null, empty and invalid UTF-8. Bytes below 0x20 include newline, carriage return and
    // tab.
    if (!name || !*name || !g_utf8_validate(name, -1, nullptr)) return false;
    for (const char* p = name; *p; ++p)
        if (*p == '[' || *p == ']' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

}  // namespace

std::vector<std::string> pl_list_files(const std::string& dir) {
    std::vector<std::string> files;
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return files;
    while (const char* n = g_dir_read_name(d)) {
        if (!is_plugin_file_name(n)) continue;
        gchar* full = g_build_filename(dir.c_str(), n, nullptr);
        // Entries whose name fits but which are folders are skipped.
        bool dir_entry = g_file_test(full, G_FILE_TEST_IS_DIR);
        g_free(full);
        if (!dir_entry) files.emplace_back(n);
    }
    g_dir_close(d);
    // Sorts by rank, then by name within a rank: a listed file comes first, then libabc.so, then
    // libzeta.so.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        int ra = order_rank(a), rb = order_rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    return files;
}

int pl_open(const std::string& path, LoadedPlugin* out, std::string* why) {
    LoadedPlugin p;
    p.path = path;
    gchar* base = g_path_get_basename(path.c_str());
    p.file = base;
    g_free(base);

    // No lazy binding: a plug-in that needs a host function we do not export fails here,
    // with the symbol named, instead of crashing later.
    p.module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    // g_module_error supplies the loader's own reason, appended to the message.
    if (!p.module) {
        *why = std::string("not a loadable library: ") + g_module_error();
        return -1;
    }
    struct Want {
        const char* symbol;
        gpointer* slot;
    };
    // Each lookup below writes the symbol's address into its own slot.
    gpointer name = nullptr, author = nullptr, description = nullptr, version = nullptr, ops = nullptr, init = nullptr,
             release = nullptr, load = nullptr, save = nullptr;
    const std::array<Want, 9> wants = {{{"__qvpg_name", &name},
                                        {"__qvpg_author", &author},
                                        {"__qvpg_description", &description},
                                        {"__qvpg_version", &version},
                                        {"qvp_ops", &ops},
                                        {"qvpg_init", &init},
                                        {"qvpg_release", &release},
                                        {"qvpg_load_session", &load},
                                        {"qvpg_save_session", &save}}};
    std::string missing;
    for (const Want& w : wants) {
        // Both an absent symbol and a symbol with a null address count as missing. All missing
        // names are gathered into one message, as in "missing qvpg_init, qvpg_release".
        if (!g_module_symbol(p.module, w.symbol, w.slot) || !*w.slot) {
            if (!missing.empty()) missing += ", ";
            missing += w.symbol;
        }
    }
    // After a successful open, every refusal closes the module again before returning -1.
    if (!missing.empty()) {
        *why = "not a quorvel plug-in (missing " + missing + ")";
        g_module_close(p.module);
        return -1;
    }
    // The version export is a 32-bit variable read through its address, and it must equal
    // PLUGIN_VERSION exactly.
    p.version = *static_cast<const uint32_t*>(version);
    if (p.version != PLUGIN_VERSION) {
        gchar* t =
            g_strdup_printf("plug-in version 0x%X is not supported (this host loads 0x%X)", p.version, PLUGIN_VERSION);
        *why = t;
        g_free(t);
        g_module_close(p.module);
        return -1;
    }
    // The name export's address is the string itself, so p.name stays valid only while the module
    // is open.
    p.name = static_cast<const char*>(name);
    if (!usable_name(p.name)) {
        *why = "the plug-in's name is empty or not a single line of text";
        g_module_close(p.module);
        return -1;
    }
    // A plug-in with the host's name would share the host's session group, so it is refused.
    if (std::strcmp(p.name, HOST_SESSION_GROUP) == 0) {
        *why = std::string("the name \"") + HOST_SESSION_GROUP + "\" is the host's own session group";
        g_module_close(p.module);
        return -1;
    }
    p.author = static_cast<const char*>(author);
    p.description = static_cast<const char*>(description);
    // The remaining exports are taken as function pointers of the types LoadedPlugin declares.
    p.ops = reinterpret_cast<void (**)(CanMsg*, int)>(ops);
    p.init = reinterpret_cast<GtkWidget* (*)()>(init);
    p.release = reinterpret_cast<void (*)()>(release);
    p.load_session = reinterpret_cast<int (*)(int, const char*, const char*)>(load);
    p.save_session = reinterpret_cast<int (*)(void*)>(save);
    *out = p;
    return 0;
}

int pl_load_dir(const std::string& dir, std::vector<LoadedPlugin>* out) {
    // A missing folder is logged and counts as zero plug-ins opened, not as an error.
    if (!g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) {
        log_printf("Plug-in folder %s does not exist; no plug-ins loaded", dir.c_str());
        return 0;
    }
    int opened = 0;
    // Files are opened in pl_list_files order, so among libraries with the same name the earliest
    // wins, including plug-ins already present in `out`.
    for (const std::string& file : pl_list_files(dir)) {
        gchar* full = g_build_filename(dir.c_str(), file.c_str(), nullptr);
        LoadedPlugin p;
        std::string why;
        int rc = pl_open(full, &p, &why);
        g_free(full);
        if (rc != 0) {
            log_printf("Plug-in %s not loaded: %s", file.c_str(), why.c_str());
            continue;
        }
        // Names are compared exactly, byte for byte, so case matters.
        auto same_name = [&](const LoadedPlugin& q) { return std::strcmp(q.name, p.name) == 0; };
        if (std::any_of(out->begin(), out->end(), same_name)) {
            log_printf("Plug-in %s not loaded: a plug-in named \"%s\" is already loaded", file.c_str(), p.name);
            pl_close(&p);
            continue;
        }
        out->push_back(p);
        ++opened;
    }
    return opened;
}

void pl_close(LoadedPlugin* p) {
    // Resetting the whole entry leaves no pointers into the closed library; an in-process plug-in
    // without a module is only reset.
    if (p->module) g_module_close(p->module);
    *p = LoadedPlugin{};
}
