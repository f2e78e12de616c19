// Vorrin test bench: plug-in, simulated bus and the timer that carries the devices' frames.
#include "vr_bench.h"
#include "tick_count.h"

namespace vrt {

namespace {

gboolean advance_bus(gpointer data) {
    auto* b = static_cast<VrBench*>(data);
    ++b->advances;
    sim_bus_advance(b->bus, 5);
    std::vector<CanMsg> in = sim_bus_take_frames(b->bus);
    if (b->on_receive)
        for (const CanMsg& m : in) b->on_receive(m);
    if (!in.empty() && b->p.ops) b->p.ops[1](in.data(), static_cast<int>(in.size()));
    return G_SOURCE_CONTINUE;
}

// Entries that are value displays (spin buttons are entries too).
std::vector<GtkWidget*> displays(GtkWidget* page) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* e : th::all_of_type(page, GTK_TYPE_ENTRY))
        if (!GTK_IS_SPIN_BUTTON(e)) out.push_back(e);
    return out;
}

GtkWidget* image_in(GtkWidget* box, int nth) {
    for (GtkWidget* w : th::all_of_type(box, GTK_TYPE_IMAGE))
        if (nth-- == 0) return w;
    return nullptr;
}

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

VrBench::VrBench() {
    th::reset();
    th::host().on_send = [this](const CanMsg& m) { sim_bus_send(bus, m); };
    p = th::load_plugin("vorrin");
    if (!p.handle) {
        ADD_FAILURE() << p.error;
        return;
    }
    page = p.init();
    g_object_ref_sink(page);
    timer = g_timeout_add(5, advance_bus, this);
}

VrBench::~VrBench() {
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

SimDevice* VrBench::add_dac(uint8_t node, const SimHvDacOptions& opt) {
    SimDevice dev;
    std::string err;
    if (sim_hv_dac_make(node, opt, dev, err) != 0 || sim_bus_add_device(bus, std::move(dev), err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    run_for(2);  // power-on boot-up frame
    return device(node);
}

namespace {
using SdoHook = std::function<uint32_t(SimDevice&, SimOdEntry&)>;
SdoHook refusing(SdoHook before, uint16_t index, int sub, uint32_t abort) {
    return [before, index, sub, abort](SimDevice& d, SimOdEntry& e) -> uint32_t {
        if (e.index == index && (sub < 0 || e.subindex == sub)) return abort;
        return before ? before(d, e) : 0;
    };
}
}  // namespace

void VrBench::refuse_write(uint8_t node, uint16_t index, int sub, uint32_t abort) {
    SimDevice* d = device(node);
    ASSERT_NE(d, nullptr);
    d->hooks.on_sdo_write = refusing(d->hooks.on_sdo_write, index, sub, abort);
}

void VrBench::refuse_read(uint8_t node, uint16_t index, int sub, uint32_t abort) {
    SimDevice* d = device(node);
    ASSERT_NE(d, nullptr);
    d->hooks.on_sdo_read = refusing(d->hooks.on_sdo_read, index, sub, abort);
}

GtkWidget* VrBench::button(const std::string& label, int nth) {
    for (GtkWidget* w : th::all_of_type(page, GTK_TYPE_BUTTON)) {
        if (GTK_IS_COMBO_BOX(gtk_widget_get_parent(w))) continue;  // the combo's own toggle
        if (th::widget_text(w) == label && nth-- == 0) return w;
    }
    return nullptr;
}

bool VrBench::click(const std::string& label, int nth) {
    GtkWidget* b = button(label, nth);
    if (!b || !gtk_widget_is_sensitive(b)) return false;
    th::click(b);
    return true;
}

bool VrBench::sensitive(const std::string& label, int nth) {
    GtkWidget* b = button(label, nth);
    return b && gtk_widget_is_sensitive(b);
}

bool VrBench::run_until(const std::function<bool()>& pred, int max_advances) {
    const int end = advances + max_advances;
    while (!pred()) {
        if (advances >= end) return false;
        gtk_main_iteration_do(TRUE);
    }
    return true;
}

void VrBench::run_for(int n) {
    const int end = advances + n;
    while (advances < end) gtk_main_iteration_do(TRUE);
}

// Spin buttons in page order: conversion rate, "CAN node", then channel and setpoint of
// each row.
GtkWidget* VrBench::rate_spin() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 0); }
GtkWidget* VrBench::node_spin() { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 1); }
GtkWidget* VrBench::channel_spin(int row) { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 2 + 2 * row); }
GtkWidget* VrBench::setpoint_spin(int row) { return th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 3 + 2 * row); }
GtkWidget* VrBench::nmt_combo() { return th::find_by_type(page, GTK_TYPE_COMBO_BOX, 0); }

bool VrBench::find(uint8_t node) {
    th::set_spin(node_spin(), node);
    return click(VR_FIND);
}

std::string VrBench::input(Input i) { return th::entry_text(displays(page).at(i)); }
std::string VrBench::adc(int row) { return th::entry_text(displays(page).at(6 + row)); }
bool VrBench::input_sensitive(Input i) { return gtk_widget_is_sensitive(displays(page).at(i)); }

std::string VrBench::image(int row) {
    GtkWidget* img = nullptr;
    if (row == -2) img = image_in(gtk_widget_get_parent(node_spin()), 1);
    else if (row == -1) img = image_in(gtk_widget_get_parent(rate_spin()), 0);
    else img = image_in(gtk_widget_get_parent(channel_spin(row)), 0);
    if (img == nullptr) return "<no image>";
    gchar* stock = nullptr;
    gtk_image_get_stock(GTK_IMAGE(img), &stock, nullptr);
    return stock ? stock : "";
}

std::string VrBench::report(int row) { return list_cell(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0), row, 0); }
std::string VrBench::report_colour(int row) {
    return list_cell(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0), row, 1);
}

bool VrBench::wait_report(int row, const std::string& text, int max_advances) {
    return run_until([&] { return report(row) == text; }, max_advances);
}

std::vector<std::string> VrBench::sent_since(size_t from, bool sdo_only) {
    std::vector<std::string> out;
    const auto& sent = th::host().sent;
    for (size_t i = from; i < sent.size(); ++i) {
        if (sdo_only && (sent[i].id & 0x780) != 0x600) continue;
        out.push_back(th::frame_text(sent[i]));
    }
    return out;
}

void VrBench::receive(std::vector<CanMsg> frames) {
    p.frames(std::move(frames));
    const long t0 = th::ticks();
    run_until([&] { return th::ticks() - t0 > 6; });  // the status refresh acts every 6th tick
}

}  // namespace vrt
