// A scratch folder for one test, removed with everything in it at the end.
//
//   TempDir d;
//   d.write("session.ini", "[Alpha]\nk=1\n");
//   EXPECT_EQ(d.read("session.ini"), "...");
#pragma once
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

// The whole content of a file, or an empty string when it can not be read.
inline std::string file_bytes(const std::string& path) {
    gchar* data = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return {};
    std::string out(data, len);
    g_free(data);
    return out;
}

struct TempDir {
    std::string dir;
    TempDir() {
        gchar* d = g_dir_make_tmp("qvtest-XXXXXX", nullptr);
        dir = d;
        g_free(d);
    }
    ~TempDir() { remove_tree(dir); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const {
        g_file_set_contents(path(name).c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    }
    std::string read(const std::string& name) const {
        gchar* data = nullptr;
        gsize len = 0;
        if (!g_file_get_contents(path(name).c_str(), &data, &len, nullptr)) return "<missing>";
        std::string out(data, len);
        g_free(data);
        return out;
    }
    bool exists(const std::string& name) const { return g_file_test(path(name).c_str(), G_FILE_TEST_EXISTS); }
    // Entries of the folder (or of a subfolder), in no particular order.
    std::vector<std::string> names(const std::string& sub = "") const {
        std::vector<std::string> out;
        if (GDir* d = g_dir_open(sub.empty() ? dir.c_str() : path(sub).c_str(), 0, nullptr)) {
            while (const char* n = g_dir_read_name(d)) out.emplace_back(n);
            g_dir_close(d);
        }
        return out;
    }
    static void remove_tree(const std::string& p) {
        if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(p.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            if (GDir* d = g_dir_open(p.c_str(), 0, nullptr)) {
                while (const char* n = g_dir_read_name(d)) remove_tree(p + "/" + n);
                g_dir_close(d);
            }
            g_rmdir(p.c_str());
        } else {
            g_unlink(p.c_str());
        }
    }
};
