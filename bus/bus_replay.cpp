// The "replay" back-end (--bus replay:FILE[:SPEED]): a candump log played into the plug-ins
// at its recorded pace times SPEED (0: a large batch every poll, as fast as the plug-ins
// take it). Frames the plug-ins send go nowhere. Lines that are not candump records are
// reported with their line number and skipped; error frames are counted, not played.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include "bus.h"
#include "candump.h"

namespace {

// Lines longer than this are not candump records; the rest of such a line is skipped.
constexpr size_t MAX_LINE = 512;
// Frames per poll at most: at SPEED 0, and when a burst is due at once.
constexpr size_t MAX_PER_POLL = 4096;
// Bad lines reported one by one; later ones are only counted.
constexpr unsigned long BAD_LINES_SHOWN = 20;
constexpr double MAX_SPEED = 1000;

struct Replay {
    std::string path;
    double speed = 1;
    std::FILE* file = nullptr;
    BusHooks hooks;
    BusStats stats;
    unsigned long line_no = 0;
    unsigned long played = 0;
    bool have_next = false;  // `next` holds the following frame
    CandumpRecord next;
    bool started = false;
    int64_t first_us = 0;     // time stamp of the first frame
    int64_t last_due_us = 0;  // latest time stamp played (a log going back in time plays at once)
    double clock_us = 0;      // replay time since the first frame, SPEED applied
    bool ended = false;
};

void bad_line(Replay* r, const std::string& why, const std::string& line) {
    ++r->stats.bad_input;
    if (r->stats.bad_input > BAD_LINES_SHOWN || !r->hooks.note) return;
    size_t len = line.size();
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
    std::string excerpt;
    for (size_t i = 0; i < len && excerpt.size() < 40; ++i) excerpt += g_ascii_isprint(line[i]) ? line[i] : '?';
    if (len > 40) excerpt += "...";
    r->hooks.note("Replay " + r->path + " line " + std::to_string(r->line_no) + ": " + why + ": \"" + excerpt +
                  "\"; skipped" +
                  (r->stats.bad_input == BAD_LINES_SHOWN ? " (further bad lines are only counted)" : ""));
}

// Reads lines until the next frame record; false at the end of the file.
bool read_next(Replay* r) {
    char buf[MAX_LINE + 2];
    while (std::fgets(buf, sizeof buf, r->file)) {
        ++r->line_no;
        std::string line = buf;
        if (line.back() != '\n' && !std::feof(r->file)) {
            int c;
            while ((c = std::fgetc(r->file)) != EOF && c != '\n') {}
            bad_line(r, "line too long for a candump record", line);
            continue;
        }
        std::string why;
        switch (candump_parse(line, &r->next, &why)) {
        case CANDUMP_FRAME:
            return true;
        case CANDUMP_ERROR_FRAME:
            ++r->stats.error_frames;
            break;
        case CANDUMP_EMPTY:
            break;
        case CANDUMP_BAD:
            bad_line(r, "not a candump record (" + why + ")", line);
            break;
        }
    }
    return false;
}

void finish(Replay* r) {
    r->ended = true;
    if (!r->hooks.note) return;
    std::string text = "Replay of " + r->path + " ended: " + std::to_string(r->played) + " frame(s) played";
    if (r->stats.error_frames) text += ", " + std::to_string(r->stats.error_frames) + " error frame(s) not played";
    if (r->stats.bad_input) text += ", " + std::to_string(r->stats.bad_input) + " bad line(s) skipped";
    r->hooks.note(text);
}

void poll_replay(void* state, uint32_t elapsed_ms, std::vector<CanMsg>* out) {
    auto* r = static_cast<Replay*>(state);
    if (r->ended) return;
    if (r->started) r->clock_us += elapsed_ms * 1000.0 * r->speed;
    for (size_t n = 0; n < MAX_PER_POLL; ++n) {
        if (!r->have_next && !(r->have_next = read_next(r))) {
            finish(r);
            return;
        }
        if (!r->started) {
            r->started = true;
            r->first_us = r->last_due_us = r->next.time_us;
        }
        const int64_t due = r->next.time_us < r->last_due_us ? r->last_due_us : r->next.time_us;
        if (r->speed > 0 && static_cast<double>(due - r->first_us) > r->clock_us) return;
        r->last_due_us = due;
        CanMsg m = r->next.msg;
        m.ts = static_cast<uint32_t>((due - r->first_us) / 1000);
        out->push_back(m);
        ++r->played;
        r->have_next = false;
    }
}

// Milliseconds until the next record is due at the replay's pace; 0 when the next poll has
// to read on (at the start, after a full batch, at SPEED 0, at the end of the file).
uint32_t next_due_replay(void* state) {
    auto* r = static_cast<Replay*>(state);
    if (r->ended) return BUS_NOTHING_DUE;
    if (!r->started || !r->have_next || r->speed <= 0) return 0;
    const int64_t due = r->next.time_us < r->last_due_us ? r->last_due_us : r->next.time_us;
    const double wait_ms = (static_cast<double>(due - r->first_us) - r->clock_us) / r->speed / 1000.0;
    if (wait_ms <= 0) return 0;
    return wait_ms >= 3.6e6 ? 3600000u : static_cast<uint32_t>(std::ceil(wait_ms));
}

// FILE or FILE:SPEED; a last part that is no number belongs to the file name.
bool split_arg(const std::string& arg, std::string* path, double* speed, std::string* why) {
    *path = arg;
    *speed = 1;
    const size_t colon = arg.rfind(':');
    if (colon == std::string::npos || colon == 0) return true;
    const std::string tail = arg.substr(colon + 1);
    char* end = nullptr;
    errno = 0;
    const double v = tail.empty() ? 0 : std::strtod(tail.c_str(), &end);
    if (tail.empty() || *end != '\0' || errno != 0 || !(g_ascii_isdigit(tail[0]) || tail[0] == '-' || tail[0] == '.'))
        return true;
    if (!std::isfinite(v) || v < 0 || v > MAX_SPEED) {
        *why = "SPEED must be a number from 0 to 1000 (0: as fast as the plug-ins take it)";
        return false;
    }
    *path = arg.substr(0, colon);
    *speed = v;
    return true;
}

void* open_replay(const std::string& arg, const BusHooks& hooks, std::string* err) {
    std::string path, why;
    double speed = 1;
    if (!split_arg(arg, &path, &speed, &why)) {
        *err = "--bus replay:" + arg + ": " + why;
        return nullptr;
    }
    // A pipe or device could block the main loop on every read.
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        *err = "--bus replay:" + arg + ": " + path + " is not a regular file";
        return nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) {
        *err = "--bus replay:" + arg + ": " + path + ": " + g_strerror(errno);
        return nullptr;
    }
    auto* r = new Replay;
    r->path = path;
    r->speed = speed;
    r->file = f;
    r->hooks = hooks;
    return r;
}

}  // namespace

const BusBackend BUS_REPLAY = {
    "replay",
    "replay:FILE[:SPEED]",
    BusArg::text,
    BusReach::program,
    open_replay,
    [](void*, const CanMsg&) { return 1; },
    poll_replay,
    [](void* state) {
        auto* r = static_cast<Replay*>(state);
        std::fclose(r->file);
        delete r;
    },
    [](void*) -> std::string { return "replay"; },
    [](void* state) { return static_cast<Replay*>(state)->stats; },
    nullptr,
    next_due_replay,
};
