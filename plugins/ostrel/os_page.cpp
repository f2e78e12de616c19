// Ostrel's page: layout, page reset, the control rule and the widget writers.
#include "os_page.h"
#include <array>
#include <cstring>
#include <utility>
#include "co_core.h"
#include "kit_busy.h"
#include "kit_widgets.h"
#include "os_look.h"
#include "os_ops.h"
#include "os_proto.h"
#include "os_state.h"
#include "st_status.h"

namespace {

// Every icon on the page, result, value and high-voltage alike, is drawn at this one size.
constexpr GtkIconSize ICON_SIZE = GTK_ICON_SIZE_SMALL_TOOLBAR;
// Stock icon meaning "no result yet": every icon starts with it, a page reset puts it back on all
// of them, and a value edited by the user puts it back on that value's icon.
constexpr const char* NO_ICON = "gtk-cdrom";
constexpr const char* NO_DATA = " Нет данных";
// The set-voltage spin and the instrument-voltage spin share this upper limit, and spin_ranges
// applies it again on every reset and identification.
constexpr double MAX_VOLTAGE_MV = HV_PSU_SETPOINT_MAX_MV;
// Upper limit in µA of the instrument-current spin.
constexpr double MAX_CURRENT_UA = 1000;

// Names of the result and value icons, in OsIcon order.
constexpr const char* ICON_NAMES[OS_ICONS] = {
    "os-node-id-result", "os-bitrate-result", "os-eeprom-result",    "os-filter-result",
    "os-pwm-result",     "os-zero-result",    "os-calibrate-result", "os-node-id-value",
    "os-bitrate-value",  "os-filter-value",   "os-pwm-value",
};

// Pointers into the GTK widget tree. The page does not own them: after the page is destroyed they
// are only cleared, which is why every writer below checks for nullptr first.
struct Widgets {
    GtkWidget* read_all;
    GtkWidget* connect_spin;
    GtkWidget* connect;
    GtkWidget* error_reset;
    GtkWidget* hint1_image;
    GtkWidget* hint1_label;
    GtkWidget* node_id_button;
    GtkWidget* node_id_spin;
    GtkWidget* bitrate_button;
    GtkWidget* bitrate_list;
    GtkWidget* eeprom_button;
    GtkWidget* hint2_image;
    GtkWidget* hint2_label;
    GtkWidget* filter_button;
    GtkWidget* filter_spin;
    GtkWidget* pwm_button;
    GtkWidget* pwm_spin;
    GtkWidget* off;
    GtkWidget* on;
    GtkWidget* hv_icon;
    GtkWidget* voltage;
    GtkWidget* current;
    GtkWidget* zero;
    GtkWidget* set_voltage;
    GtkWidget* set_voltage_spin;
    GtkWidget* calibrate;
    GtkWidget* ref_voltage_spin;
    GtkWidget* ref_current_spin;
    std::array<GtkWidget*, OS_ICONS> icons;
};

// Widgets of the page; all nullptr once the host destroyed it (the tick and the frames
// handler may still write until the release).
Widgets w{};
// Handles of the four change handlers, kept so that a value written from the state can be set with
// its handler held back. Without that, a value read from the node would reset its own value icon
// through on_value_changed.
KitSignal node_id_changed, bitrate_changed, filter_changed, pwm_changed;

// What the high-voltage icon shows. The tick redraws it every 10 ms, and a ramp brings a
// new reading as often; but every change of a tooltip restarts GTK's hover delay, so a
// voltage in it is rewritten at most once a second, or the tooltip would never show during a
// ramp. Whether there is a tooltip, and which, follows at once.
constexpr gint64 TOOLTIP_REWRITE_US = 1000000;

// Kind of tooltip on the high-voltage icon. A change of kind is written at once; only a change of
// text within the same kind is rate-limited.
enum class HvTip { None, Present, Unmeasured };

// What the high-voltage icon was last given. os_page_show_hv_state compares against it so that GTK
// is only called on a real change. A null stock means nothing has been drawn yet.
struct HvShown {
    const char* stock;
    HvTip tip;
    char tooltip[96];
    gint64 written_us;
};
HvShown hv_shown{};

// Clears the widget pointers so that later writers become no-ops, clears the signal handles so
// nothing blocks a handler on a freed instance, and clears hv_shown so that a rebuilt page draws
// its icon afresh.
void on_page_destroyed(GtkWidget*, gpointer) {
    w = Widgets{};
    node_id_changed = bitrate_changed = filter_changed = pwm_changed = KitSignal{};
    hv_shown = HvShown{};
}

GtkWidget* icon(GtkWidget* box) { return kit_image(box, NO_ICON, ICON_SIZE); }

// A chars of 0 or less keeps the width kit_spin gives.
GtkWidget* spin(GtkWidget* box, double lo, double hi, double step, double value, int chars = 0) {
    GtkWidget* s = kit_spin(box, lo, hi, step, value);
    if (chars > 0) gtk_entry_set_width_chars(GTK_ENTRY(s), chars);
    return s;
}

// An empty image: a hint that is not shown leaves no icon behind.
GtkWidget* hint_image(GtkWidget* box, KitPack pack) {
    GtkWidget* i = gtk_image_new();
    kit_pack(box, i, pack);
    return i;
}

// Either widget may be nullptr after the page is destroyed; a hidden hint gets an empty label and
// a cleared image.
void show_hint(GtkWidget* image, GtkWidget* label, bool shown, const char* stock_id, const char* text) {
    if (image != nullptr) {
        if (shown)
            gtk_image_set_from_stock(GTK_IMAGE(image), stock_id, ICON_SIZE);
        else
            gtk_image_clear(GTK_IMAGE(image));
    }
    if (label != nullptr) gtk_label_set_text(GTK_LABEL(label), shown ? text : "");
}

// A spin's value, taking a number the user typed but did not confirm with Enter.
int spin_int(GtkWidget* s, int fallback) {
    // After the page is destroyed the caller's fallback is returned; os_page_node_id, for example,
    // then gets os.new_node_id.
    if (s == nullptr) return fallback;
    // Commits text still being edited, so a number typed without Enter is the value returned.
    gtk_spin_button_update(GTK_SPIN_BUTTON(s));
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(s));
}

