// SocketCAN back-end: opening the raw socket with one-line reasons for the usual failures,
// frame mapping, and the IO watch that reads batches.
#include "bus_socketcan.h"
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <glib.h>
#include "bus_note.h"

namespace {

// Records read per wake-up at most (the watch fires again for the rest), and per call.
constexpr int MAX_BATCH = 256;
// Each recvmmsg call fills at most 32 frame buffers, so one wake-up makes at most eight calls (256
// / 32) before the batch is delivered.
constexpr int RECORDS_PER_CALL = 32;

// Pairs one error-class bit of an error frame's id with the words shown for it.
struct ErrorClass {
    canid_t bit;
    const char* text;
};
// The table's order is the order of the words in socketcan_error_text: an id with both the
// controller and bus-off bits reads "controller problem, bus-off".
constexpr std::array<ErrorClass, 9> ERROR_CLASSES = {{
    {CAN_ERR_TX_TIMEOUT, "transmit timeout"},
    {CAN_ERR_LOSTARB, "arbitration lost"},
    {CAN_ERR_CRTL, "controller problem"},
    {CAN_ERR_PROT, "protocol violation"},
    {CAN_ERR_TRX, "transceiver problem"},
    {CAN_ERR_ACK, "no acknowledgement"},
    {CAN_ERR_BUSOFF, "bus-off"},
    {CAN_ERR_BUSERROR, "bus error"},
    {CAN_ERR_RESTARTED, "controller restarted"},
}};

// One per open socket, shared by the IO watch, send_frame and close_socketcan; batch is reused
// from one wake-up to the next.
struct SocketCan {
    int fd = -1;
    std::string iface;
    BusHooks hooks;
    guint watch = 0;
    BusStats stats;
    // A separate limiter for each kind of note, so a flood of error frames does not hold back a
    // note about a refused send.
    NoteLimiter error_notes, bad_notes, send_notes;
    // A read failure with the same errno as the last one is not shown again; a successful read
    // resets it, so a later recurrence shows once more.
    int last_read_errno = 0;
    std::vector<CanMsg> batch;
};

// Declared ahead because read_batch delivers from inside its loop at the end of the stream.
void deliver(SocketCan* s);

// Reads what is waiting, up to MAX_BATCH frames, a few dozen records per system call.
void read_batch(SocketCan* s) {
    s->batch.clear();
    // The whole batch gets one time stamp: the monotonic clock in milliseconds, cut to 32 bits.
    const uint32_t now_ms = static_cast<uint32_t>(g_get_monotonic_time() / 1000);
    struct can_frame cf[RECORDS_PER_CALL];
    struct iovec iov[RECORDS_PER_CALL];
    struct mmsghdr msgs[RECORDS_PER_CALL];
    for (int done = 0; done < MAX_BATCH;) {
        // recvmmsg writes msg_len and msg_flags into each header, so the headers are cleared and
        // pointed at their buffers again before every call.
        std::memset(msgs, 0, sizeof msgs);
        for (int i = 0; i < RECORDS_PER_CALL; ++i) {
            iov[i] = {&cf[i], sizeof cf[i]};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        // An empty queue gives EAGAIN, which ends the loop without a note.
        int n = recvmmsg(s->fd, msgs, RECORDS_PER_CALL, MSG_DONTWAIT, nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != s->last_read_errno) {
                s->last_read_errno = errno;
                if (s->hooks.note) s->hooks.note(s->iface + ": receiving failed: " + g_strerror(errno));
            }
            break;
        }
        // Only errors that come straight after each other are folded together.
        s->last_read_errno = 0;
        if (n == 0) break;
        for (int i = 0; i < n; ++i) {
            const unsigned len = msgs[i].msg_len;
            if (len == 0 && !(msgs[i].msg_hdr.msg_flags & MSG_TRUNC)) return deliver(s);  // end of stream
            // A record is a frame only when it fills exactly one can_frame and is not truncated;
            // anything else is counted as bad input and left out of the batch.
            if (len != sizeof cf[i] || (msgs[i].msg_hdr.msg_flags & MSG_TRUNC)) {
                ++s->stats.bad_input;
                s->bad_notes.note(
                    s->hooks, s->iface + ": a record of " +
                                  (msgs[i].msg_hdr.msg_flags & MSG_TRUNC ? "more than " + std::to_string(len)
                                                                         : std::to_string(len)) +
                                  " bytes is not a CAN frame (" + std::to_string(sizeof cf[i]) + " bytes); ignored");
                continue;
            }
            CanMsg m;
            // The conversion fails only for error frames, which are counted and noted instead of
            // delivered.
            if (!socketcan_to_msg(cf[i], &m)) {
                ++s->stats.error_frames;
                s->error_notes.note(s->hooks, s->iface + ": CAN error frame: " + socketcan_error_text(cf[i].can_id) +
                                                  " (" + std::to_string(s->stats.error_frames) + " so far)");
                continue;
            }
            // Frames read by the same call keep their order in the batch.
            m.ts = now_ms;
            s->batch.push_back(m);
        }
        // Skipped records count too, so MAX_BATCH bounds the records read, not the frames
        // delivered.
        done += n;
        if (n < RECORDS_PER_CALL) break;  // nothing more waiting
    }
    deliver(s);
}

// The read comes first, so frames that arrive together with a hang-up are still delivered before
// the watch goes. Clearing watch on HUP or NVAL keeps close_socketcan from removing the source a
// second time.
gboolean on_io(GIOChannel*, GIOCondition cond, gpointer data) {
    auto* s = static_cast<SocketCan*>(data);
    if (cond & G_IO_IN) read_batch(s);
    if (cond & (G_IO_HUP | G_IO_NVAL)) {
        if (s->hooks.note) s->hooks.note(s->iface + ": the CAN socket was closed; nothing more is received");
        s->watch = 0;
        return G_SOURCE_REMOVE;
    }
    // When G_IO_IN is also set, the read has already met the error; otherwise SO_ERROR is read so
    // the condition does not fire again and again.
    if ((cond & G_IO_ERR) && !(cond & G_IO_IN)) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len);  // clears the pending error
        if (err && s->hooks.note) s->hooks.note(s->iface + ": " + g_strerror(err));
    }
    return G_SOURCE_CONTINUE;
}

