// Kalvet test bench: plug-in, simulated bus and the timer that carries the devices' answers.
#include "kv_bench.h"
#include <cstdio>
#include <cstdlib>

namespace kvt {

std::string source_path(const std::string& rel) {
    const char* dir = getenv("QV_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

std::string fixture(const std::string& name) { return source_path("tests/kalvet/fixtures/" + name); }

namespace {

gboolean advance_bus(gpointer data) {
    auto* b = static_cast<KvBench*>(data);
    ++b->advances;
    sim_bus_advance(b->bus, 5);
    std::vector<CanMsg> in = sim_bus_take_frames(b->bus);
    if (!in.empty() && b->p.ops) b->p.ops[1](in.data(), static_cast<int>(in.size()));
    return G_SOURCE_CONTINUE;
}

}  // namespace

KvBench::KvBench() {
    th::reset();
    // The file chooser would record recent files in the user's home; not in tests.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-max-age", 0, nullptr);
    th::dialogs_install();
    th::dialogs_reset();
    th::host().on_send = [this](const CanMsg& m) { sim_bus_send(bus, m); };
    p = th::load_plugin("kalvet");
    if (!p.handle) {
        ADD_FAILURE() << p.error;
        return;
    }
    page = p.init();
    g_object_ref_sink(page);
    timer = g_timeout_add(5, advance_bus, this);
}

KvBench::~KvBench() {
    if (timer) g_source_remove(timer);
    th::host().on_send = nullptr;
    if (p.handle) {
        if (page) p.release();
        th::pump();
        if (page) {
            gtk_widget_destroy(page);
            g_object_unref(page);
        }
        th::unload_plugin(p);
    }
    th::pump();
}

SimDevice* KvBench::add_sample_device(uint8_t node) {
    SimDevice dev;
    std::string err;
    if (sim_eds_device_make(source_path("examples/sample_device.eds"), node, sim_sample_device_options(), dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    if (sim_bus_add_device(bus, std::move(dev), err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    run_for(2);  // power-on boot-up frame
    return device(node);
}

void KvBench::load(const std::string& path) {
    th::answer_next_file(path);
    EXPECT_TRUE(click("Load DCF"));
}

GtkWidget* KvBench::button(const std::string& label, int nth) {
    for (GtkWidget* w : th::all_of_type(page, GTK_TYPE_BUTTON)) {
        if (th::widget_text(w) == label && nth-- == 0) return w;
    }
    return nullptr;
}

bool KvBench::click(const std::string& label, int nth) {
    GtkWidget* b = button(label, nth);
    if (!b || !gtk_widget_is_sensitive(b)) return false;
    th::click(b);
    return true;
}

bool KvBench::sensitive(const std::string& label, int nth) {
    GtkWidget* b = button(label, nth);
    return b && gtk_widget_is_sensitive(b);
}

bool KvBench::run_until(const std::function<bool()>& pred, int max_advances) {
    const int end = advances + max_advances;
    while (!pred()) {
        if (advances >= end) return false;
        gtk_main_iteration_do(TRUE);
    }
    return true;
}

void KvBench::run_for(int n) {
    const int end = advances + n;
    while (advances < end) gtk_main_iteration_do(TRUE);
}

GtkWidget* KvBench::table_view() { return th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0); }

std::string KvBench::status_cell(int row, int column) {
    const auto rows = th::tree_rows(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 1));
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][column] : "<no row>";
}

std::string KvBench::status(int row) { return status_cell(row, 0); }

std::string KvBench::status_colour(int row) { return status_cell(row, 1); }

std::vector<std::vector<std::string>> KvBench::table() { return th::tree_rows(table_view()); }

GtkWidget* KvBench::spin(Spin which) { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, which); }

void KvBench::toggle_hd(int row) {
    constexpr int hd_view_column = 10;  // after the ten text columns "Num" .. "Radix"
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(table_view()), hd_view_column);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    GtkCellRenderer* r = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    char path[16];
    std::snprintf(path, sizeof path, "%d", row);
    g_signal_emit_by_name(r, "toggled", path);
}

std::vector<std::string> KvBench::sent_since(size_t from, bool sdo_only) {
    std::vector<std::string> out;
    const auto& sent = th::host().sent;
    for (size_t i = from; i < sent.size(); ++i) {
        if (sdo_only && (sent[i].id & 0x780) != 0x600) continue;
        out.push_back(th::frame_text(sent[i]));
    }
    return out;
}

}  // namespace kvt