// Applies the limits again to the three spins that take voltages and currents, on reset and on
// identification.
void spin_ranges() {
    if (w.set_voltage_spin) gtk_spin_button_set_range(GTK_SPIN_BUTTON(w.set_voltage_spin), 0, MAX_VOLTAGE_MV);
    if (w.ref_voltage_spin) gtk_spin_button_set_range(GTK_SPIN_BUTTON(w.ref_voltage_spin), 0, MAX_VOLTAGE_MV);
    if (w.ref_current_spin) gtk_spin_button_set_range(GTK_SPIN_BUTTON(w.ref_current_spin), 0, MAX_CURRENT_UA);
}

// The value widgets: fields, bit-rate list and every spin but the connect spin.
void value_widgets_sensitive(bool on) {
    // The connect spin is left out, so a node can still be chosen before any node is identified.
    for (GtkWidget* v : {w.voltage, w.current, w.bitrate_list, w.node_id_spin, w.filter_spin, w.pwm_spin,
                         w.set_voltage_spin, w.ref_voltage_spin, w.ref_current_spin})
        kit_set_sensitive(v, on);
}

// A value changed by the user is no longer the one read from or written to the node.
void on_value_changed(GtkWidget*, gpointer icon_index) {
    // icon_index is the OsIcon that icon_data packed into the handler's user data.
    os_page_set_icon(static_cast<OsIcon>(GPOINTER_TO_INT(icon_index)), NO_ICON);
}