// The whole batch goes out in one call with no capture times, and the batch is cleared even when
// there is no receiver.
void deliver(SocketCan* s) {
    if (!s->batch.empty() && s->hooks.received)
        s->hooks.received(s->batch.data(), static_cast<int>(s->batch.size()), nullptr);
    s->batch.clear();
}

// Turns an errno into a one-line reason. EPERM at bind, for example, gives "permission denied for
// IFACE (bind: ...)" followed by the system's text.
std::string open_failure(const std::string& iface, const char* step, int err) {
    std::string why = std::string(g_strerror(err));
    if (err == EAFNOSUPPORT || err == EPROTONOSUPPORT || err == ESOCKTNOSUPPORT)
        return "this kernel has no SocketCAN support (" + why + "); load its modules with \"modprobe can_raw\"";
    if (err == EACCES || err == EPERM) return "permission denied for " + iface + " (" + step + ": " + why + ")";
    if (err == ENODEV) return "\"" + iface + "\" is not a CAN interface";
    return iface + ": " + step + " failed: " + why;
}

void* open_socketcan(const std::string& iface, const BusHooks& hooks, std::string* err) {
    const std::string what = "--bus socketcan:" + iface + ": ";
    // IFNAMSIZ counts the terminating NUL, so the memcpy below always leaves the zeroed ifr_name
    // terminated.
    if (iface.size() >= IFNAMSIZ) {
        *err = what + "an interface name has at most " + std::to_string(IFNAMSIZ - 1) + " characters";
        return nullptr;
    }
    // The socket is nonblocking, so neither reads nor sends can stall the main loop.
    int fd = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        *err = what + open_failure(iface, "socket", errno);
        return nullptr;
    }
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, iface.c_str(), iface.size());
    if (ioctl(fd, SIOCGIFINDEX, &ifr) < 0) {
        int e = errno;
        close(fd);
        *err = what + (e == ENODEV ? "there is no network interface \"" + iface + "\" (\"ip link\" lists them)"
                                   : open_failure(iface, "looking up the interface", e));
        return nullptr;
    }
    // Error frames are wanted: they are counted and shown.
    can_err_mask_t mask = CAN_ERR_MASK;
    // CAN_ERR_MASK selects every error class.
    setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &mask, sizeof mask);
    struct sockaddr_can addr;
    std::memset(&addr, 0, sizeof addr);
    addr.can_family = AF_CAN;
    addr.can_ifindex = ifr.ifr_ifindex;
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) < 0) {
        int e = errno;
        close(fd);
        *err = what + open_failure(iface, "bind", e);
        return nullptr;
    }
    // The check runs only after bind. If the flags can not be read, no note is given.
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && !(ifr.ifr_flags & IFF_UP)) {
        // bind leaves "network is down" pending on the socket: this note says it instead,
        // and the first send after the interface has come up is not refused for it.
        int pending = 0;
        socklen_t len = sizeof pending;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len);
        if (hooks.note)
            hooks.note(iface + " is down: nothing is sent or received until it is brought up (ip link set " + iface +
                       " up type can bitrate 125000)");
    }
    return socketcan_attach(fd, iface, hooks);
}

