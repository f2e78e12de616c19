// Kalvet test bench: its devices, widgets and tables on the shared rig.
#include "kv_bench.h"
#include <cstdio>
#include <cstdlib>

namespace kvt {

std::string source_path(const std::string& rel) {
    const char* dir = getenv("QV_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

std::string fixture(const std::string& name) { return source_path("tests/kalvet/fixtures/" + name); }

// Recent-file recording is switched off for the default settings, which every window of the
// process shares.
KvBench::KvBench() : SimRig("kalvet") {
    // The file chooser would record recent files in the user's home; not in tests.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-max-age", 0, nullptr);
}

// On failure the error becomes a non-fatal test failure and nullptr is returned, so callers check
// the pointer before use.
SimDevice* KvBench::add_sample_device(uint8_t node) {
    SimDevice dev;
    std::string err;
    if (sim_eds_device_make(source_path("examples/sample_device.eds"), node, sim_sample_device_options(), dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

void KvBench::load(const std::string& path) {
    th::answer_next_file(path);
    EXPECT_TRUE(click("Load DCF"));
}

// Buttons are found by their visible label; nth picks among buttons that share a label, counted
// from 0.
GtkWidget* KvBench::button(const std::string& label, int nth) { return th::find_button(page, label, nth); }
bool KvBench::click(const std::string& label, int nth) { return th::click(page, label, nth); }
bool KvBench::sensitive(const std::string& label, int nth) { return th::button_sensitive(page, label, nth); }

// The table is the first tree view on the page and the status list the second (see status_cell). A
// tree view placed before them would shift both lookups.
GtkWidget* KvBench::table_view() { return th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0); }

std::string KvBench::status_cell(int row, int column) {
    const auto rows = th::tree_rows(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 1));
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][column] : "<no row>";
}

std::string KvBench::status(int row) { return status_cell(row, 0); }

std::string KvBench::status_colour(int row) { return status_cell(row, 1); }

std::vector<std::vector<std::string>> KvBench::table() { return th::tree_rows(table_view()); }

// The Spin value is the index among the page's spin buttons, so the enum must follow page order.
GtkWidget* KvBench::spin(Spin which) { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, which); }

void KvBench::toggle_hd(int row) {
    // If a column is added or moved before H/D, this index must change with it.
    constexpr int hd_view_column = 10;  // after the ten text columns "Num" .. "Radix"
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(table_view()), hd_view_column);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    // The first renderer of the column is taken; freeing the list leaves the renderers owned by
    // the column.
    GtkCellRenderer* r = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    char path[16];
    std::snprintf(path, sizeof path, "%d", row);
    // The row text is the tree path that the toggled handler receives.
    g_signal_emit_by_name(r, "toggled", path);
}

}  // namespace kvt
