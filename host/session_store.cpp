// Session file reading, per-plug-in restore and collect, and atomic writing.
#include "session_store.h"
#include <cstdlib>
#include <cstring>
#include <glib/gstdio.h>
#include "log_pane.h"

std::string ss_default_path() {
    gchar* p = g_build_filename(g_get_user_config_dir(), "quorvel", "session.ini", nullptr);
    std::string out = p;
    g_free(p);
    return out;
}

namespace {

// Copies the unusable file aside before anything may replace it.
bool keep_bad_copy(const std::string& path) {
    gchar* data = nullptr;
    gsize len = 0;
    GError* err = nullptr;
    std::string bad = path + ".bad";
    bool ok = g_file_get_contents(path.c_str(), &data, &len, &err) &&
              g_file_set_contents(bad.c_str(), data, static_cast<gssize>(len), &err);
    if (ok) {
        log_printf("The damaged session was kept as %s; a new session will be saved", bad.c_str());
    } else {
        log_printf("Session %s could not be copied to %s (%s); the session will not be saved", path.c_str(),
                   bad.c_str(), err ? err->message : "unknown error");
    }
    g_clear_error(&err);
    g_free(data);
    return ok;
}

}  // namespace

int ss_read(const std::string& path, GKeyFile* kf, bool* may_write) {
    *may_write = true;
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return 0;
    GError* err = nullptr;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        log_printf("Session %s is a folder, not a file; default settings are used", path.c_str());
        *may_write = false;
        return -1;
    }
    if (g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &err)) return 0;
    log_printf("Session %s can not be read (%s); default settings are used", path.c_str(), err->message);
    g_clear_error(&err);
    // A failed parse may leave part of the file behind; start from nothing.
    gchar** groups = g_key_file_get_groups(kf, nullptr);
    for (gchar** g = groups; g && *g; ++g) g_key_file_remove_group(kf, *g, nullptr);
    g_strfreev(groups);
    *may_write = keep_bad_copy(path);
    return -1;
}

void ss_restore(GKeyFile* kf, const LoadedPlugin& p) {
    p.load_session(0, nullptr, nullptr);
    gsize n = 0;
    gchar** keys = g_key_file_get_keys(kf, p.name, &n, nullptr);
    for (gsize i = 0; i < n; ++i) {
        GError* err = nullptr;
        gchar* value = g_key_file_get_string(kf, p.name, keys[i], &err);
        if (!value) {
            // Not valid UTF-8 after unescaping: hand over the stored text as it is.
            g_clear_error(&err);
            value = g_key_file_get_value(kf, p.name, keys[i], nullptr);
        }
        if (value) p.load_session(1, keys[i], value);
        g_free(value);
    }
    g_strfreev(keys);
    p.load_session(2, nullptr, nullptr);
}

void ss_collect(GKeyFile* kf, const LoadedPlugin& p) {
    GKeyFile* fresh = g_key_file_new();
    SessionGroup group{fresh, p.name};
    p.save_session(&group);

    // Rebuild with the new group in the old one's place, so the file keeps its order and
    // layout from save to save.
    GKeyFile* out = g_key_file_new();
    auto copy_group = [out](GKeyFile* from, const char* name) {
        gchar** keys = g_key_file_get_keys(from, name, nullptr, nullptr);
        for (gchar** k = keys; k && *k; ++k) {
            gchar* v = g_key_file_get_value(from, name, *k, nullptr);
            if (v) g_key_file_set_value(out, name, *k, v);
            g_free(v);
        }
        g_strfreev(keys);
    };
    bool placed = false;
    gchar** groups = g_key_file_get_groups(kf, nullptr);
    for (gchar** gname = groups; gname && *gname; ++gname) {
        if (std::strcmp(*gname, p.name) == 0) {
            copy_group(fresh, p.name);
            placed = true;
        } else {
            copy_group(kf, *gname);
        }
    }
    g_strfreev(groups);
    if (!placed) copy_group(fresh, p.name);

    gsize len = 0;
    gchar* data = g_key_file_to_data(out, &len, nullptr);
    g_key_file_load_from_data(kf, data, len, G_KEY_FILE_NONE, nullptr);
    g_free(data);
    g_key_file_free(out);
    g_key_file_free(fresh);
}

void ss_save_key(void* session, const char* key, const char* value) {
    auto* g = static_cast<SessionGroup*>(session);
    if (!g || !g->kf || !g->group) return;
    bool key_ok = key && *key && g_utf8_validate(key, -1, nullptr) && !std::strchr(key, '=') &&
                  !std::strchr(key, '[') && !std::strchr(key, ']') && !std::strchr(key, '\n') &&
                  !std::strchr(key, '\r') && key[0] != ' ' && key[std::strlen(key) - 1] != ' ';
    if (!key_ok) {
        log_printf("Session: plug-in %s gave a key that can not be stored (\"%s\"); ignored", g->group,
                   key ? key : "(null)");
        return;
    }
    g_key_file_set_string(g->kf, g->group, key, value ? value : "");
}

int ss_write(const std::string& path_given, GKeyFile* kf) {
    // A session file kept elsewhere through a symbolic link stays linked: the new file
    // replaces the link's target, not the link.
    std::string path = path_given;
    if (g_file_test(path_given.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        if (char* real = realpath(path_given.c_str(), nullptr)) {
            path = real;
            free(real);
        }
    }
    gchar* dir = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    gsize len = 0;
    gchar* data = g_key_file_to_data(kf, &len, nullptr);
    GError* err = nullptr;
    // Temporary file in the same folder, fsync, rename over the old file.
    bool ok = g_file_set_contents(path.c_str(), data, static_cast<gssize>(len), &err);
    g_free(data);
    if (!ok) {
        log_printf("Session could not be saved to %s: %s", path.c_str(), err->message);
        g_clear_error(&err);
        return -1;
    }
    return 0;
}
