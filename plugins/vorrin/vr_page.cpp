// Vorrin's page: the widget tree, its signal handlers, and the functions the workflows use
// to read entries and show results.
#include "vr_page.h"
#include "co_core.h"
#include "kit_page.h"
#include "kit_widgets.h"
#include "vr_ops.h"
#include "vr_proto.h"
#include "vr_state.h"

namespace {

// build_input_row fills slots 0 and 1 (Vref, Vpp) and then slots 2 to 2+TEMPERATURES-1, so the two
// counts must agree for every slot to get a field.
constexpr int INPUTS = HV_DAC_INPUTS;
constexpr int TEMPERATURES = 4;
constexpr GtkIconSize IMAGE_SIZE = GTK_ICON_SIZE_SMALL_TOOLBAR;
// The first two inputs show NOT_AVAILABLE while they are unknown, and every other input and each
// ADC field shows NO_DATA.
constexpr const char* NO_DATA = "No data";
constexpr const char* NOT_AVAILABLE = "N/D";

// Both labels are padded, and the button asks for the width of the wider one, so switching between
// them never moves the row.
constexpr const char* FIND_LABEL = "     Find     ";
constexpr const char* INITIALIZE_LABEL = " Initialize  ";
constexpr const char* FIND_STOCK = "gtk-find";
constexpr const char* INITIALIZE_STOCK = "gtk-dialog-warning";
// A label names the action the button takes, not the state: "Disable TPDO" shows while the TPDO is
// on.
constexpr const char* TPDO_ON_LABEL = "Disable TPDO";
constexpr const char* TPDO_OFF_LABEL = "Enable TPDO ";

// Maps a status look to its stock icon; not_confirmed leaves the switch and gets the final return.
constexpr const char* look_stock(VrLook look) {
    switch (look) {
    case VrLook::read_back:
        return "gtk-apply";
    case VrLook::written:
        return "gtk-go-forward";
    case VrLook::failed:
        return "gtk-cancel";
    case VrLook::not_confirmed:
        break;
    }
    return "gtk-cdrom";
}

// One row per channel spin. The signal handles let kit_spin_set_quiet set a spin without running
// its value_changed handler, so a value read back is not marked as not confirmed.
struct ChannelRow {
    GtkWidget* channel;
    GtkWidget* adc;
    GtkWidget* setpoint;
    GtkWidget* image;
    GtkWidget* write;
    KitSignal channel_changed;
    KitSignal setpoint_changed;
};

// All pointers are null until vr_build_page runs and again once the host destroys the page; the
// vr_page_* functions check them before touching a widget.
struct Widgets {
    GtkWidget* frame;
    GtkWidget* read_all;
    GtkWidget* cia401_tpdo;
    GtkWidget* adc_tpdo;
    GtkWidget* conv_rate;
    GtkWidget* conv_image;
    GtkWidget* conv_write;
    GtkWidget* reset;
    GtkWidget* node;
    GtkWidget* find;
    GtkWidget* find_image;
    GtkWidget* nmt;
    GtkWidget* clear_errors;
    GtkWidget* inputs[INPUTS];  // Vref, Vpp, temperatures 1..4
    ChannelRow rows[VR_ROWS];
    KitSignal conv_changed;
};

Widgets w{};

// build_channel_row stores the row index as the handler's data with GINT_TO_POINTER.
int row_of(gpointer data) { return GPOINTER_TO_INT(data); }

// ---- trampolines: the controls that are no operation buttons ----
void on_conv_changed(GtkSpinButton*, gpointer) { vr_page_set_image(VR_IMAGE_CONV_RATE, VrLook::not_confirmed); }
// A typed channel number goes straight into the state through vr_channel_changed, which also marks
// the row as not confirmed.
void on_channel_changed(GtkSpinButton* spin, gpointer data) {
    vr_channel_changed(row_of(data), gtk_spin_button_get_value_as_int(spin));
}
// Only marks the row; the setpoint itself is read from the spin when "Setpoint" is pressed.
void on_setpoint_changed(GtkSpinButton*, gpointer data) { vr_page_set_image(row_of(data), VrLook::not_confirmed); }

// The host destroyed the page: its widgets are gone.
void forget_widgets() { w = Widgets{}; }

// ---- building ----
GtkWidget* image(GtkWidget* box, const char* stock, KitPack where = KitPack::Start) {
    return kit_image(box, stock, IMAGE_SIZE, where);
}

// A status image, "not confirmed" at first. It asks for the size of the largest of its four
// icons, so a new one never widens its row.
GtkWidget* status_image(GtkWidget* box) {
    // The image starts showing the not_confirmed icon.
    GtkWidget* i = image(box, look_stock(VrLook::not_confirmed));
    kit_image_fit_stocks(i, {look_stock(VrLook::not_confirmed), look_stock(VrLook::read_back),
                             look_stock(VrLook::written), look_stock(VrLook::failed)});
    return i;
}

// Start-packed widgets run left to right. End-packed ones run from the right edge, so "Reset" ends
// up rightmost, then the node spin, "CAN node", "Find" and its image.
void build_tool_row(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    w.read_all = kit_name(kit_op_button(box, "Read all (SDO)", vr_read_all_clicked), "vr-read-all");
    kit_label(box, "        CiA 401 ");
    w.cia401_tpdo = kit_name(kit_op_button(box, TPDO_OFF_LABEL, vr_toggle_cia401_tpdo), "vr-cia401-tpdo");
    kit_button_fit_labels(w.cia401_tpdo, {TPDO_ON_LABEL, TPDO_OFF_LABEL});
    kit_label(box, "        ADC U ");
    w.adc_tpdo = kit_name(kit_op_button(box, TPDO_OFF_LABEL, vr_toggle_adc_tpdo), "vr-adc-tpdo");
    kit_button_fit_labels(w.adc_tpdo, {TPDO_ON_LABEL, TPDO_OFF_LABEL});
    // The conversion rate spin starts at HV_DAC_RATE_DEFAULT, and its changes only mark the rate
    // image as not confirmed.
    w.conv_rate = kit_name(kit_spin(box, 2, HV_DAC_RATE_MAX, 1, HV_DAC_RATE_DEFAULT), "vr-rate");
    w.conv_changed = kit_connect(w.conv_rate, "value_changed", G_CALLBACK(on_conv_changed), nullptr);
    w.conv_image = kit_name(status_image(box), "vr-rate-image");
    w.conv_write = kit_name(kit_op_button(box, "Chans per Sec", vr_write_conv_rate), "vr-rate-write");

    // From the right edge inwards.
    w.reset = kit_name(kit_op_button(box, "Reset", vr_toggle_find_mode, KitPack::End), "vr-reset");
    // 1 to 127 is the CANopen node-ID range, so the uint8_t cast in vr_page_node always fits.
    w.node = kit_name(kit_spin(box, 1, 127, 1, 1, KitPack::End), "vr-node");
    kit_label(box, "CAN node", KitPack::End);
    w.find = kit_name(kit_op_button(box, FIND_LABEL, vr_find, KitPack::End), "vr-find");
    kit_button_fit_labels(w.find, {FIND_LABEL, INITIALIZE_LABEL});
    w.find_image = kit_name(image(box, FIND_STOCK, KitPack::End), "vr-find-image");
    kit_image_fit_stocks(w.find_image, {FIND_STOCK, INITIALIZE_STOCK});
    kit_label(box, "               ", KitPack::End);
    // Each choice in the combo goes to vr_nmt_chosen.
    w.nmt = kit_name(kit_nmt_combo(box, vr_nmt_chosen, KitPack::End), "vr-nmt");
    kit_label(box, "         ", KitPack::End);
    w.clear_errors = kit_name(kit_op_button(box, "Clear errors", vr_clear_errors, KitPack::End), "vr-clear-errors");
}

void build_input_row(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    kit_label(box, "Vref ");
    w.inputs[0] = kit_name(kit_field(box, 6), "vr-vref");
    kit_label(box, "mV");
    kit_label(box, "        Vpp ");
    w.inputs[1] = kit_name(kit_field(box, 6), "vr-vpp");
    kit_label(box, "mV");
    kit_label(box, "                  ");
    kit_label(box, "Mezzanine temperature");
    for (int t = 0; t < TEMPERATURES; ++t) {
        kit_label(box, "       ");
        char caption[16];
        // For t = 0..3 this gives the captions "1: " to "4: ".
        g_snprintf(caption, sizeof caption, "%-1i: ", t + 1);
        kit_label(box, caption);
        char name[16];
        g_snprintf(name, sizeof name, "vr-temp%d", t + 1);
        w.inputs[2 + t] = kit_name(kit_field(box, 8), name);
    }
}

void build_channel_row(GtkWidget* vbox, int i) {
    ChannelRow& r = w.rows[i];
    GtkWidget* box = kit_row(vbox);
    kit_label(box, "HV DAC channel");
    // The spin's minimum is 1, so a row whose stored channel is 0 (unused) still shows 1 here.
    r.channel = kit_name_row(kit_spin(box, 1, HV_DAC_CHANNELS, 1, 1), "vr", i, "channel");
    gtk_entry_set_width_chars(GTK_ENTRY(r.channel), 3);
    r.channel_changed = kit_connect(r.channel, "value_changed", G_CALLBACK(on_channel_changed), GINT_TO_POINTER(i));
    kit_label(box, "        ADC U value");
    r.adc = kit_name_row(kit_field(box, 8), "vr", i, "adc");
    kit_label(box, "        HV DAC setpoint");
    r.setpoint = kit_name_row(kit_spin(box, 0, HV_DAC_SETPOINT_MAX, 1, 0), "vr", i, "setpoint");
    gtk_entry_set_width_chars(GTK_ENTRY(r.setpoint), 5);
    r.setpoint_changed = kit_connect(r.setpoint, "value_changed", G_CALLBACK(on_setpoint_changed), GINT_TO_POINTER(i));
    r.image = kit_name_row(status_image(box), "vr", i, "image");
    // The row index i goes with the button, so vr_write_setpoint gets the row it belongs to.
    r.write = kit_name_row(kit_op_button(box, "Setpoint", vr_write_setpoint, i), "vr", i, "write");
}

// 16 bytes hold any int32_t in decimal: -2147483648 takes 11 characters plus the terminator.
void set_number(GtkWidget* entry, int32_t value) {
    char text[16];
    g_snprintf(text, sizeof text, "%-1i", value);
    kit_set_text(entry, text);
}

// A number typed into a spin counts even when Enter was not pressed.
int spin_int(GtkWidget* spin) {
    // gtk_spin_button_update takes the typed text into the value before it is read.
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    // Truncated, not rounded: the spin has no decimals, so this is the value it shows.
    return static_cast<int>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)));
}