gpointer icon_data(OsIcon i) { return GINT_TO_POINTER(static_cast<int>(i)); }

// The buttons' operations.
void on_read_all(GtkButton*, gpointer) { calib_read_all(); }
void on_connect(GtkButton*, gpointer) { calib_connect(); }
void on_reset_errors(GtkButton*, gpointer) { calib_reset_errors(); }
void on_change_node_id(GtkButton*, gpointer) { calib_change_node_id(); }
void on_change_bitrate(GtkButton*, gpointer) { calib_change_bitrate(); }
void on_save_eeprom(GtkButton*, gpointer) { calib_save_eeprom(); }
void on_write_filter(GtkButton*, gpointer) { calib_write_filter(); }
void on_write_pwm(GtkButton*, gpointer) { calib_write_pwm(); }
void on_hv_off(GtkButton*, gpointer) { calib_hv_off(); }
void on_hv_on(GtkButton*, gpointer) { calib_hv_on(); }
void on_zero_offset(GtkButton*, gpointer) { calib_zero_offset(); }
void on_set_voltage(GtkButton*, gpointer) { calib_set_voltage(); }
void on_calibrate(GtkButton*, gpointer) { calib_calibrate(); }

}  // namespace

// Builds the rows from top to bottom. The destroy handler is connected first, so the pointers
// stored below are cleared whenever the page goes. The change handlers are connected only after
// every widget holds its initial value, so those initial values leave the icons untouched.
GtkWidget* os_build_page() {
    GtkWidget* vbox = nullptr;
    GtkWidget* page = kit_page_frame(&vbox);
    g_signal_connect(page, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    auto& icons = w.icons;
    // Returns a reference, so each icon is stored straight into its OsIcon slot.
    auto at = [&](OsIcon i) -> GtkWidget*& { return icons[static_cast<size_t>(i)]; };

    GtkWidget* row = kit_row(vbox);
    w.read_all = kit_button(row, "Прочитать все данные", G_CALLBACK(on_read_all), nullptr);
    // Node chosen for connecting, 1 to 127, starting at 127.
    w.connect_spin = kit_spin(row, 1, 127, 1, 127, KitPack::End);
    w.connect = kit_button(row, "Номер CAN узла", G_CALLBACK(on_connect), nullptr, KitPack::End);
    kit_label(row, "         ", KitPack::End);
    w.error_reset = kit_button(row, "Сброс ошибок", G_CALLBACK(on_reset_errors), nullptr, KitPack::End);

    row = kit_row(vbox);
    w.hint1_label = kit_label(row, "", KitPack::End);
    w.hint1_image = hint_image(row, KitPack::End);

    kit_spacer(vbox, 5);

    row = kit_row(vbox);
    w.node_id_button = kit_button(row, "Сохранить в EEPROM", G_CALLBACK(on_change_node_id), nullptr);
    at(OsIcon::NodeIdResult) = icon(row);
    kit_label(row, "     Номер CAN узла");
    w.node_id_spin = spin(row, 1, 127, 1, 127);
    kit_label(row, "  ");
    at(OsIcon::NodeIdValue) = icon(row);

    row = kit_row(vbox);
    w.bitrate_button = kit_button(row, "Сохранить в EEPROM", G_CALLBACK(on_change_bitrate), nullptr);
    at(OsIcon::BitrateResult) = icon(row);
    kit_label(row, "     Cкорость CAN сети");  // first letter: Latin C
    w.bitrate_list = gtk_combo_box_new_text();
    // Entries are appended in HV_PSU_BITRATES order, so a combo index is an index into that table;
    // os_page_bitrate_entry and hv_psu_bitrate_entry rely on this.
    for (const HvBitrate& b : HV_PSU_BITRATES) gtk_combo_box_append_text(GTK_COMBO_BOX(w.bitrate_list), b.kbit_s);
    // The first entry is selected before the change handler exists, so this selection marks
    // nothing.
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.bitrate_list), 0);
    kit_pack(row, w.bitrate_list);
    kit_label(row, "Кб/С  ");
    at(OsIcon::BitrateValue) = icon(row);

    kit_spacer(vbox, 15);

    row = kit_row(vbox);
    w.eeprom_button = kit_button(row, "Сохранить в EEPROM", G_CALLBACK(on_save_eeprom), nullptr);
    at(OsIcon::EepromResult) = icon(row);
    kit_label(row, "    ");
    w.hint2_image = hint_image(row, KitPack::Start);
    w.hint2_label = kit_label(row, "");

    kit_spacer(vbox, 5);

    row = kit_row(vbox);
    w.filter_button = kit_button(row, "Записать", G_CALLBACK(on_write_filter), nullptr);
    at(OsIcon::FilterResult) = icon(row);
    kit_label(row, "     Параметр экспоненциального фильтра");
    w.filter_spin = spin(row, 0, 255, 1, HV_PSU_FILTER_DEFAULT, 5);
    kit_label(row, "  ");
    at(OsIcon::FilterValue) = icon(row);

    row = kit_row(vbox);
    w.pwm_button = kit_button(row, "Записать", G_CALLBACK(on_write_pwm), nullptr);
    at(OsIcon::PwmResult) = icon(row);
    kit_label(row, "     Период ШИМ (64 МГц)");
    w.pwm_spin = spin(row, HV_PSU_PWM_MIN, HV_PSU_PWM_MAX, 1, HV_PSU_PWM_DEFAULT, 5);
    kit_label(row, "  ");
    at(OsIcon::PwmValue) = icon(row);

    kit_spacer(vbox, 5);

    row = kit_row(vbox);
    kit_label(row, "Калибровка аналогового тракта     ");
    w.off = kit_button(row, "Отключить высокое", G_CALLBACK(on_hv_off), nullptr);
    w.on = kit_button(row, "Включить высокое", G_CALLBACK(on_hv_on), nullptr);
    w.hv_icon = icon(row);

    row = kit_row(vbox);
    kit_label(row, "Напряжение");
    w.voltage = kit_field(row, 12);
    kit_label(row, "мВ            Ток нагрузки");
    w.current = kit_field(row, 12);
    kit_label(row, "мкА");

    row = kit_row(vbox);
    w.zero = kit_button(row, "Устранить смещение нуля", G_CALLBACK(on_zero_offset), nullptr);
    at(OsIcon::ZeroResult) = icon(row);

    row = kit_row(vbox);
    w.set_voltage = kit_button(row, "Задать напряжение", G_CALLBACK(on_set_voltage), nullptr);
    // Set voltage in mV, stepping by 1000 and limited by MAX_VOLTAGE_MV.
    w.set_voltage_spin = spin(row, 0, MAX_VOLTAGE_MV, 1000, 0, 10);
    kit_label(row, "мВ");
    kit_label(row, "      ");
    w.calibrate = kit_button(row, "Калибровать", G_CALLBACK(on_calibrate), nullptr);
    at(OsIcon::CalibrateResult) = icon(row);
    kit_label(row, "     Приборное напряжение");
    w.ref_voltage_spin = spin(row, 0, MAX_VOLTAGE_MV, 1000, 0, 7);
    kit_label(row, "мВ       Приборный ток");
    w.ref_current_spin = spin(row, 0, MAX_CURRENT_UA, 1, 0, 10);
    kit_label(row, "мкА");

    kit_spacer(vbox, 10);

    GtkWidget* status_view = os_status_view();
    GtkWidget* scrolled = kit_scrolled(status_view);
    // Packed at the end with expand and fill, the status list takes all the height left below the
    // rows.
    gtk_box_pack_end(GTK_BOX(vbox), scrolled, TRUE, TRUE, 0);

    // Each handler carries the value icon it resets; the returned handle lets the writers block
    // it.
    node_id_changed =
        kit_connect(w.node_id_spin, "value-changed", G_CALLBACK(on_value_changed), icon_data(OsIcon::NodeIdValue));
    bitrate_changed =
        kit_connect(w.bitrate_list, "changed", G_CALLBACK(on_value_changed), icon_data(OsIcon::BitrateValue));
    filter_changed =
        kit_connect(w.filter_spin, "value-changed", G_CALLBACK(on_value_changed), icon_data(OsIcon::FilterValue));
    pwm_changed = kit_connect(w.pwm_spin, "value-changed", G_CALLBACK(on_value_changed), icon_data(OsIcon::PwmValue));

    // The names tests find the widgets by.
    const std::pair<GtkWidget*, const char*> names[] = {
        {w.read_all, "os-read-all"},
        {w.connect_spin, "os-connect-spin"},
        {w.connect, "os-connect"},
        {w.error_reset, "os-error-reset"},
        {w.hint1_image, "os-hint1-image"},
        {w.hint1_label, "os-hint1-label"},
        {w.node_id_button, "os-node-id"},
        {w.node_id_spin, "os-node-id-spin"},
        {w.bitrate_button, "os-bitrate"},
        {w.bitrate_list, "os-bitrate-list"},
        {w.eeprom_button, "os-eeprom"},
        {w.hint2_image, "os-hint2-image"},
        {w.hint2_label, "os-hint2-label"},
        {w.filter_button, "os-filter"},
        {w.filter_spin, "os-filter-spin"},
        {w.pwm_button, "os-pwm"},
        {w.pwm_spin, "os-pwm-spin"},
        {w.off, "os-off"},
        {w.on, "os-on"},
        {w.hv_icon, "os-hv-icon"},
        {w.voltage, "os-voltage"},
        {w.current, "os-current"},
        {w.zero, "os-zero"},
        {w.set_voltage, "os-set-voltage"},
        {w.set_voltage_spin, "os-set-voltage-spin"},
        {w.calibrate, "os-calibrate"},
        {w.ref_voltage_spin, "os-ref-voltage-spin"},
        {w.ref_current_spin, "os-ref-current-spin"},
        {status_view, "os-status-view"},
    };
    // Gives each widget the name tests look it up by.
    for (const auto& n : names) kit_name(n.first, n.second);
    // ICON_NAMES is in OsIcon order, so slot i is named ICON_NAMES[i].
    for (int i = 0; i < OS_ICONS; ++i) kit_name(w.icons[static_cast<size_t>(i)], ICON_NAMES[i]);
    return page;
}

