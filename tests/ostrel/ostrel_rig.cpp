// Ostrel's test rig: the plug-in on the simulated bus, and the page's widgets by name.
#include "ostrel_rig.h"
#include <cstring>
#include <utility>
#include "frame_text.h"

namespace osr {

namespace {

// A missing list view gives "<no list>" rather than being passed to GTK. The copied cell text is
// freed after conversion, and a null cell becomes "".
std::string list_cell(GtkWidget* view, int row, int col) {
    if (view == nullptr) return "<no list>";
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

// The page and the bus are set up by SimRig for the "ostrel" plug-in. Widgets are not cached here;
// w() looks them up on each call.
OstrelRig::OstrelRig() : SimRig("ostrel") {}

// Every page widget name carries the "os-" prefix, so w("zero-result") looks up "os-zero-result".
GtkWidget* OstrelRig::w(const std::string& name) const { return th::named(page, "os-" + name); }

SimDevice* OstrelRig::add_supply(uint8_t node, const SimPsuOptions* opt) {
    SimDevice dev;
    std::string err;
    if (sim_psu_make(node, opt ? *opt : sim_psu_options(node), dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

void OstrelRig::receive(std::vector<CanMsg> frames) { p.frames(std::move(frames)); }

void OstrelRig::connect(int node) {
    th::set_spin(w("connect-spin"), node);
    EXPECT_TRUE(click(w("connect")));
}

// The sensitivity check and the click are both left to th::click_sensitive.
bool OstrelRig::click(GtkWidget* button) { return th::click_sensitive(button); }

bool OstrelRig::guarded(GtkWidget* button, int response) {
    if (!sensitive(button)) return false;
    th::answer_next_dialog(response);
    th::click(button);
    return true;
}

// The status list is looked up by name on every call, and rows follow the StatusRow values.
std::string OstrelRig::status(int row) const { return list_cell(w("status-view"), row, 0); }
std::string OstrelRig::colour(int row) const { return list_cell(w("status-view"), row, 1); }

// Pairs each label the tests use with its widget name. The result keeps table order, so when only
// the connect and off buttons are sensitive it is {"connect", "off"}.
std::vector<std::string> OstrelRig::usable() const {
    const std::pair<const char*, const char*> buttons[] = {
        {"connect", "connect"}, {"read all", "read-all"},
        {"node-ID", "node-id"}, {"bit rate", "bitrate"},
        {"filter", "filter"},   {"PWM", "pwm"},
        {"zero", "zero"},       {"calibrate", "calibrate"},
        {"EEPROM", "eeprom"},   {"on", "on"},
        {"off", "off"},         {"set voltage", "set-voltage"},
    };
    std::vector<std::string> out;
    for (const auto& b : buttons)
        if (sensitive(w(b.second))) out.push_back(b.first);
    return out;
}

float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t od_value(SimDevice& dev, uint16_t index, uint8_t subindex) {
    return static_cast<uint32_t>(sim_od_get_uint(dev.od, index, subindex));
}

}  // namespace osr