// The channel, setpoint and "Setpoint" controls of every row are switched together.
void row_controls_sensitive(bool on) {
    for (ChannelRow& r : w.rows) {
        kit_set_sensitive(r.channel, on);
        kit_set_sensitive(r.setpoint, on);
        kit_set_sensitive(r.write, on);
    }
}

}  // namespace

// During an operation every control but "Reset", "Clear errors" and the node spin is insensitive.
// vr_page_controls_on then brings back only what vr_device_found and the node allow. A write holds
// a bracket that changes no control.
const KitBusyPlan vr_operation_busy = {vr_page_controls_off, vr_page_controls_on, {}};
const KitBusyPlan vr_write_busy = {nullptr, nullptr, {}};

// The page frame calls forget_widgets when the host destroys it. w is emptied before it is filled,
// so no pointer from an earlier page survives.
GtkWidget* vr_build_page(void) {
    GtkWidget* vbox = nullptr;
    GtkWidget* frame = kit_page_new(&vbox, forget_widgets);
    w = Widgets{};
    w.frame = frame;
    build_tool_row(vbox);
    kit_spacer(vbox, 15);
    build_input_row(vbox);
    kit_spacer(vbox, 15);
    for (int i = 0; i < VR_ROWS; ++i) build_channel_row(vbox, i);
    kit_spacer(vbox, 20);
    GtkWidget* report =
        kit_scrolled(kit_name(st_view_new(VR_STATUS_ROWS, "CANopen Device", vr_status_look), "vr-report"));
    // The list holds its four lines for good: it asks for the height of all four, so none is
    // ever scrolled out of sight (an emergency line included); long lines scroll sideways.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(report), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    // Packed at the end with expand, so the report list takes the space left below the channel
    // rows.
    gtk_box_pack_end(GTK_BOX(vbox), report, TRUE, TRUE, 0);
    return frame;
}