// Order matters: the node parameters are written quietly, and then every icon is set to NO_ICON
// anyway, so no mark of an earlier node survives. The value widgets stay insensitive until
// os_page_identified.
void os_page_reset() {
    os_page_show_hints();
    kit_set_text(w.voltage, NO_DATA);
    kit_set_text(w.current, NO_DATA);
    os_page_show_node_params();
    for (GtkWidget* i : w.icons)
        if (i != nullptr) gtk_image_set_from_stock(GTK_IMAGE(i), NO_ICON, ICON_SIZE);
    value_widgets_sensitive(false);
    for (GtkWidget* s : {w.ref_voltage_spin, w.ref_current_spin})
        if (s != nullptr) gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), 0);
    spin_ranges();
    os_page_show_hv_state();
    st_clear_rows(0xF);
}

// Limits go back on before the value widgets become usable.
void os_page_identified() {
    spin_ranges();
    value_widgets_sensitive(true);
}

// The error-reset button is not in this list; it is switched separately through
// os_page_error_reset_sensitive.
void os_controls_off() {
    os.controls_on = 0;
    for (GtkWidget* b : {w.connect, w.read_all, w.node_id_button, w.bitrate_button, w.filter_button, w.pwm_button,
                         w.zero, w.calibrate, w.eeprom_button, w.on, w.off, w.set_voltage})
        kit_set_sensitive(b, false);
}

