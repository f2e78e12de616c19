// Kalvet test rig: its devices, and its widgets, table and status lines by name.
#include "kalvet_rig.h"
#include <cstdio>
#include <cstdlib>

namespace kvt {

// Without QV_SOURCE_DIR the path is relative to the working directory, so tests must then run from
// the source root.
std::string source_path(const std::string& rel) {
    const char* dir = getenv("QV_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

std::string fixture(const std::string& name) { return source_path("tests/kalvet/fixtures/" + name); }

KalvetRig::KalvetRig() : SimRig("kalvet") {
    // The file chooser would record recent files in the user's home; not in tests.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-max-age", 0, nullptr);
}

// The device is built from the sample EDS for the given node. On failure the error becomes a
// non-fatal test failure and nullptr is returned, so callers check the pointer.
SimDevice* KalvetRig::add_sample_device(uint8_t node) {
    SimDevice dev;
    std::string err;
    if (sim_eds_device_make(source_path("examples/sample_device.eds"), node, sim_sample_device_options(), dev, err) !=
        0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

// Every name gets the "kv-" prefix, so callers pass "read" for the widget "kv-read".
GtkWidget* KalvetRig::w(const std::string& name) const { return th::named(page, "kv-" + name); }

bool KalvetRig::sensitive(const std::string& name) { return th::sensitive(w(name)); }

bool KalvetRig::click(const std::string& name) { return th::click_sensitive(w(name)); }

void KalvetRig::load(const std::string& path) {
    th::answer_next_file(path);
    EXPECT_TRUE(click("load"));
}

// A row outside the list yields "<no row>" instead of failing; the column index is not checked.
std::string KalvetRig::status_cell(int row, int column) {
    const auto rows = th::tree_rows(status_view());
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][column] : "<no row>";
}

std::string KalvetRig::status(int row) { return status_cell(row, 0); }

std::string KalvetRig::status_colour(int row) { return status_cell(row, 1); }

std::vector<std::vector<std::string>> KalvetRig::table() { return th::tree_rows(table_view()); }

// The row number as text is the tree path of a top-level row, which is what "toggled" carries. The
// signal is emitted on the H/D cell renderer itself.
void KalvetRig::toggle_hd(int row) {
    char path[16];
    std::snprintf(path, sizeof path, "%d", row);
    g_signal_emit_by_name(th::column_cell(table_view(), "H/D"), "toggled", path);
}

}  // namespace kvt
