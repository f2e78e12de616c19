// Frames per second from a SocketCAN socket (a socketpair standing in for it) through the
// back-end's IO watch into a real plug-in's frames handler, and candump log writing speed.
// Goal: well above the 18,000 frames/s of a saturated 1 Mbit/s bus.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include "bus.h"
#include "bus_socketcan.h"
#include "frame_log.h"
#include "plugin_host.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this process: on a shared machine the wall clock also counts the time
// other programs had the processor.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A busy CANopen bus: heartbeats, PDOs, SDO answers, EMCY, some 29-bit frames.
struct can_frame traffic(long i) {
    struct can_frame cf = {};
    const canid_t node = static_cast<canid_t>(i % 127 + 1);
    switch (i % 6) {
    case 0:
        cf.can_id = 0x700 + node;
        cf.can_dlc = 1;
        cf.data[0] = 0x05;
        break;
    case 1:
        cf.can_id = 0x180 + node;
        cf.can_dlc = 8;
        break;
    case 2:
        cf.can_id = 0x580 + node;
        cf.can_dlc = 8;
        cf.data[0] = 0x43;
        break;
    case 3:
        cf.can_id = 0x080 + node;
        cf.can_dlc = 8;
        break;
    case 4:
        cf.can_id = 0x280 + node;
        cf.can_dlc = 4;
        break;
    default:
        cf.can_id = (0x18FF0000u + node) | CAN_EFF_FLAG;
        cf.can_dlc = 8;
        break;
    }
    for (int k = 1; k < cf.can_dlc; ++k) cf.data[k] = static_cast<uint8_t>(i + k);
    return cf;
}

// The first plug-in of the folder that loads, Kalvet when it is there.
bool load_plugin(const std::string& dir) {
    std::vector<LoadedPlugin> found;
    pl_load_dir(dir, &found);
    for (size_t i = 1; i < found.size(); ++i) pl_close(&found[i]);
    if (found.empty()) return false;
    std::printf("plug-in: %s\n", found[0].name);
    return ph_add(found[0]) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* dir = getenv("QV_PLUGIN_DIR");
    gchar* tmp = g_dir_make_tmp("qvbench-XXXXXX", nullptr);
    ph_start(dir ? dir : QV_PLUGIN_BUILD_DIR, std::string(tmp) + "/session.ini");
    if (!load_plugin(dir ? dir : QV_PLUGIN_BUILD_DIR)) {
        std::fprintf(stderr, "no plug-in found; build the plug-ins or set QV_PLUGIN_DIR\n");
        return 1;
    }

    int sv[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, sv);
    long delivered = 0;
    BusHooks hooks;
    hooks.received = [&](const CanMsg* f, int n, const int64_t*) {
        delivered += n;
        ph_deliver(f, n);
    };
    Bus* bus = bus_wrap(&BUS_SOCKETCAN, socketcan_attach(sv[0], "can0", hooks));

    const long total = 2000000;
    long written = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    while (delivered < total) {
        // Fill the socket as a busy adapter would, then let the main loop read it.
        while (written < total) {
            struct can_frame cf[32];
            struct iovec iov[32];
            struct mmsghdr msgs[32] = {};
            const int n = static_cast<int>(std::min<long>(32, total - written));
            for (int i = 0; i < n; ++i) {
                cf[i] = traffic(written + i);
                iov[i] = {&cf[i], sizeof cf[i]};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int sent = sendmmsg(sv[1], msgs, static_cast<unsigned>(n), MSG_DONTWAIT);
            if (sent <= 0) break;
            written += sent;
        }
        g_main_context_iteration(nullptr, FALSE);
    }
    const double s = seconds_since(t0);
    const double c = cpu_seconds() - c0;
    std::printf(
        "socketpair -> IO watch -> frames handler: %.0f frames/s wall clock, %.0f frames per processor "
        "second (writer included; %ld frames)\n",
        total / s, total / c, total);
    bus_close(bus);
    close(sv[1]);
    ph_stop();

    // Log writing: batches as the IO watch delivers them.
    std::string path = std::string(tmp) + "/bench.log";
    std::string err;
    FrameLog* log = frame_log_open(path, &err);
    std::vector<CanMsg> batch(256);
    for (size_t i = 0; i < batch.size(); ++i) {
        struct can_frame cf = traffic(static_cast<long>(i));
        socketcan_to_msg(cf, &batch[i]);
    }
    const long rounds = 4000;
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = cpu_seconds();
    for (long r = 0; r < rounds; ++r) frame_log_write(log, "can0", batch.data(), static_cast<int>(batch.size()), &err);
    const double s1 = seconds_since(t1);
    const double cpu1 = cpu_seconds() - c1;
    frame_log_close(log);
    GStatBuf st;
    g_stat(path.c_str(), &st);
    std::printf("candump log writing: %.0f frames/s wall clock (%.1f MB/s), %.0f frames per processor second\n",
                rounds * batch.size() / s1, static_cast<double>(st.st_size) / s1 / 1e6, rounds * batch.size() / cpu1);
    g_unlink(path.c_str());
    g_unlink((std::string(tmp) + "/session.ini").c_str());
    g_rmdir(tmp);
    g_free(tmp);
    return 0;
}
