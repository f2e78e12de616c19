// socketcand back-end: asynchronous connect, the open/rawmode handshake, frames both ways,
// and reconnection.
#include "bus_socketcand.h"
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <vector>
#include <gio/gio.h>
#include "bus_note.h"
#include "socketcand_proto.h"

namespace {

// Retry period in milliseconds after a failed or lost connection. lost() rounds it up to whole
// seconds in its note, so both 3000 and 2500 show as "3 s".
unsigned g_retry_ms = 3000;
// Limit for the whole handshake, counted from the TCP connection. on_connected arms handshake_due
// with it, and the final ok in the RAWMODE state stops it.
unsigned g_handshake_ms = 5000;
// Bytes waiting to go out at most; a send beyond this is refused (the server does not read).
constexpr size_t MAX_PENDING_OUT = 64 * 1024;
// socketcand's limit for a bus name.
constexpr size_t MAX_IFACE_CHARS = 16;

// CONNECTING while the async connect runs, HELLO waiting for "hi", OPENING after "< open IFACE >",
// RAWMODE after "< rawmode >", RAW once frames flow. IDLE lies between a loss and the next
// attempt.
enum State { IDLE, CONNECTING, HELLO, OPENING, RAWMODE, RAW };

struct Socketcand;

// Outlives a Socketcand closed while connecting: the connect callback still comes.
struct ConnectTicket {
    // close_socketcand sets this to nullptr so on_connected knows the instance is gone.
    // on_connected deletes the ticket in either case.
    Socketcand* owner;
};

// One back-end instance, created by open_socketcand and freed only by close_socketcand. It is the
// void* state passed to every BusBackend entry.
struct Socketcand {
    std::string host;
    guint16 port = 0;
    std::string iface;
    std::string label;  // "socketcand HOST:PORT"
    BusHooks hooks;
    State state = IDLE;
    GSocketClient* client = nullptr;
    GCancellable* cancel = nullptr;
    ConnectTicket* ticket = nullptr;
    GSocketConnection* conn = nullptr;
    // Descriptor of conn's socket, used for send and recv. drop_connection resets it to -1 but
    // never closes it; closing conn takes care of the socket.
    int fd = -1;
    // GLib source ids, with 0 meaning none. timer holds either the retry timeout or the handshake
    // timeout, each armed only after the other was stopped or fired.
    guint in_watch = 0, out_watch = 0, timer = 0;
    ScdStream stream;
    // Text the socket has not taken yet; flush_out sends from its front and erases what went out.
    std::string out;
    // Text of the last noted problem. A repeat of it is noted again only when a RAW connection is
    // lost, so retries that keep failing the same way stay quiet.
    std::string last_problem;
    BusStats stats;
    NoteLimiter junk_notes, bad_notes, error_notes, send_notes;
    std::vector<CanMsg> batch;
    std::vector<int64_t> batch_captured_us;  // the server's time stamp of each frame of batch
};

void connect_now(Socketcand* s);

void note(Socketcand* s, const std::string& line) {
    if (s->hooks.note) s->hooks.note(s->label + ": " + line);
}

void stop_timer(Socketcand* s) {
    if (s->timer) g_source_remove(s->timer);
    s->timer = 0;
}

// Resets everything tied to one connection, including the partial message in stream, so the next
// connection parses from a clean start. state, timer and batch are left to the caller.
void drop_connection(Socketcand* s) {
    if (s->in_watch) g_source_remove(s->in_watch);
    if (s->out_watch) g_source_remove(s->out_watch);
    s->in_watch = s->out_watch = 0;
    if (s->conn) {
        g_io_stream_close(G_IO_STREAM(s->conn), nullptr, nullptr);
        g_object_unref(s->conn);
    }
    s->conn = nullptr;
    s->fd = -1;
    s->out.clear();
    s->stream = ScdStream{};
}

gboolean retry_due(gpointer data) {
    auto* s = static_cast<Socketcand*>(data);
    // The source removes itself by its return value, so its id is cleared first. connect_now does
    // not arm a timer of its own.
    s->timer = 0;
    connect_now(s);
    return G_SOURCE_REMOVE;
}

// The connection failed or ended: say so (once per kind of problem) and try again later.
void lost(Socketcand* s, const std::string& problem) {
    // Must be read before the state is reset below.
    const bool was_open = s->state == RAW;
    drop_connection(s);
    // A pending handshake timeout must not fire on the next connection; the retry timer takes its
    // slot.
    stop_timer(s);
    s->state = IDLE;
    // Two failed connects in a row that both give "can not connect (Connection refused)" produce
    // one note. A loss from RAW is always noted.
    if (was_open || problem != s->last_problem)
        note(s, problem + "; retrying every " + std::to_string((g_retry_ms + 999) / 1000) + " s");
    s->last_problem = problem;
    s->timer = g_timeout_add(g_retry_ms, retry_due, s);
}

gboolean handshake_due(gpointer data) {
    auto* s = static_cast<Socketcand*>(data);
    s->timer = 0;
    lost(s, "no answer from the server to open " + s->iface + " in raw mode");
    return G_SOURCE_REMOVE;
}

gboolean on_writable(GIOChannel*, GIOCondition, gpointer data);

// Sends as much of out as the socket takes without blocking. On EAGAIN it installs a single
// G_IO_OUT watch, which calls back here. A return of 0 or any other error counts as a lost
// connection.
void flush_out(Socketcand* s) {
    while (!s->out.empty()) {
        ssize_t n = send(s->fd, s->out.data(), s->out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            s->out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!s->out_watch) {
                GIOChannel* ch = g_io_channel_unix_new(s->fd);
                s->out_watch = g_io_add_watch(ch, G_IO_OUT, on_writable, s);
                g_io_channel_unref(ch);
            }
            return;
        } else {
            // errno is not set when send returns 0, so EPIPE is reported instead. lost() empties
            // out through drop_connection.
            lost(s, std::string("connection lost (") + g_strerror(n < 0 ? errno : EPIPE) + ")");
            return;
        }
    }
}

