// Helpers for reader tests: write a description file to a temporary folder, load it, and
// collect the error texts and row texts the plug-ins would show.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include "dd_reader.h"
#include "dd_transfer.h"

namespace ddt {

inline std::string temp_dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/dd_test_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

inline std::string write_file(const std::string& name, const std::string& content) {
    std::string path = temp_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

// Loads `content` as a file and returns the error texts.
inline std::vector<std::string> errors() {
    std::vector<std::string> out;
    char text[DD_ERROR_TEXT_SIZE];
    for (int n = 1; n <= dd_error_count(); ++n) {
        dd_error_text(n, text);
        out.push_back(text);
    }
    return out;
}

inline std::vector<std::string> load(const std::string& content, const char* name = "t.txt") {
    dd_load(write_file(name, content).c_str());
    return errors();
}

inline DdRowText row(int r) {
    DdRowText t{};
    dd_row_text(&t, r);
    return t;
}

// A complete VAR section.
inline std::string var(const std::string& header, const char* type, const char* access, const std::string& value_line) {
    return "[" + header + "]\nParameterName=P" + header + "\nObjectType=0x7\nDataType=" + type +
           "\nAccessType=" + access + "\n" + value_line + "\n\n";
}

// The value key of this build for ordinary objects.
inline std::string value_key() { return dd_dcf ? "ParameterValue=" : "DefaultValue="; }

}  // namespace ddt