// The node spin has no handler, so it is set directly. The channel spins are set quietly, so
// restoring a session neither writes the numbers back nor marks rows as not confirmed.
void vr_page_show_settings(void) {
    if (w.node != nullptr) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w.node), vr_selected_node);
    for (int i = 0; i < VR_ROWS; ++i)
        kit_spin_set_quiet(w.rows[i].channel, w.rows[i].channel_changed, vr_channel_number[i]);
}

// Live only while the page frame and the report list both exist.
bool vr_page_live(void) { return w.frame != nullptr && st_list() != nullptr; }

// Before the page is built, the stored node stands in.
uint8_t vr_page_node(void) { return w.node != nullptr ? static_cast<uint8_t>(spin_int(w.node)) : vr_selected_node; }

int vr_page_conv_rate(void) { return w.conv_rate != nullptr ? spin_int(w.conv_rate) : 0; }

void vr_page_set_conv_rate(int value) { kit_spin_set_quiet(w.conv_rate, w.conv_changed, value); }

// 0 for a row out of range or not built.
int vr_page_setpoint(int row) {
    if (row < 0 || row >= VR_ROWS || w.rows[row].setpoint == nullptr) return 0;
    return spin_int(w.rows[row].setpoint);
}

void vr_page_set_setpoint(int row, int value) {
    if (row < 0 || row >= VR_ROWS) return;
    kit_spin_set_quiet(w.rows[row].setpoint, w.rows[row].setpoint_changed, value);
}

