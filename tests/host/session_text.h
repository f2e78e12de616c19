// A session file's text without the host's own group ([quorvel]: window, panes, trace), for
// tests about the plug-ins' groups.
//
//   EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\n");
#pragma once
#include <string>

inline std::string plugin_groups(const std::string& session) {
    const size_t at = session.find("[quorvel]\n");
    if (at == std::string::npos) return session;
    const size_t next = session.find("\n[", at);
    std::string out = session.substr(0, at) + (next == std::string::npos ? "" : session.substr(next + 1));
    // The blank line that parted the groups goes with the host's group.
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
    return out;
}
