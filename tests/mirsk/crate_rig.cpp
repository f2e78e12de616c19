// Mirsk test rig: plug-in, simulated bus and the timer that carries the devices' answers.
#include "crate_rig.h"
#include "sim_devices.h"

namespace crt {

namespace {

// Builds the rig for the plug-in under test and finds its controls by position in the page's
// widget tree, not by name. children copies a container's children into a vector and frees the GTK
// list, and page_rows reaches the vertical box through the page's single child. The constructor
// binds the two tool rows' children to named fields, and row maps one device row. The free helpers
// read a widget's text, stock, tooltip, icon size, sensitivity and spin value for the tests.
std::vector<GtkWidget*> children(GtkWidget* box) {
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

// The page's vertical box: tool row 1, tool row 2, spacer, header, then the 18 rows.
std::vector<GtkWidget*> page_rows(GtkWidget* page) {
    return children(gtk_bin_get_child(GTK_BIN(page)));
}

}  // namespace

CrateRig::CrateRig() : SimRig("mirsk") {
    // With no page from the base rig, the tool fields stay unset and nothing is looked up.
    if (page == nullptr) return;
    const std::vector<GtkWidget*> rows = page_rows(page);
    const std::vector<GtkWidget*> t1 = children(rows.at(0));
    const std::vector<GtkWidget*> t2 = children(rows.at(1));
    // Children as GTK lists them: left to right as shown (those packed from the right
    // follow, in reverse packing order).
    tool.read_all = t1.at(0);
    // The skipped positions in both rows hold children bound nowhere. at() throws when a row has
    // fewer children, so a changed layout fails loudly instead of binding the wrong widget.
    tool.setpoint_mode = t1.at(2);
    tool.all_on = t1.at(4);
    tool.all_off = t1.at(5);
    tool.range_min = t1.at(8);
    tool.range_max = t1.at(10);
    tool.search_icon = t1.at(11);
    tool.search = t1.at(12);
    tool.stop = t1.at(13);
    tool.init_mode = t1.at(14);
    tool.node_selector = t2.at(1);
    tool.ramp_button = t2.at(3);
    tool.ramp_spin = t2.at(4);
    tool.nmt_combo = t2.at(7);
    tool.error_reset = t2.at(8);
    tool.net_field = t2.at(11);
    tool.net_icon = t2.at(12);
}

SimDevice* CrateRig::add(const std::string& type, uint8_t node) {
    SimDevice dev;
    std::string err;
    // An unknown type or a bad node turns the error text into a non-fatal failure and adds no
    // device.
    if (sim_make_device(type, node, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return SimRig::add(std::move(dev));
}

void CrateRig::receive(std::vector<CanMsg> frames) { p.frames(std::move(frames)); }

RowView CrateRig::row(int index) {
    // Device rows start after two tool rows, the spacer and the header, so row 0 is child 4.
    const std::vector<GtkWidget*> c = children(page_rows(page).at(4 + index));
    return RowView{c.at(1),  c.at(3),  c.at(4),  c.at(6),  c.at(7),  c.at(9),  c.at(11),
                   c.at(13), c.at(14), c.at(16), c.at(18), c.at(19), c.at(21), c.at(22)};
}

void CrateRig::search(int from, int to) {
    th::set_spin(tool.range_min, from);
    th::set_spin(tool.range_max, to);
    // Search must be sensitive once the range is set; a failure here does not stop the test, and
    // the click still happens.
    EXPECT_TRUE(sensitive(tool.search));
    th::click(tool.search);
}

void CrateRig::select_node(int node) { th::set_spin(tool.node_selector, node); }

std::string text(GtkWidget* w) {
    // Entries give their text directly; every other widget goes through th::widget_text.
    if (GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
    return th::widget_text(w);
}

std::string stock(GtkWidget* image) {
    gchar* id = nullptr;
    GtkIconSize size;
    gtk_image_get_stock(GTK_IMAGE(image), &id, &size);
    // An image with no stock id gives an empty string.
    return id ? id : "";
}

std::string tooltip(GtkWidget* w) {
    gchar* t = gtk_widget_get_tooltip_text(w);
    std::string out = t ? t : "";
    // The tooltip text returned is a copy the caller owns, so it is freed once copied.
    g_free(t);
    return out;
}

int stock_size(GtkWidget* image) {
    gchar* id = nullptr;
    // Starting at GTK_ICON_SIZE_INVALID means the result stays invalid if the call leaves the size
    // unset.
    GtkIconSize size = GTK_ICON_SIZE_INVALID;
    gtk_image_get_stock(GTK_IMAGE(image), &id, &size);
    return static_cast<int>(size);
}

bool sensitive(GtkWidget* w) { return gtk_widget_is_sensitive(w); }

int spin_value(GtkWidget* spin) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)); }

}  // namespace crt
