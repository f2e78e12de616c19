// Tessaro test bench: its devices, widgets and tables on the shared rig.
#include "tess_bench.h"
#include <cstdio>
#include <cstdlib>
#include "sim_generic.h"

namespace tst {

// Joins `rel` to the folder named by QV_SOURCE_DIR, or to "." (the working directory) when it is
// unset; with QV_SOURCE_DIR=/src, "examples/sample_device.eds" becomes
// "/src/examples/sample_device.eds".
std::string source_path(const std::string& rel) {
    const char* dir = getenv("QV_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

std::string fixture(const std::string& name) { return source_path("tests/tessaro/fixtures/" + name); }

std::string sample_eds() { return source_path("examples/sample_device.eds"); }

namespace {

// Gives the first cell renderer packed into view column `column`. Only the list returned by
// gtk_cell_layout_get_cells is freed; the renderer still belongs to the column. It assumes the
// column exists and holds at least one renderer.
GtkCellRenderer* renderer_of(GtkWidget* view, int column) {
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(view), column);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    GtkCellRenderer* r = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    return r;
}

// View column of each cell renderer that starts an operation.
constexpr int kCellColumn[CELL_COUNT] = {7, 8, 9, 14, 15};

}  // namespace

// The base rig is created with "tessaro"; the setting below applies to every widget built
// afterwards through the default settings object.
TessBench::TessBench() : SimRig("tessaro") {
    // The file chooser would record recent files in the user's home; not in tests.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-max-age", 0, nullptr);
}

// Builds a simulated device at `node` from an EDS file and hands it to the rig. When
// sim_eds_device_make returns nonzero, the error text becomes a non-fatal test failure and nullptr
// comes back, so callers should check the result before using it.
SimDevice* TessBench::add_device(uint8_t node, const std::string& eds, const SimEdsOptions& opt) {
    SimDevice dev;
    std::string err;
    if (sim_eds_device_make(eds, node, opt, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

SimDevice* TessBench::add_sample_device(uint8_t node) {
    return add_device(node, sample_eds(), sim_sample_device_options());
}

// As add_device, but the device comes from sim_generic_make and needs no EDS file.
SimDevice* TessBench::add_generic_device(uint8_t node) {
    SimDevice dev;
    std::string err;
    if (sim_generic_make(node, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

// The file the chooser will return is queued before the click, because the click is what opens the
// chooser. A missing or insensitive button fails the test without stopping it.
void TessBench::load(const std::string& path) {
    th::answer_next_file(path);
    EXPECT_TRUE(click("Load EDS"));
}

// The range is set before the click so the scan starts with these bounds; the delay spin keeps
// whatever it holds.
void TessBench::scan(int min, int max) {
    th::set_spin(spin_min(), min);
    th::set_spin(spin_max(), max);
    EXPECT_TRUE(click("Scan Network"));
}

GtkWidget* TessBench::button(const std::string& label) { return th::find_button(page, label); }

// Both search the whole page for the first button with this exact visible text; click gives false
// when there is none or it is insensitive.
bool TessBench::click(const std::string& label) { return th::click(page, label); }
bool TessBench::sensitive(const std::string& label) { return th::button_sensitive(page, label); }

// Spin buttons left to right: min, max, delay.
GtkWidget* TessBench::spin_min() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 0); }
GtkWidget* TessBench::spin_max() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 1); }
GtkWidget* TessBench::spin_delay() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 2); }

// The toggle button of the bar itself (the combo box holds one inside).
GtkWidget* TessBench::reset_toggle() {
    // The first horizontal box in depth-first order is taken as the bar. Only a toggle whose
    // direct parent is the bar counts, which rules out the toggle nested inside the combo box.
    GtkWidget* bar = th::find_by_type(page, GTK_TYPE_HBOX, 0);
    for (GtkWidget* w : th::all_of_type(page, GTK_TYPE_TOGGLE_BUTTON))
        if (gtk_widget_get_parent(w) == bar) return w;
    return nullptr;
}
GtkWidget* TessBench::nmt_combo() { return th::find_by_type(page, GTK_TYPE_COMBO_BOX, 0); }
// The object table is the first tree view in depth-first order and the node list is the second.
GtkWidget* TessBench::object_view() { return th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0); }
GtkWidget* TessBench::node_view() { return th::find_by_type(page, GTK_TYPE_TREE_VIEW, 1); }

// Each call reads the whole model again, so a result always reflects the table at that moment.
std::vector<std::vector<std::string>> TessBench::objects() { return th::tree_rows(object_view()); }
std::vector<std::vector<std::string>> TessBench::nodes() { return th::tree_rows(node_view()); }

// Formats the keys as the table shows them, for example 0x200A and 0 give "0x200A" and "0x00",
// then scans the rows in order. It returns the first match, or -1 when none matches.
int TessBench::row_of(uint16_t index, uint8_t subindex) {
    char idx[8], sub[8];
    std::snprintf(idx, sizeof idx, "0x%04X", index);
    std::snprintf(sub, sizeof sub, "0x%02X", subindex);
    const auto rows = objects();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][TC_INDEX] == idx && rows[i][TC_SUB] == sub) return static_cast<int>(i);
    return -1;
}

// An out-of-range row gives "<no row>", so an EXPECT prints a readable mismatch instead of reading
// past the rows; `column` is not checked.
std::string TessBench::object(int row, int column) {
    const auto rows = objects();
    if (row < 0 || row >= static_cast<int>(rows.size())) return "<no row>";
    return rows[row][column];
}

// The row number as a string (row 3 gives "3") is the tree path of a top-level row. Emitting
// "toggled" on the renderer calls the page's handler directly, with no shown window and no real
// click.
void TessBench::cell(TsCell which, int row) {
    char path[16];
    std::snprintf(path, sizeof path, "%d", row);
    g_signal_emit_by_name(renderer_of(object_view(), kCellColumn[which]), "toggled", path);
}

// Emits "edited" on the write-value renderer with the new text, as GTK does when a user finishes
// editing that cell.
void TessBench::edit(int row, const std::string& text) {
    char path[16];
    std::snprintf(path, sizeof path, "%d", row);
    g_signal_emit_by_name(renderer_of(object_view(), kCellColumn[CELL_WRITE_VALUE]), "edited", path,
                          text.c_str());
}

// Emits row-activated for top-level row `row` on the node list's first column, as a double click
// or Enter would; the path is freed after the emission.
void TessBench::activate_node(int row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(node_view()), 0);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(node_view()), path, col);
    gtk_tree_path_free(path);
}

}  // namespace tst