gboolean on_writable(GIOChannel*, GIOCondition, gpointer data) {
    auto* s = static_cast<Socketcand*>(data);
    // The watch goes away by its return value, so its id is dropped before flush_out may install a
    // fresh one.
    s->out_watch = 0;
    flush_out(s);
    return G_SOURCE_REMOVE;
}

// A failed send inside flush_out calls lost() and sets IDLE, so callers check state afterwards.
void say(Socketcand* s, const std::string& text) {
    s->out += text;
    flush_out(s);
}

void on_message(Socketcand* s, const std::string& text) {
    CanMsg m;
    int64_t captured_us = 0;
    std::string why;
    // raw decides what "error" means: an error frame in RAW, or the server refusing a command
    // during the handshake.
    const ScdKind kind = scd_parse(text, s->state == RAW, &m, &captured_us, &why);
    // A refusal in any state drops the connection and schedules a retry.
    if (kind == SCD_REFUSED) {
        lost(s, "the server refused (" + why + ")");
        return;
    }
    switch (s->state) {
    case HELLO:
        if (kind == SCD_HI) {
            say(s, "< open " + s->iface + " >");
            // say() may have lost the connection and set IDLE; the state only advances if it is
            // still HELLO.
            if (s->state == HELLO) s->state = OPENING;
        }
        return;
    case OPENING:
        if (kind == SCD_OK) {
            say(s, "< rawmode >");
            if (s->state == OPENING) s->state = RAWMODE;
        }
        return;
    case RAWMODE:
        if (kind == SCD_OK) {
            // Handshake complete: handshake_due is cancelled. last_problem is cleared so the next
            // loss is noted whatever its text.
            stop_timer(s);
            s->state = RAW;
            s->last_problem.clear();
            note(s, s->iface + " open in raw mode");
        }
        return;
    case RAW:
        break;
    // IDLE and CONNECTING take no messages.
    default:
        return;
    }
    if (kind == SCD_FRAME) {
        // ts is local monotonic time in milliseconds, wrapping at 2^32 ms (about 49.7 days). The
        // server's capture time goes into batch_captured_us instead.
        m.ts = static_cast<uint32_t>(g_get_monotonic_time() / 1000);
        s->batch.push_back(m);
        s->batch_captured_us.push_back(captured_us);
    } else if (kind == SCD_ERROR_FRAME) {
        ++s->stats.error_frames;
        s->error_notes.note(s->hooks, s->label + ": CAN error frame (" + text.substr(0, 40) + "), " +
                                          std::to_string(s->stats.error_frames) + " so far");
    } else if (kind == SCD_BAD) {
        ++s->stats.bad_input;
        s->bad_notes.note(s->hooks, s->label + ": message not understood, ignored: " + why);
    }
}