// This only enables buttons, except where free is false, so it relies on os_controls_off having
// run first. While an outer operation is still in the busy bracket, an inner one that ends enables
// nothing.
void os_controls_on() {
    if (kit_busy_depth() > 0) return;
    kit_set_sensitive(w.connect, true);
    if (!os.identified) return;
    kit_set_sensitive(w.read_all, true);
    kit_set_sensitive(w.off, true);
    // With a restart pending, the node-ID and bit-rate buttons stay usable, since they only change
    // what the next start uses; every other write waits for the restart.
    const bool free = !os.reinit_needed;
    // Example with reinit_needed set and the output off: node-ID and bit-rate are enabled, while
    // filter, PWM, on, zero and EEPROM stay insensitive.
    if (os_hv_off()) {
        kit_set_sensitive(w.node_id_button, true);
        kit_set_sensitive(w.bitrate_button, true);
        for (GtkWidget* b : {w.filter_button, w.pwm_button, w.on, w.zero, w.eeprom_button}) kit_set_sensitive(b, free);
    } else if (os.hv_state != HV_STATE_OFF) {
        kit_set_sensitive(w.set_voltage, free);
        kit_set_sensitive(w.calibrate, free);
    }
    // Reported off but the output still high (ramping down) or not measured: not off yet,
    // and not on either, so neither group.
    os_page_show_hints();
    os.controls_on = 1;
}

