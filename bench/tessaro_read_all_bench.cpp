// "Read sel" with every row selected (a read of all objects) in the real Tessaro plug-in,
// over a generated EDS of 2,000 objects, against a simulated device built from the same
// file that answers after 1 ms of bus time. Prints SDO steps, ticks and wall time per
// object. Run from the build tree: bench/tessaro_read_all_bench [objects]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <gtk/gtk.h>
#include "dialog_answer.h"
#include "sim_bus.h"
#include "sim_eds_device.h"
#include "test_host.h"
#include "tick_count.h"
#include "widget_find.h"
#include "../plugins/tessaro/ts_columns.h"

namespace {

// At namespace scope so the GLib timer callback and the captureless on_send lambda reach them
// without user data.
SimBus bus;
th::Plugin plugin;

// Every millisecond the bus moves one millisecond on and its frames reach the plug-in.
gboolean advance_bus(gpointer) {
    // One millisecond per call of a 1 ms timer, so bus time moves only while the main loop runs
    // the timer.
    sim_bus_advance(bus, 1);
    std::vector<CanMsg> in = sim_bus_take_frames(bus);
    if (!in.empty()) plugin.ops[1](in.data(), static_cast<int>(in.size()));
    return G_SOURCE_CONTINUE;
}

std::string write_eds(int objects) {
    char path[] = "/tmp/tessaro_read_all_XXXXXX.eds";
    // A suffix length of 4 keeps ".eds" after the six X's; the descriptor is closed at once and
    // the file is rewritten through the ofstream.
    const int fd = mkstemps(path, 4);
    if (fd < 0) return "";
    close(fd);
    std::ofstream f(path);
    f << "[1000]\nParameterName=Device type\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x00000191\n\n";
    // Unsigned 32-bit parameters spread over sub-indexes of consecutive indexes.
    for (int i = 1; i < objects; ++i) {
        char head[40];
        // Sub-indexes run 1 to 200 (hex) and i / 200 picks the index: i = 199 gives [2000subC8], i
        // = 200 gives [2001sub1].
        std::snprintf(head, sizeof head, "[%04Xsub%X]\n", 0x2000 + i / 200, i % 200 + 1);
        f << head << "ParameterName=Parameter " << i << "\nDataType=0x0007\nAccessType=rw\nDefaultValue=" << i
          << "\n\n";
    }
    return path;
}

// Counts the frames sent since `from` whose identifier lies in 0x600..0x67F (id & 0x780 == 0x600),
// the SDO requests, one per SDO step.
long requests_since(size_t from) {
    long n = 0;
    const auto& sent = th::host().sent;
    for (size_t i = from; i < sent.size(); ++i) n += (sent[i].id & 0x780) == 0x600;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int objects = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display (run under xvfb-run -a)\n");
        return 1;
    }
    // The getenv check, like overwrite 0, keeps a directory the caller already set.
    if (!getenv("QV_PLUGIN_DIR")) setenv("QV_PLUGIN_DIR", QV_PLUGIN_BUILD_DIR, 0);
    th::reset();
    th::dialogs_install();
    // Frames the plug-in sends enter the simulated bus; the device's answers come back through
    // advance_bus.
    th::host().on_send = [](const CanMsg& m) { sim_bus_send(bus, m); };
    plugin = th::load_plugin("tessaro");
    if (!plugin.handle) {
        std::fprintf(stderr, "%s\n", plugin.error.c_str());
        return 1;
    }
    const std::string eds = write_eds(objects);
    SimDevice dev;
    std::string err;
    // The device is built from the same EDS on node 5, the only node the scan below covers.
    if (sim_eds_device_make(eds, 5, SimEdsOptions{}, dev, err) != 0 ||
        sim_bus_add_device(bus, std::move(dev), err) != 0) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    GtkWidget* page = plugin.init();
    // Taking ownership of the floating page lets the destroy and unref at the end release it.
    g_object_ref_sink(page);
    GtkWidget* load = th::find_by_name(page, "ts-load");
    GtkWidget* min = th::find_by_name(page, "ts-min");
    GtkWidget* max = th::find_by_name(page, "ts-max");
    GtkWidget* scan = th::find_by_name(page, "ts-scan");
    GtkWidget* read = th::find_by_name(page, "ts-read-sel");
    GtkWidget* nodes = th::find_by_name(page, "ts-nodes");
    GtkWidget* table = th::find_by_name(page, "ts-objects");
    if (!load || !min || !max || !scan || !read || !nodes || !table) {
        std::fprintf(stderr, "the page lacks a widget the bench uses\n");
        return 1;
    }
    // Started before the clicks that talk to the device; it fires only while the main loop
    // iterates.
    const guint timer = g_timeout_add(1, advance_bus, nullptr);

    const auto t_load = std::chrono::steady_clock::now();
    // The load button's file choice is answered with the generated EDS.
    th::answer_next_file(eds);
    th::click(load);
    const double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_load).count();
    th::set_spin(max, 5);
    th::set_spin(min, 5);
    th::click(scan);
    GtkTreePath* first = gtk_tree_path_new_first();
    // Activating the first row picks the scanned node; without it "Read sel" stays insensitive and
    // is not clicked.
    gtk_tree_view_row_activated(GTK_TREE_VIEW(nodes), first, gtk_tree_view_get_column(GTK_TREE_VIEW(nodes), 0));
    gtk_tree_path_free(first);

    // Counts, ticks and wall time are taken around the click alone, so they cover every object
    // only when the reads finish before the click returns.
    const size_t from = th::host().sent.size();
    const long t0 = th::ticks();
    const auto w0 = std::chrono::steady_clock::now();
    const bool clicked = gtk_widget_is_sensitive(read);
    if (clicked) th::click(read);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    const long ticks = th::ticks() - t0;
    const long steps = requests_since(from);
    long ok = 0;
    // A row counts as read when its transaction column reads "O'K".
    for (const auto& row : th::tree_rows(table)) ok += row[TC_TRANSACTION] == "O'K";

    std::printf("Tessaro Read all, %d objects (expedited 4-byte reads), device answering after 1 ms of bus time\n",
                objects);
    std::printf("  load EDS and fill table: %.1f ms\n", load_ms);
    if (!clicked) std::printf("  \"Read sel\" was not sensitive: no node selected\n");
    std::printf("  rows read O'K: %ld of %d\n", ok, objects);
    // The objects guard avoids dividing by zero when 0 objects were asked for.
    std::printf("  SDO steps: %ld, %.3f per object\n", steps, objects ? double(steps) / objects : 0.0);
    std::printf("  ticks: %ld, %.3f per object\n", ticks, objects ? double(ticks) / objects : 0.0);
    std::printf("  wall time: %.0f ms, %.2f ms per object\n", ms, objects ? ms / objects : 0.0);

    // The timer goes first so advance_bus cannot hand frames to a released plug-in.
    g_source_remove(timer);
    plugin.release();
    gtk_widget_destroy(page);
    g_object_unref(page);
    th::unload_plugin(plugin);
    unlink(eds.c_str());
    // Exit code 2 when any object was not read O'K, 1 for setup failures.
    return ok == objects ? 0 : 2;
}
