// Vorrin test bench: its HV DACs, widgets and report lines on the shared rig.
#include "vr_bench.h"
#include "tick_count.h"

namespace vrt {

namespace {

// Entries that are value displays (spin buttons are entries too).
std::vector<GtkWidget*> displays(GtkWidget* page) {
    // Keeps only the entries that are not spin buttons, in the order th::all_of_type returns them.
    // input() uses positions 0 to 5 and adc() uses 6 onward.
    std::vector<GtkWidget*> out;
    for (GtkWidget* e : th::all_of_type(page, GTK_TYPE_ENTRY))
        if (!GTK_IS_SPIN_BUTTON(e)) out.push_back(e);
    return out;
}

GtkWidget* image_in(GtkWidget* box, int nth) {
    // Counts nth down on each image found, so nth 0 is the first image under the box and nth 1 the
    // second. A box with too few images gives nullptr.
    for (GtkWidget* w : th::all_of_type(box, GTK_TYPE_IMAGE))
        if (nth-- == 0) return w;
    return nullptr;
}

using SdoHook = std::function<uint32_t(SimDevice&, SimOdEntry&)>;

// Chains onto the earlier hook. A matching index and sub-index (any sub-index when sub is
// negative) returns the abort, everything else goes to the earlier hook, and with no earlier hook
// the result is 0.
SdoHook refusing(SdoHook before, uint16_t index, int sub, uint32_t abort) {
    return [before, index, sub, abort](SimDevice& d, SimOdEntry& e) -> uint32_t {
        if (e.index == index && (sub < 0 || e.subindex == sub)) return abort;
        return before ? before(d, e) : 0;
    };
}

}  // namespace

// A device the simulator can not build is a non-fatal failure with its message, and nullptr is
// returned.
SimDevice* VrBench::add_dac(uint8_t node, const SimHvDacOptions& opt) {
    SimDevice dev;
    std::string err;
    if (sim_hv_dac_make(node, opt, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

void VrBench::refuse_write(uint8_t node, uint16_t index, int sub, uint32_t abort) {
    SimDevice* d = device(node);
    // On a missing device the ASSERT returns from this method only.
    ASSERT_NE(d, nullptr);
    d->hooks.on_sdo_write = refusing(d->hooks.on_sdo_write, index, sub, abort);
}

void VrBench::refuse_read(uint8_t node, uint16_t index, int sub, uint32_t abort) {
    SimDevice* d = device(node);
    ASSERT_NE(d, nullptr);
    d->hooks.on_sdo_read = refusing(d->hooks.on_sdo_read, index, sub, abort);
}

// Buttons are found by the text they show, with nth counting only among buttons that show the same
// text.
GtkWidget* VrBench::button(const std::string& label, int nth) { return th::find_button(page, label, nth); }
bool VrBench::click(const std::string& label, int nth) { return th::click(page, label, nth); }
bool VrBench::sensitive(const std::string& label, int nth) { return th::button_sensitive(page, label, nth); }

// Spin buttons in page order: conversion rate, "CAN node", then channel and setpoint of
// each row.
GtkWidget* VrBench::rate_spin() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 0); }
// Spin buttons are addressed by position: rate 0, node 1, then two per row. Row 1 therefore has
// its channel at 4 and its setpoint at 5. One more spin button earlier on the page would shift
// every index.
GtkWidget* VrBench::node_spin() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 1); }
GtkWidget* VrBench::channel_spin(int row) { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 2 + 2 * row); }
GtkWidget* VrBench::setpoint_spin(int row) { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 3 + 2 * row); }
GtkWidget* VrBench::nmt_combo() { return th::find_by_type(page, GTK_TYPE_COMBO_BOX, 0); }

bool VrBench::find(uint8_t node) {
    th::set_spin(node_spin(), node);
    return click(VR_FIND);
}

// The call to .at() throws std::out_of_range when the page has fewer displays. For example, adc(2)
// reads display 6 + 2 = 8.
std::string VrBench::input(Input i) { return th::entry_text(displays(page).at(i)); }
std::string VrBench::adc(int row) { return th::entry_text(displays(page).at(6 + row)); }
bool VrBench::input_sensitive(Input i) { return gtk_widget_is_sensitive(displays(page).at(i)); }

std::string VrBench::image(int row) {
    GtkWidget* img = nullptr;
    // Each status image is looked up in the box that holds the matching spin button. The Find
    // image is the second image beside the node spin, and the rate and row images are the first in
    // their boxes.
    if (row == IMAGE_FIND) img = image_in(gtk_widget_get_parent(node_spin()), 1);
    else if (row == IMAGE_RATE) img = image_in(gtk_widget_get_parent(rate_spin()), 0);
    else img = image_in(gtk_widget_get_parent(channel_spin(row)), 0);
    if (img == nullptr) return "<no image>";
    gchar* stock = nullptr;
    gtk_image_get_stock(GTK_IMAGE(img), &stock, nullptr);
    return stock ? stock : "";
}

std::string VrBench::report(int row) {
    // The report is the first tree view on the page. Column 0 holds the text and column 1 the
    // colour, and a row outside the list gives "<no row>".
    const auto rows = th::tree_rows(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0));
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][0] : "<no row>";
}

std::string VrBench::report_colour(int row) {
    const auto rows = th::tree_rows(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0));
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][1] : "<no row>";
}

bool VrBench::wait_report(int row, const std::string& text, int max_advances) {
    return run_until([&] { return report(row) == text; }, max_advances);
}

// Runs until more than 6 ticks have gone since the frames were handed over, so a status refresh
// has used them.
void VrBench::receive(std::vector<CanMsg> frames) {
    p.frames(std::move(frames));
    const long t0 = th::ticks();
    run_until([&] { return th::ticks() - t0 > 6; });  // the status refresh acts every 6th tick
}

}  // namespace vrt