// Does nothing once the page is destroyed.
void os_page_set_icon(OsIcon i, const char* stock_id) {
    GtkWidget* image = w.icons[static_cast<size_t>(i)];
    if (image != nullptr) gtk_image_set_from_stock(GTK_IMAGE(image), stock_id, ICON_SIZE);
}

// Example: the output measured above the level gives "gtk-no" and a Present tooltip with the
// voltage, whatever hv_state says. A state of off with no measured voltage gives the Unmeasured
// tooltip over "gtk-cdrom".
void os_page_show_hv_state() {
    const char* stock_id = NO_ICON;
    HvTip tip = HvTip::None;
    char tooltip[sizeof hv_shown.tooltip] = "";
    if (os.hv_state == HV_STATE_ON) stock_id = "gtk-no";
    if (os.hv_state == HV_STATE_STOPPED) stock_id = "gtk-stop";
    if (os_hv_present()) {
        stock_id = "gtk-no";
        tip = HvTip::Present;
        g_snprintf(tooltip, sizeof tooltip, "Высокое напряжение на выходе: %-1i мВ", os.voltage_mv);
    } else if (os.hv_state == HV_STATE_OFF && !os.voltage_known) {
        tip = HvTip::Unmeasured;
        g_strlcpy(tooltip, "Напряжение на выходе не измерено", sizeof tooltip);
    }
    // The state is worked out first; after the page is destroyed nothing more is done and hv_shown
    // keeps its last values.
    if (w.hv_icon == nullptr) return;
    // Compared by content; the null left by a reset forces the first draw.
    if (hv_shown.stock == nullptr || std::strcmp(hv_shown.stock, stock_id) != 0) {
        gtk_image_set_from_stock(GTK_IMAGE(w.hv_icon), stock_id, ICON_SIZE);
        hv_shown.stock = stock_id;
    }
    // Equal text: no tooltip call at all, so the hover delay is not restarted.
    if (std::strcmp(hv_shown.tooltip, tooltip) == 0) return;
    const gint64 now = g_get_monotonic_time();
    // Example: Present "5000 мВ" written at t=0; "4800 мВ" at t=0.3 s has the same kind and is
    // skipped; a reading at t=1.2 s is written. A drop below the level changes the kind to None
    // and removes the tooltip at once.
    if (tip == hv_shown.tip && now - hv_shown.written_us < TOOLTIP_REWRITE_US) return;
    gtk_widget_set_tooltip_text(w.hv_icon, tip != HvTip::None ? tooltip : nullptr);
    g_strlcpy(hv_shown.tooltip, tooltip, sizeof hv_shown.tooltip);
    hv_shown.tip = tip;
    hv_shown.written_us = now;
}

