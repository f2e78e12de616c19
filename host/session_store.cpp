// Session file reading, per-plug-in restore and collect, and atomic writing.
#include "session_store.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <glib/gstdio.h>
#include "log_pane.h"

std::string ss_default_path() {
    gchar* p = g_build_filename(g_get_user_config_dir(), "quorvel", "session.ini", nullptr);
    std::string out = p;
    g_free(p);
    return out;
}

namespace {

// Temporary files of a save are "<file>.tmp-XXXXXX" beside the file.
constexpr const char* TEMP_INFIX = ".tmp-";
constexpr size_t TEMP_RANDOM_CHARS = 6;
// A temporary file younger than this may belong to a save that is still running (a second
// quorvel on the same session); older ones are left-overs of a save that was killed.
constexpr gint64 STALE_TEMP_SECONDS = 60;
// Characters of a damaged line shown in the log.
constexpr size_t EXCERPT_CHARS = 40;

// Writes data to path through a temporary file in the same folder: written whole, synced,
// then renamed over path. On failure the temporary file is removed and path is untouched.
bool write_atomic(const std::string& path, const char* data, size_t len, std::string* why) {
    std::string tmp = path + TEMP_INFIX + std::string(TEMP_RANDOM_CHARS, 'X');
    int fd = g_mkstemp_full(&tmp[0], O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = g_strerror(errno);
        return false;
    }
    int failed = 0;
    for (size_t done = 0; done < len && !failed;) {
        ssize_t n = write(fd, data + done, len - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            failed = errno;
        else if (n == 0)
            failed = EIO;
    }
    if (!failed && fsync(fd) != 0) failed = errno;
    if (close(fd) != 0 && !failed) failed = errno;
    if (!failed && g_rename(tmp.c_str(), path.c_str()) != 0) failed = errno;
    if (failed) {
        g_unlink(tmp.c_str());
        *why = g_strerror(failed);
        return false;
    }
    return true;
}

// Copies the unusable file aside before anything may replace it.
bool keep_bad_copy(const std::string& path) {
    gchar* data = nullptr;
    gsize len = 0;
    GError* err = nullptr;
    std::string bad = path + ".bad";
    std::string why;
    bool ok = g_file_get_contents(path.c_str(), &data, &len, &err);
    if (!ok) {
        why = err->message;
    } else {
        ok = write_atomic(bad, data, len, &why);
    }
    if (ok) {
        log_printf("The damaged session was kept as %s; a new session will be saved", bad.c_str());
    } else {
        log_printf("Session %s could not be copied to %s (%s); the session will not be saved", path.c_str(),
                   bad.c_str(), why.c_str());
    }
    g_clear_error(&err);
    g_free(data);
    return ok;
}

// The start of a line for the log: valid UTF-8, no control characters, at most a few
// dozen characters, and the line's full size when it was cut.
std::string excerpt(const std::string& line) {
    gchar* valid = g_utf8_make_valid(line.data(), static_cast<gssize>(std::min(line.size(), EXCERPT_CHARS * 4)));
    std::string out;
    size_t chars = 0;
    for (const gchar* c = valid; *c && chars < EXCERPT_CHARS; c = g_utf8_next_char(c), ++chars) {
        gunichar u = g_utf8_get_char(c);
        if (u < 0x20 || u == 0x7F)
            out += '?';
        else
            out.append(c, static_cast<size_t>(g_utf8_next_char(c) - c));
    }
    g_free(valid);
    std::string shown = "\"" + out + "\"";
    if (out.size() < line.size()) shown += "... (" + std::to_string(line.size()) + " bytes)";
    return shown;
}

// Finds the first line the key file parser refuses, line by line as the parser splits
// them, and says where and why in one short text; "" when no single line is to blame.
std::string first_bad_line(const std::string& data) {
    GKeyFile* probe = g_key_file_new();
    std::string result;
    bool in_group = false;
    size_t line_no = 0;
    for (size_t start = 0; start < data.size() && result.empty();) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t\v\f\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const bool group_line = line[first] == '[';
        // The line alone (a group header) or inside a group (a pair), as the parser sees it.
        std::string doc = group_line || !in_group ? line : "[g]\n" + line;
        GError* err = nullptr;
        bool ok = g_key_file_load_from_data(probe, doc.data(), doc.size(), G_KEY_FILE_NONE, &err);
        g_clear_error(&err);
        if (ok) {
            in_group = in_group || group_line;
            continue;
        }
        const char* why = group_line                            ? "not a valid [group] line"
                          : line.find('=') == std::string::npos ? "not a [group], key=value pair or comment"
                          : !in_group                           ? "a key=value pair before the first [group]"
                                                                : "not a valid key=value pair";
        result = "line " + std::to_string(line_no) + ": " + why + ": " + excerpt(line);
    }
    g_key_file_free(probe);
    return result;
}

// True for "<base>.tmp-XXXXXX" and "<base>.bad.tmp-XXXXXX".
bool is_temp_name(const std::string& name, const std::string& base) {
    for (const std::string& stem : {base, base + ".bad"}) {
        std::string prefix = stem + TEMP_INFIX;
        if (name.size() != prefix.size() + TEMP_RANDOM_CHARS || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool random = true;
        for (size_t i = prefix.size(); i < name.size(); ++i) random = random && g_ascii_isalnum(name[i]);
        if (random) return true;
    }
    return false;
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
    if (g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &err)) return 0;
    // The parser's own message quotes the whole offending line, however long: say where it
    // is instead, with a short excerpt.
    std::string where;
    gchar* data = nullptr;
    gsize len = 0;
    if (err->domain == G_KEY_FILE_ERROR && g_file_get_contents(path.c_str(), &data, &len, nullptr))
        where = first_bad_line(std::string(data, len));
    g_free(data);
    if (where.empty()) {
        where = err->message;
        if (where.size() > 200) where = excerpt(where);
    }
    log_printf("Session %s can not be read (%s); default settings are used", path.c_str(), where.c_str());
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

void ss_collect(GKeyFile* kf, const std::vector<LoadedPlugin>& plugins) {
    // Each plug-in's group is emptied in its place and filled with what the plug-in
    // stores now; the rest of the file is not touched, so a save costs the same whatever
    // else the session holds. Keys go last to first: each is then at the head of
    // GKeyFile's (reversed) key list, and emptying a group is linear.
    for (const LoadedPlugin& p : plugins) {
        gsize n = 0;
        gchar** keys = g_key_file_get_keys(kf, p.name, &n, nullptr);
        for (gsize i = n; i > 0; --i) g_key_file_remove_key(kf, p.name, keys[i - 1], nullptr);
        g_strfreev(keys);
        SessionGroup group{kf, p.name};
        p.save_session(&group);
        keys = g_key_file_get_keys(kf, p.name, &n, nullptr);
        g_strfreev(keys);
        if (n == 0) g_key_file_remove_group(kf, p.name, nullptr);  // a plug-in that stores nothing
    }
}

void ss_remove_stale_temporaries(const std::string& path) {
    gchar* dir = g_path_get_dirname(path.c_str());
    gchar* base = g_path_get_basename(path.c_str());
    const gint64 now_s = g_get_real_time() / G_USEC_PER_SEC;
    if (GDir* d = g_dir_open(dir, 0, nullptr)) {
        while (const char* n = g_dir_read_name(d)) {
            if (!is_temp_name(n, base)) continue;
            gchar* full = g_build_filename(dir, n, nullptr);
            GStatBuf st;
            if (g_lstat(full, &st) == 0 && S_ISREG(st.st_mode) && now_s - st.st_mtime >= STALE_TEMP_SECONDS) {
                if (g_unlink(full) == 0) log_printf("Removed %s, left behind by an interrupted session save", full);
            }
            g_free(full);
        }
        g_dir_close(d);
    }
    g_free(base);
    g_free(dir);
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
    std::string why;
    bool ok = write_atomic(path, data, len, &why);
    g_free(data);
    if (!ok) {
        log_printf("Session could not be saved to %s: %s", path.c_str(), why.c_str());
        return -1;
    }
    return 0;
}
