// Vorrin test rig: its HV DACs, and its widgets and report lines by name.
#include "vorrin_rig.h"
#include "tick_count.h"

namespace vrt {

namespace {

// Indexed by the Input enum, so the order must stay VREF, VPP, TEMP1 to TEMP4. Each name becomes a
// widget name such as "vr-temp3" through w().
constexpr const char* INPUT_NAMES[] = {"vref", "vpp", "temp1", "temp2", "temp3", "temp4"};

using SdoHook = std::function<uint32_t(SimDevice&, SimOdEntry&)>;

// Wraps the hook already installed, so refusals stack. The newest refusal is checked first, and
// anything it does not match falls through to the earlier hook, or gives 0 when there was none. A
// negative sub matches every sub-index of the index.
SdoHook refusing(SdoHook before, uint16_t index, int sub, uint32_t abort) {
    return [before, index, sub, abort](SimDevice& d, SimOdEntry& e) -> uint32_t {
        if (e.index == index && (sub < 0 || e.subindex == sub)) return abort;
        return before ? before(d, e) : 0;
    };
}

}  // namespace

// A device the simulator can not build becomes a non-fatal test failure carrying the simulator's
// message, and the caller gets nullptr.
SimDevice* VorrinRig::add_dac(uint8_t node, const SimHvDacOptions& opt) {
    SimDevice dev;
    std::string err;
    if (sim_hv_dac_make(node, opt, dev, err) != 0) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return add(std::move(dev));
}

void VorrinRig::refuse_write(uint8_t node, uint16_t index, int sub, uint32_t abort) {
    SimDevice* d = device(node);
    // ASSERT_NE inside a void method returns only from this method on failure, and the calling
    // test goes on.
    ASSERT_NE(d, nullptr);
    d->hooks.on_sdo_write = refusing(d->hooks.on_sdo_write, index, sub, abort);
}

void VorrinRig::refuse_read(uint8_t node, uint16_t index, int sub, uint32_t abort) {
    SimDevice* d = device(node);
    ASSERT_NE(d, nullptr);
    d->hooks.on_sdo_read = refusing(d->hooks.on_sdo_read, index, sub, abort);
}

GtkWidget* VorrinRig::w(const std::string& name) const { return th::named(page, "vr-" + name); }

GtkWidget* VorrinRig::row(int row, const std::string& what) const {
    return th::named(page, "vr-row" + std::to_string(row) + "-" + what);
}

std::string VorrinRig::label(const std::string& name) { return th::widget_text(w(name)); }

bool VorrinRig::sensitive(const std::string& name, const char* label_shown) {
    GtkWidget* b = w(name);
    // A missing widget, or one showing other text than the asked label, counts as not sensitive
    // instead of crashing the test.
    if (b == nullptr || (label_shown != nullptr && th::widget_text(b) != label_shown)) return false;
    return gtk_widget_is_sensitive(b);
}

bool VorrinRig::click(const std::string& name, const char* label_shown) {
    return sensitive(name, label_shown) && th::click_sensitive(w(name));
}

bool VorrinRig::find(uint8_t node) {
    th::set_spin(node_spin(), node);
    return click("find", VR_FIND);
}

std::string VorrinRig::input(Input i) { return th::entry_text(w(INPUT_NAMES[i])); }
std::string VorrinRig::adc(int r) { return th::entry_text(row(r, "adc")); }
bool VorrinRig::input_sensitive(Input i) { return gtk_widget_is_sensitive(w(INPUT_NAMES[i])); }

std::string VorrinRig::image(int r) {
    // The negative rows pick the two images outside the channel rows. An image with no stock id
    // gives "", and a missing image gives "<no image>", so a test can tell the two apart.
    GtkWidget* img = r == IMAGE_FIND ? w("find-image") : r == IMAGE_RATE ? w("rate-image") : row(r, "image");
    if (img == nullptr) return "<no image>";
    gchar* stock = nullptr;
    gtk_image_get_stock(GTK_IMAGE(img), &stock, nullptr);
    return stock ? stock : "";
}

// Column 0 of the report holds the line's text and column 1 its colour name. A row outside the
// list gives "<no row>" instead of throwing.
std::string VorrinRig::report(int row) {
    const auto rows = th::tree_rows(w("report"));
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][0] : "<no row>";
}

std::string VorrinRig::report_colour(int row) {
    const auto rows = th::tree_rows(w("report"));
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row][1] : "<no row>";
}

bool VorrinRig::wait_report(int row, const std::string& text, int max_advances) {
    return run_until([&] { return report(row) == text; }, max_advances);
}

// Waits until more than 6 ticks have passed since the frames were handed over, so at least one
// status refresh has seen them before the test reads the page.
void VorrinRig::receive(std::vector<CanMsg> frames) {
    p.frames(std::move(frames));
    const long t0 = th::ticks();
    run_until([&] { return th::ticks() - t0 > 6; });  // the status refresh acts every 6th tick
}

}  // namespace vrt