// Hands the frames read so far, with their time stamps, to the host and empties the batch.
void deliver_batch(Socketcand* s) {
    if (!s->batch.empty() && s->hooks.received)
        s->hooks.received(s->batch.data(), static_cast<int>(s->batch.size()), s->batch_captured_us.data());
    s->batch.clear();
    s->batch_captured_us.clear();
}

gboolean on_readable(GIOChannel*, GIOCondition, gpointer data) {
    auto* s = static_cast<Socketcand*>(data);
    char buf[4096];
    // Leftovers are cleared so the batch holds only this wake-up's frames.
    s->batch.clear();
    s->batch_captured_us.clear();
    // A few reads per wake-up keep the GUI responsive under a flood; the watch fires again.
    for (int round = 0; round < 16 && s->conn; ++round) {
        ssize_t n = recv(s->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            scd_feed(
                s->stream, buf, static_cast<size_t>(n),
                [s](const std::string& msg) {
                    // An earlier message in the same buffer may have called lost(); the rest of
                    // the buffer is then ignored.
                    if (s->conn) on_message(s, msg);
                },
                [s](const std::string& junk) {
                    if (!s->conn) return;
                    ++s->stats.bad_input;
                    s->junk_notes.note(s->hooks, s->label + ": junk from the server ignored: \"" + junk + "\"");
                });
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Frames parsed before the failure still reach the host.
        deliver_batch(s);
        // Cleared so drop_connection inside lost() does not also remove the source that is running
        // now.
        s->in_watch = 0;  // removed by returning G_SOURCE_REMOVE
        lost(s,
             n == 0 ? "the server closed the connection" : std::string("connection lost (") + g_strerror(errno) + ")");
        return G_SOURCE_REMOVE;
    }
    deliver_batch(s);
    // A handler called lost(), which already removed this watch and armed the retry; only the
    // return value is left to set.
    if (!s->conn) {
        s->in_watch = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Completion of connect_now's attempt. data is the ticket rather than the instance because
// close_socketcand may have freed the instance before this runs.
void on_connected(GObject* source, GAsyncResult* result, gpointer data) {
    auto* ticket = static_cast<ConnectTicket*>(data);
    GError* err = nullptr;
    GSocketConnection* conn = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &err);
    Socketcand* s = ticket->owner;
    // Each ticket serves exactly one callback, so it is freed here on every path.
    delete ticket;
    if (!s) {  // closed meanwhile
        if (conn) g_object_unref(conn);
        g_clear_error(&err);
        return;
    }
    s->ticket = nullptr;
    if (!conn) {
        std::string why = err ? err->message : "unknown error";
        g_clear_error(&err);
        // State is not RAW here, so lost() notes this only when the problem text differs from the
        // last one.
        s->state = IDLE;
        lost(s, "can not connect (" + why + ")");
        return;
    }
    s->conn = conn;
    GSocket* sock = g_socket_connection_get_socket(conn);
    g_socket_set_blocking(sock, FALSE);
    // Every frame is a small message of its own: without this, TCP holds a frame back until
    // the previous one is acknowledged, and an SDO exchange waits for that each time.
    g_socket_set_option(sock, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    s->fd = g_socket_get_fd(sock);
    s->state = HELLO;
    GIOChannel* ch = g_io_channel_unix_new(s->fd);
    // HUP and ERR also wake the reader. A closed or broken connection then shows up as recv
    // returning 0 or an error and goes through lost().
    s->in_watch = g_io_add_watch(ch, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, s);
    g_io_channel_unref(ch);
    // "hi", the ok to open and the ok to rawmode must all arrive within g_handshake_ms, or
    // handshake_due drops the connection.
    s->timer = g_timeout_add(g_handshake_ms, handshake_due, s);
}

// Starts one connection attempt. Its callers are open_socketcand and retry_due, both reached with
// no connection and no pending ticket.
void connect_now(Socketcand* s) {
    s->state = CONNECTING;
    s->ticket = new ConnectTicket{s};
    GSocketConnectable* addr = g_network_address_new(s->host.c_str(), s->port);
    // s->cancel aborts the attempt when the instance is closed, but on_connected is still called.
    g_socket_client_connect_async(s->client, addr, s->cancel, on_connected, s->ticket);
    g_object_unref(addr);
}

constexpr char TARGET_FORM[] = "expected socketcand:HOST:PORT:IFACE";

// Splits at every colon and keeps empty fields: "a::b" gives "a", "", "b", and "" gives one empty
// field.
std::vector<std::string> split_colons(const std::string& text) {
    std::vector<std::string> fields;
    size_t a = 0;
    for (size_t b; (b = text.find(':', a)) != std::string::npos; a = b + 1) fields.push_back(text.substr(a, b - a));
    fields.push_back(text.substr(a));
    return fields;
}

// Joins fields[from] up to, but not including, fields[to] with colons.
std::string join_colons(const std::vector<std::string>& fields, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += (i > from ? ":" : "") + fields[i];
    return out;
}

// An IPv6 address written without brackets, followed by port and interface, by one of
// them or by nothing: the address and how many fields follow it; "" when there is none.
std::string bare_ipv6(const std::vector<std::string>& fields, size_t* after) {
    // Tries the longest address first, with 2, then 1, then 0 trailing fields.
    // "fd00::20:29536:can0" splits into fd00, "", 20, 29536, can0; with two trailing fields the
    // host "fd00::20" is an IP address, so *after becomes 2.
    for (size_t tail = 3; tail-- > 0;) {
        if (fields.size() <= tail) continue;
        const std::string host = join_colons(fields, 0, fields.size() - tail);
        if (host.find(':') != std::string::npos && g_hostname_is_ip_address(host.c_str())) {
            *after = tail;
            return host;
        }
    }
    return "";
}

// HOST:PORT:IFACE, where a colon always separates two fields: an IPv6 address is written
// in brackets ([fd00::20]:29536:can0), so a value with a field too many is never read as
// an address.
bool parse_target(const std::string& arg, Socketcand* s, std::string* why) {
    std::vector<std::string> rest;  // PORT, IFACE
    // Bracketed form: the host is everything between '[' and the first ']'.
    if (!arg.empty() && arg[0] == '[') {
        const size_t close = arg.find(']');
        if (close == std::string::npos) {
            *why = "the address after '[' has no closing ']'";
            return false;
        }
        s->host = arg.substr(1, close - 1);
        if (close + 1 < arg.size() && arg[close + 1] != ':') {
            *why = "expected ':' after ']', not \"" + arg.substr(close + 1, 12) + "\"";
            return false;
        }
        // "[::1]" alone leaves rest empty and fails below as "PORT and IFACE missing". "[::1]:"
        // gives one empty field and fails as "IFACE missing".
        rest = close + 1 < arg.size() ? split_colons(arg.substr(close + 2)) : std::vector<std::string>{};
    } else {
        std::vector<std::string> fields = split_colons(arg);
        size_t after = 0;
        const std::string ipv6 = bare_ipv6(fields, &after);
        if (!ipv6.empty()) {
            *why = "an IPv6 address must be in brackets: socketcand:[" + ipv6 +
                   "]:" + (after == 2 ? arg.substr(ipv6.size() + 1) : "PORT:IFACE");
            return false;
        }
        // Without brackets the host is the first field.
        s->host = fields[0];
        rest.assign(fields.begin() + 1, fields.end());
    }
    if (rest.size() > 2) {
        *why = "too many fields: \":" + join_colons(rest, 2, rest.size()) +
               "\" after HOST:PORT:IFACE (an IPv6 address goes in brackets: [fd00::20])";
        return false;
    }
    if (rest.size() < 2) {
        *why = std::string(rest.empty() ? "PORT and IFACE missing" : "IFACE missing") + " (" + TARGET_FORM + ")";
        return false;
    }
    if (s->host.empty()) {
        *why = std::string("HOST is empty (") + TARGET_FORM + ")";
        return false;
    }
    const std::string& port = rest[0];
    s->iface = rest[1];
    char* end = nullptr;
    // strtoul accepts leading blanks and a sign, so "+80" or " 80" would pass without the check on
    // port[0]. "-1" fails anyway because it wraps far above 65535.
    const unsigned long p = port.empty() ? 0 : std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || p < 1 || p > 65535 || !g_ascii_isdigit(port[0])) {
        *why = "port \"" + port + "\" is not a number 1..65535";
        return false;
    }
    s->port = static_cast<guint16>(p);
    // Blanks would split the word in "< open IFACE >", and '<' or '>' would end the message early.
    if (s->iface.empty() || s->iface.size() > MAX_IFACE_CHARS || s->iface.find_first_of(" \t<>") != std::string::npos) {
        *why = "interface \"" + s->iface + "\" is not a bus name of 1 to 16 characters";
        return false;
    }
    return true;
}

// Parses the target, then starts the first connect at once. The instance exists while unconnected,
// and sends are refused until the state is RAW.
void* open_socketcand(const std::string& arg, const BusHooks& hooks, std::string* err) {
    auto* s = new Socketcand;
    std::string why;
    if (!parse_target(arg, s, &why)) {
        *err = "--bus socketcand:" + arg + ": " + why;
        delete s;
        return nullptr;
    }
    s->hooks = hooks;
    s->label = "socketcand " + (s->host.find(':') != std::string::npos ? "[" + s->host + "]" : s->host) + ":" +
               std::to_string(s->port);
    s->client = g_socket_client_new();
    // Timeout for each attempt, in seconds.
    g_socket_client_set_timeout(s->client, 5);
    s->cancel = g_cancellable_new();
    note(s, "connecting to open " + s->iface);
    connect_now(s);
    return s;
}

// Returns 1 when the frame was queued or sent and 0 when refused. The size check comes before
// appending, so out can exceed MAX_PENDING_OUT by one message.
int send_frame(void* state, const CanMsg& msg) {
    auto* s = static_cast<Socketcand*>(state);
    if (s->state != RAW || s->out.size() > MAX_PENDING_OUT) {
        ++s->stats.refused_sends;
        s->send_notes.note(s->hooks, s->label + (s->state != RAW ? ": not connected; a frame was not sent"
                                                                 : ": the server does not read; a frame was not sent"));
        return 0;
    }
    say(s, scd_format_send(msg));
    // The send inside say() may have lost the connection, in which case the frame counts as not
    // sent.
    return s->state == RAW ? 1 : 0;
}

// The ticket is disowned before cancelling, because on_connected still runs after cancel and must
// not touch the freed instance.
void close_socketcand(void* state) {
    auto* s = static_cast<Socketcand*>(state);
    if (s->ticket) s->ticket->owner = nullptr;
    g_cancellable_cancel(s->cancel);
    drop_connection(s);
    stop_timer(s);
    g_object_unref(s->cancel);
    g_object_unref(s->client);
    delete s;
}

}  // namespace

// Only timers armed after the call use the new values.
void socketcand_set_timing(unsigned retry_ms, unsigned handshake_ms) {
    g_retry_ms = retry_ms;
    g_handshake_ms = handshake_ms;
}

// The third entry leaves its vector untouched; received frames reach the host through
// hooks.received from on_readable.
const BusBackend BUS_SOCKETCAND = {
    "socketcand",
    "socketcand:HOST:PORT:IFACE",
    BusArg::text,
    BusReach::network,
    open_socketcand,
    send_frame,
    [](void*, uint32_t, std::vector<CanMsg>*) {},
    close_socketcand,
    [](void* state) { return static_cast<Socketcand*>(state)->iface; },
    [](void* state) { return static_cast<Socketcand*>(state)->stats; },
    [](void* state) { return static_cast<Socketcand*>(state)->state == RAW; },
    [](void*) { return BUS_NOTHING_DUE; },  // frames arrive through the IO watch
};
