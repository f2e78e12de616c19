// Ostrel's test rig: the page's widgets by their place in the layout.
#include "os_rig.h"
#include <cstring>
#include "frame_text.h"

namespace osr {

namespace {

// Returns the n-th child in GTK's child order, or null when n is past the end. g_list_free
// releases only the list GTK built, not the widgets, which the container still owns.
GtkWidget* nth_child(GtkWidget* container, int n) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(container));
    GtkWidget* w = static_cast<GtkWidget*>(g_list_nth_data(kids, static_cast<guint>(n)));
    g_list_free(kids);
    return w;
}

// The layout's rows (horizontal boxes of the page's vertical box) and their children, as
// GTK lists them: left to right (those packed from the right come after, rightmost last).
void find_view(GtkWidget* page, View& v) {
    // The page is a bin holding one vertical box, and that box's children are the rows. Indices
    // not read here are simply unused, so moving or adding a widget in the layout shifts these
    // positions and they must be changed with it.
    GtkWidget* vbox = gtk_bin_get_child(GTK_BIN(page));
    // Child `child` of row `row`; for example, at(4, 3) is the fourth widget of the fifth row.
    auto at = [&](int row, int child) { return nth_child(nth_child(vbox, row), child); };
    v.read_all = at(0, 0);
    v.error_reset = at(0, 1);
    v.connect = at(0, 3);
    v.connect_spin = at(0, 4);
    v.hint1_image = at(1, 0);
    v.hint1_label = at(1, 1);
    v.node_id = at(3, 0);
    v.node_id_result = at(3, 1);
    v.node_id_spin = at(3, 3);
    v.node_id_value = at(3, 5);
    v.bitrate = at(4, 0);
    v.bitrate_result = at(4, 1);
    v.bitrate_list = at(4, 3);
    v.bitrate_value = at(4, 5);
    v.eeprom = at(6, 0);
    v.eeprom_result = at(6, 1);
    v.hint2_image = at(6, 3);
    v.hint2_label = at(6, 4);
    v.filter = at(8, 0);
    v.filter_result = at(8, 1);
    v.filter_spin = at(8, 3);
    v.filter_value = at(8, 5);
    v.pwm = at(9, 0);
    v.pwm_result = at(9, 1);
    v.pwm_spin = at(9, 3);
    v.pwm_value = at(9, 5);
    v.off = at(11, 1);
    v.on = at(11, 2);
    v.hv_icon = at(11, 3);
    v.voltage = at(12, 1);
    v.current = at(12, 3);
    v.zero = at(13, 0);
    v.zero_result = at(13, 1);
    v.set_voltage = at(14, 0);
    v.set_voltage_spin = at(14, 1);
    v.calibrate = at(14, 4);
    v.calibrate_result = at(14, 5);
    v.ref_voltage_spin = at(14, 7);
    v.ref_current_spin = at(14, 9);
    // Row 16 is itself a bin, and the status list is its only child.
    v.status_view = gtk_bin_get_child(GTK_BIN(nth_child(vbox, 16)));
}

// Reads column `col` of top-level row `row`, and a row past the end gives "<no row>" instead of
// failing. gtk_tree_model_get hands back a newly allocated copy, so it is freed after being copied
// into the std::string, and a null cell becomes "".
std::string list_cell(GtkWidget* view, int row, int col) {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    if (!gtk_tree_model_iter_nth_child(m, &it, nullptr, row)) return "<no row>";
    gchar* s = nullptr;
    gtk_tree_model_get(m, &it, col, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

}  // namespace

OsRig::OsRig() : SimRig("ostrel") {
    // Widgets are looked up only when the page exists; otherwise v keeps its zeroed pointers and
    // ok() reports false.
    if (page != nullptr) find_view(page, v);
}

SimDevice* OsRig::add_supply(uint8_t node, const SimPsuOptions* opt) {
    SimDevice dev;
    std::string err;
    // Without `opt` the simulator's default options for this node are used. A failed build is
    // reported as a non-fatal test failure with the simulator's message, and the null return lets
    // the caller stop.
    if (sim_psu_make(node, opt ? *opt : sim_psu_options(node), dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

// Bypasses the simulated bus, so the frames reach the plug-in without waiting for any timer step.
void OsRig::receive(std::vector<CanMsg> frames) { p.frames(std::move(frames)); }

void OsRig::connect(int node) {
    // EXPECT rather than ASSERT, so an insensitive connect button is recorded but the test goes
    // on.
    th::set_spin(v.connect_spin, node);
    EXPECT_TRUE(click(v.connect));
}

bool OsRig::click(GtkWidget* button) {
    // A null or insensitive button is not clicked and gives false, so callers can assert that a
    // step was allowed.
    if (!button || !gtk_widget_is_sensitive(button)) return false;
    th::click(button);
    return true;
}

bool OsRig::guarded(GtkWidget* button, int response) {
    // The answer is queued before the click because the question is asked during the click. When
    // the button is insensitive nothing is queued, so no answer is left waiting for a later
    // dialog.
    if (!sensitive(button)) return false;
    th::answer_next_dialog(response);
    th::click(button);
    return true;
}

// Column 0 holds a status row's text and column 1 its colour, and the rows are the StatusRow
// values.
std::string OsRig::status(int row) { return list_cell(v.status_view, row, 0); }
std::string OsRig::colour(int row) { return list_cell(v.status_view, row, 1); }

std::string text(GtkWidget* w) {
    // Entries are read through their own text, and every other widget goes through
    // th::widget_text.
    if (GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
    return th::widget_text(w);
}

std::string stock(GtkWidget* image) {
    // Only stock images have a stock id, so any other storage type gives "". The id belongs to the
    // image and is copied, not freed.
    if (gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_STOCK) return "";
    gchar* id = nullptr;
    gtk_image_get_stock(GTK_IMAGE(image), &id, nullptr);
    return id ? id : "";
}

std::string tooltip(GtkWidget* w) {
    // The tooltip text is a new copy, so it is freed once copied; a widget without a tooltip gives
    // "".
    gchar* t = gtk_widget_get_tooltip_text(w);
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

int stock_size(GtkWidget* image) {
    GtkIconSize size = GTK_ICON_SIZE_INVALID;
    gtk_image_get_stock(GTK_IMAGE(image), nullptr, &size);
    return size;
}

bool sensitive(GtkWidget* w) { return w && gtk_widget_is_sensitive(w); }

int spin_value(GtkWidget* spin) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)); }

// Reinterprets the 32 bits as an IEEE float without numeric conversion, so 0x3F800000 gives 1.0f;
// memcpy keeps this within the aliasing rules.
float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t od_value(SimDevice& dev, uint16_t index, uint8_t subindex) {
    // Reads the object from the device's dictionary, and the cast keeps 32 bits of it.
    return static_cast<uint32_t>(sim_od_get_uint(dev.od, index, subindex));
}

}  // namespace osr
