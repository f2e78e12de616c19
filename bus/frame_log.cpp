// candump log writer of --log: batches formatted into one buffer, one write() each.
#include "frame_log.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <glib.h>
#include "candump.h"

struct FrameLog {
    int fd = -1;
    std::string path;
    bool failed = false;
    std::vector<char> buf;
};

FrameLog* frame_log_open(const std::string& path, std::string* err) {
    // O_APPEND adds to an existing log instead of replacing it; the 0666 mode is reduced by the
    // umask.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        *err = "--log " + path + ": " + g_strerror(errno);
        return nullptr;
    }
    auto* log = new FrameLog;
    log->fd = fd;
    log->path = path;
    return log;
}

int frame_log_write(FrameLog* log, const char* iface, const CanMsg* frames, int count, std::string* err,
                    const int64_t* capture_us) {
    // A null log is a no-op returning 0. After a failure every call returns -1 without writing.
    if (!log || log->failed) return log ? -1 : 0;
    if (count <= 0) return 0;
    // CANDUMP_LINE_MAX per frame bounds what candump_format writes. The buffer is kept between
    // calls.
    log->buf.resize(static_cast<size_t>(count) * CANDUMP_LINE_MAX);
    const int64_t now = g_get_real_time();
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        // Frames without a capture time all share one "now".
        const int64_t at = capture_us && capture_us[i] > 0 ? capture_us[i] : now;
        used += candump_format(log->buf.data() + used, at, iface, frames[i]);
    }
    // Short writes are continued, so a batch is written whole unless write fails.
    for (size_t done = 0; done < used;) {
        ssize_t n = write(log->fd, log->buf.data() + done, used - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            log->failed = true;
            *err = "Log " + log->path + " can not be written (" + (n < 0 ? g_strerror(errno) : "nothing written") +
                   "); frames are no longer logged";
            return -1;
        }
    }
    return 0;
}

void frame_log_close(FrameLog* log) {
    if (!log) return;
    close(log->fd);
    delete log;
}
