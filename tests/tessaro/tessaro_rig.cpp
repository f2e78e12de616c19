// Tessaro test rig: its devices, and its widgets and tables by name.
#include "tessaro_rig.h"
#include <cstdio>
#include <cstdlib>
#include "sim_generic.h"

namespace tst {

// Without QV_SOURCE_DIR in the environment the path is relative to the working directory, so the
// tests then find their files only when run from the top of the source tree.
std::string source_path(const std::string& rel) {
    const char* dir = getenv("QV_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

std::string fixture(const std::string& name) { return source_path("tests/tessaro/fixtures/" + name); }

std::string sample_eds() { return source_path("examples/sample_device.eds"); }

namespace {

// Title of the column of each cell renderer that starts an operation.
constexpr const char* CELL_TITLES[CELL_COUNT] = {"R", "Write value", "W", "H/D", "Sel"};

}  // namespace

TessaroRig::TessaroRig() : SimRig("tessaro") {
    // The file chooser would record recent files in the user's home; not in tests.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-max-age", 0, nullptr);
}

// On failure the test is marked failed with the builder's message and nullptr comes back, so
// callers check the pointer before use, as the walk-through does with ASSERT_NE.
SimDevice* TessaroRig::add_device(uint8_t node, const std::string& eds, const SimEdsOptions& opt) {
    SimDevice dev;
    std::string err;
    if (sim_eds_device_make(eds, node, opt, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

SimDevice* TessaroRig::add_sample_device(uint8_t node) {
    return add_device(node, sample_eds(), sim_sample_device_options());
}

SimDevice* TessaroRig::add_generic_device(uint8_t node) {
    SimDevice dev;
    std::string err;
    if (sim_generic_make(node, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

// The widget is looked up anew on each call, so w("scan") finds whatever widget named "ts-scan"
// the page holds now.
GtkWidget* TessaroRig::w(const std::string& name) const { return th::named(page, "ts-" + name); }

bool TessaroRig::sensitive(const std::string& name) { return th::sensitive(w(name)); }

// Returns what th::click_sensitive reports; load and scan wrap it in EXPECT_TRUE, so pressing an
// insensitive button fails the test there.
bool TessaroRig::click(const std::string& name) { return th::click_sensitive(w(name)); }

void TessaroRig::load(const std::string& path) {
    // The answer is queued before the click because the click opens the file chooser that takes
    // it.
    th::answer_next_file(path);
    EXPECT_TRUE(click("load"));
}

void TessaroRig::scan(int min, int max) {
    th::set_spin(spin_min(), min);
    th::set_spin(spin_max(), max);
    EXPECT_TRUE(click("scan"));
}

std::vector<std::vector<std::string>> TessaroRig::objects() { return th::tree_rows(object_view()); }
std::vector<std::vector<std::string>> TessaroRig::nodes() { return th::tree_rows(node_view()); }

// Index and subindex are printed as the table shows them and compared as text, e.g. 0x2001 and 0
// become "0x2001" and "0x00"; the first matching row wins.
int TessaroRig::row_of(uint16_t index, uint8_t subindex) {
    char idx[8], sub[8];
    std::snprintf(idx, sizeof idx, "0x%04X", index);
    std::snprintf(sub, sizeof sub, "0x%02X", subindex);
    const auto rows = objects();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][TC_INDEX] == idx && rows[i][TC_SUB] == sub) return static_cast<int>(i);
    return -1;
}

std::string TessaroRig::object(int row, int column) {
    const auto rows = objects();
    // A bad row, such as -1 from row_of, gives "<no row>", so the EXPECT_EQ comparing it fails
    // with a readable value instead of indexing past the rows.
    if (row < 0 || row >= static_cast<int>(rows.size())) return "<no row>";
    return rows[row][column];
}

void TessaroRig::cell(TsCell which, int row) {
    char path[16];
    // A cell renderer names its row by a string tree path, so row 12 is sent as "12"; `which`
    // picks the column title from CELL_TITLES.
    std::snprintf(path, sizeof path, "%d", row);
    g_signal_emit_by_name(th::column_cell(object_view(), CELL_TITLES[which]), "toggled", path);
}

void TessaroRig::edit(int row, const std::string& text) {
    char path[16];
    std::snprintf(path, sizeof path, "%d", row);
    g_signal_emit_by_name(th::column_cell(object_view(), CELL_TITLES[CELL_WRITE_VALUE]), "edited", path, text.c_str());
}

void TessaroRig::activate_node(int row) {
    // The -1 ends the index list.
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(node_view()), th::column_of(node_view(), "Node"));
    gtk_tree_view_row_activated(GTK_TREE_VIEW(node_view()), path, col);
    gtk_tree_path_free(path);
}

}  // namespace tst
