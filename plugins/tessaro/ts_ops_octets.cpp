// Octet strings between files and the reader's transfer buffers: the file for a download
// is read into octet_down_buf before the write, an upload is saved from octet_up_buf.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "co_core.h"
#include "dd_reader.h"
#include "host_api.h"
#include "kit_dialogs.h"
#include "ts_ops.h"
#include "ts_state.h"

namespace {

constexpr KitChooser DOWNLOAD_CHOOSER = {"Select OCTET download file", GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr,
                                         KIT_TEXT_BUF - 1};
constexpr KitChooser UPLOAD_CHOOSER = {"Select OCTET upload file", GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr,
                                       KIT_TEXT_BUF - 1};

// Opens the file a kept UTF-8 name names; regular files only: a FIFO or device could block
// the page or feed it forever, and the open itself does not wait. -1 when the name or the
// file is not usable.
int open_regular(const char* utf8_name, int flags) {
    gchar* local = kit_local_file_name(utf8_name, TS_LOCAL_NAME_MAX);
    if (!local) return -1;
    const int fd = open(local, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    g_free(local);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads at most max bytes; -1 on a read error.
ssize_t read_up_to(int fd, uint8_t* buf, size_t max) {
    size_t got = 0;
    while (got < max) {
        const ssize_t n = read(fd, buf + got, max - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool write_all(int fd, const uint8_t* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        const ssize_t n = write(fd, buf + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int16_t ts_octet_download_from_file() {
    octet_down_len = 0;
    if (co_node_id == 0) return DD_ERR_NODE;
    if (!kit_choose_file(DOWNLOAD_CHOOSER, ts_octet_down_name)) return TS_OP_CANCELLED;
    const int fd = open_regular(ts_octet_down_name, O_RDONLY);
    if (fd < 0) return DD_ERR_OPEN;
    // A longer file is cut at the buffer's size.
    const ssize_t n = read_up_to(fd, octet_down_buf, DD_OCTET_MAX);
    close(fd);
    if (n < 0) return DD_ERR_OPEN;
    octet_down_len = static_cast<uint16_t>(n);
    qvpg_autosave();
    return 0;
}

int16_t ts_octet_upload_to_file() {
    if (!kit_choose_file(UPLOAD_CHOOSER, ts_octet_up_name)) return TS_OP_CANCELLED;
    const int fd = open_regular(ts_octet_up_name, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return DD_ERR_OPEN;
    const size_t len = octet_up_len > DD_OCTET_MAX ? DD_OCTET_MAX : octet_up_len;
    // A write that did not complete is no success: the file does not hold the data.
    const bool written = write_all(fd, octet_up_buf, len);
    const bool closed = close(fd) == 0;
    if (!written || !closed) return DD_ERR_OPEN;
    qvpg_autosave();
    return 0;
}