// VR_IMAGE_CONV_RATE picks the rate image and 0..VR_ROWS-1 pick a row; any other number is
// ignored. For example, (3, written) shows gtk-go-forward on row 3.
void vr_page_set_image(int image, VrLook look) {
    GtkWidget* i = image == VR_IMAGE_CONV_RATE       ? w.conv_image
                   : (image >= 0 && image < VR_ROWS) ? w.rows[image].image
                                                     : nullptr;
    if (i != nullptr) gtk_image_set_from_stock(GTK_IMAGE(i), look_stock(look), IMAGE_SIZE);
}

// A null tooltip removes it, so the hint shows only while the ADC flag's read failed.
void vr_page_set_tpdo_labels(uint8_t cia401_on, uint8_t adc_on) {
    if (w.cia401_tpdo != nullptr)
        gtk_button_set_label(GTK_BUTTON(w.cia401_tpdo), cia401_on ? TPDO_ON_LABEL : TPDO_OFF_LABEL);
    if (w.adc_tpdo == nullptr) return;
    gtk_button_set_label(GTK_BUTTON(w.adc_tpdo), adc_on ? TPDO_ON_LABEL : TPDO_OFF_LABEL);
    gtk_widget_set_tooltip_text(w.adc_tpdo, vr_adc_tpdo_unread ? "ADC PDO state not read from the device" : nullptr);
}

void vr_page_set_find_mode(bool initialize) {
    if (w.find == nullptr) return;
    gtk_button_set_label(GTK_BUTTON(w.find), initialize ? INITIALIZE_LABEL : FIND_LABEL);
    gtk_image_set_from_stock(GTK_IMAGE(w.find_image), initialize ? INITIALIZE_STOCK : FIND_STOCK, IMAGE_SIZE);
}

// The input fields stay insensitive until vr_identify accepts a device, and every status image
// goes back to not confirmed.
void vr_page_show_no_data(void) {
    for (int i = 0; i < INPUTS; ++i) {
        kit_set_sensitive(w.inputs[i], false);
        kit_set_text(w.inputs[i], i < 2 ? NOT_AVAILABLE : NO_DATA);
    }
    for (ChannelRow& r : w.rows) kit_set_text(r.adc, NO_DATA);
    vr_page_set_image(VR_IMAGE_CONV_RATE, VrLook::not_confirmed);
    for (int i = 0; i < VR_ROWS; ++i) vr_page_set_image(i, VrLook::not_confirmed);
}

// Setting item 0 runs vr_nmt_chosen again with 0, which returns at once.
void vr_page_nmt_idle(void) {
    if (w.nmt != nullptr) gtk_combo_box_set_active(GTK_COMBO_BOX(w.nmt), 0);
}

void vr_page_clear_errors_sensitive(bool on) { kit_set_sensitive(w.clear_errors, on); }

void vr_page_inputs_sensitive(void) {
    for (GtkWidget* e : w.inputs) kit_set_sensitive(e, true);
}

// Only rows with a used channel are touched, and channel ch is stored at index ch-1. Two rows on
// the same channel show the same ADC value.
void vr_page_show_values(void) {
    // A value the device never gave keeps the empty text rather than reading 0.
    for (int i = 0; i < INPUTS; ++i) {
        if (vr_analog_known[i])
            set_number(w.inputs[i], vr_analog_input[i]);
        else
            kit_set_text(w.inputs[i], i < 2 ? NOT_AVAILABLE : NO_DATA);
    }
    for (int i = 0; i < VR_ROWS; ++i) {
        const uint8_t ch = vr_channel_number[i];
        if (!vr_channel_used(ch)) continue;
        if (vr_adc_known[ch - 1])
            set_number(w.rows[i].adc, vr_adc_value[ch - 1]);
        else
            kit_set_text(w.rows[i].adc, NO_DATA);
    }
}

void vr_page_controls_off(void) {
    for (GtkWidget* c : {w.find, w.nmt, w.read_all, w.conv_rate, w.conv_write, w.cia401_tpdo, w.adc_tpdo})
        kit_set_sensitive(c, false);
    row_controls_sensitive(false);
}

// "Find" always comes back. The rest follows only after a device was found: for node 5 everything
// is live, while for node 8 the ADC TPDO button and the rate spin and write stay off.
void vr_page_controls_on(void) {
    kit_set_sensitive(w.find, true);
    if (!vr_device_found) return;
    for (GtkWidget* c : {w.nmt, w.read_all, w.cia401_tpdo}) kit_set_sensitive(c, true);
    row_controls_sensitive(true);
    // The ADC PDOs and the conversion rate exist only for node-IDs 1..7.
    if (co_node_id < 8) {
        for (GtkWidget* c : {w.adc_tpdo, w.conv_rate, w.conv_write}) kit_set_sensitive(c, true);
    }
}