// Returns 1 only when the whole frame was written and retries on EINTR. A short write counts as
// EIO, and any other failure is counted and noted, then 0 is returned.
int send_frame(void* state, const CanMsg& msg) {
    auto* s = static_cast<SocketCan*>(state);
    struct can_frame cf = socketcan_from_msg(msg);
    for (;;) {
        ssize_t n = send(s->fd, &cf, sizeof cf, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(sizeof cf)) return 1;
        if (n < 0 && errno == EINTR) continue;
        ++s->stats.refused_sends;
        const int e = n < 0 ? errno : EIO;
        const char* hint = e == ENOBUFS || e == EAGAIN ? " (the transmit queue is full)"
                           : e == ENETDOWN             ? " (the interface is down)"
                                                       : "";
        s->send_notes.note(s->hooks, s->iface + ": a frame could not be sent: " + g_strerror(e) + hint);
        return 0;
    }
}

// The watch is removed before the descriptor is closed, so it can not fire on a closed or reused
// fd.
void close_socketcan(void* state) {
    auto* s = static_cast<SocketCan*>(state);
    if (s->watch) g_source_remove(s->watch);
    close(s->fd);
    delete s;
}

}  // namespace

// Returns false only for error frames. The length is clamped to CAN_MAX_DLEN, so a dlc of 12 gives
// 8. Remote frames carry no data bytes.
bool socketcan_to_msg(const struct can_frame& in, CanMsg* out) {
    if (in.can_id & CAN_ERR_FLAG) return false;
    *out = CanMsg{};
    if (in.can_id & CAN_EFF_FLAG) {
        out->id = in.can_id & CAN_EFF_MASK;
        out->flags |= CAN_FLAG_EXTENDED;
    } else {
        out->id = in.can_id & CAN_SFF_MASK;
    }
    out->len = in.can_dlc > CAN_MAX_DLEN ? CAN_MAX_DLEN : in.can_dlc;
    if (in.can_id & CAN_RTR_FLAG)
        out->flags |= CAN_FLAG_REMOTE;
    else
        std::memcpy(out->data, in.data, out->len);
    return true;
}

// The memset zeroes the padding and the unused data bytes. The id is masked to 11 or 29 bits, so
// stray high bits never become flag bits.
struct can_frame socketcan_from_msg(const CanMsg& in) {
    struct can_frame cf;
    std::memset(&cf, 0, sizeof cf);
    if (in.flags & CAN_FLAG_EXTENDED)
        cf.can_id = (in.id & CAN_EFF_MASK) | CAN_EFF_FLAG;
    else
        cf.can_id = in.id & CAN_SFF_MASK;
    cf.can_dlc = in.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : in.len;
    if (in.flags & CAN_FLAG_REMOTE)
        cf.can_id |= CAN_RTR_FLAG;
    else
        std::memcpy(cf.data, in.data, cf.can_dlc);
    return cf;
}

// An id with none of the listed bits reads "unspecified".
std::string socketcan_error_text(canid_t id) {
    std::string out;
    for (const ErrorClass& c : ERROR_CLASSES)
        if (id & c.bit) out += (out.empty() ? "" : ", ") + std::string(c.text);
    return out.empty() ? "unspecified" : out;
}

// Takes over fd, which close_socketcan closes. The watch keeps its own reference to the channel,
// so the channel can be released here.
void* socketcan_attach(int fd, const std::string& iface, const BusHooks& hooks) {
    auto* s = new SocketCan;
    s->fd = fd;
    s->iface = iface;
    s->hooks = hooks;
    GIOChannel* ch = g_io_channel_unix_new(fd);
    s->watch = g_io_add_watch(ch, static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP | G_IO_NVAL), on_io, s);
    g_io_channel_unref(ch);
    return s;
}

// The poll does nothing: frames come only from the IO watch.
const BusBackend BUS_SOCKETCAN = {
    "socketcan",
    "socketcan:IFACE",
    BusArg::text,
    BusReach::network,
    open_socketcan,
    send_frame,
    [](void*, uint32_t, std::vector<CanMsg>*) {},
    close_socketcan,
    [](void* state) { return static_cast<SocketCan*>(state)->iface; },
    [](void* state) { return static_cast<SocketCan*>(state)->stats; },
    nullptr,
    [](void*) { return BUS_NOTHING_DUE; },  // frames arrive through the IO watch
};