void os_page_show_hints() {
    show_hint(w.hint1_image, w.hint1_label, os.reinit_needed != 0, "gtk-refresh", "Переинициализируйте источник");
    show_hint(w.hint2_image, w.hint2_label, os.params_unsaved != 0, "gtk-info", "Сохраните параметры");
    // Once the parameters change, an earlier EEPROM success icon no longer stands.
    if (os.params_unsaved) os_page_set_icon(OsIcon::EepromResult, NO_ICON);
}

// Both values are formatted every time, but each field shows " Нет данных" until its reading is
// known. 24 bytes hold a space and any int32.
void os_page_show_readings() {
    char text[24];
    g_snprintf(text, sizeof text, " %-1i", os.voltage_mv);
    kit_set_text(w.voltage, os.voltage_known ? text : NO_DATA);
    g_snprintf(text, sizeof text, " %-1i", os.current_ua);
    kit_set_text(w.current, os.current_known ? text : NO_DATA);
}

void os_page_show_node_params() {
    kit_spin_set_quiet(w.node_id_spin, node_id_changed, os.new_node_id);
    if (w.bitrate_list == nullptr) return;
    // A code the list does not hold leaves the list without a selection.
    if (bitrate_changed.instance != nullptr) g_signal_handler_block(bitrate_changed.instance, bitrate_changed.id);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.bitrate_list), hv_psu_bitrate_entry(os.bitrate_code));
    if (bitrate_changed.instance != nullptr) g_signal_handler_unblock(bitrate_changed.instance, bitrate_changed.id);
}

void os_page_show_filter() { kit_spin_set_quiet(w.filter_spin, filter_changed, os.filter_param); }

void os_page_show_pwm() { kit_spin_set_quiet(w.pwm_spin, pwm_changed, os.pwm_period); }

void os_page_show_connect_node(uint8_t node) {
    if (w.connect_spin != nullptr) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w.connect_spin), node);
}

void os_page_show_settings() {
    if (w.set_voltage_spin != nullptr)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(w.set_voltage_spin), os_set_voltage_mv);
}

// Falls back to the current co_node_id once the page is gone; the spin's range 1 to 127 fits
// uint8_t.
uint8_t os_page_connect_node() { return static_cast<uint8_t>(spin_int(w.connect_spin, co_node_id)); }
uint8_t os_page_node_id() { return static_cast<uint8_t>(spin_int(w.node_id_spin, os.new_node_id)); }

// -1 both after the page is destroyed and when the list has no selection.
int os_page_bitrate_entry() {
    return w.bitrate_list != nullptr ? gtk_combo_box_get_active(GTK_COMBO_BOX(w.bitrate_list)) : -1;
}

// The filter spin's range of 0 to 255 fits uint8_t.
uint8_t os_page_filter() { return static_cast<uint8_t>(spin_int(w.filter_spin, os.filter_param)); }
uint32_t os_page_pwm() { return static_cast<uint32_t>(spin_int(w.pwm_spin, static_cast<int>(os.pwm_period))); }
// The set, instrument-voltage and instrument-current values read as 0 once the page is gone.
int32_t os_page_set_voltage() { return spin_int(w.set_voltage_spin, 0); }
int32_t os_page_ref_voltage() { return spin_int(w.ref_voltage_spin, 0); }
int32_t os_page_ref_current() { return spin_int(w.ref_current_spin, 0); }

// Only the error-reset button is switched here; os_controls_off and os_controls_on never touch it.
void os_page_error_reset_sensitive(bool on) { kit_set_sensitive(w.error_reset, on); }
