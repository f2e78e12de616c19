// Mirsk's page: the widget tree, its wiring to the operations, and the functions through
// which the operations and the tick write into it.
#include "mk_page.h"
#include <cstring>
#include "hv_device.h"
#include "kit_busy.h"
#include "kit_page.h"
#include "kit_widgets.h"
#include "mk_ops.h"
#include "mk_state.h"

namespace {

// Row icons made with ICON_ROW are the NMT and error icons; ICON_TOOL serves the tool rows and
// each row's high-voltage and state icons.
constexpr GtkIconSize ICON_ROW = GTK_ICON_SIZE_MENU;            // size 1
constexpr GtkIconSize ICON_TOOL = GTK_ICON_SIZE_SMALL_TOOLBAR;  // size 2

// The search button is created with no label and only gets this or LABEL_INITIALISE when
// mk_page_label_search runs, chosen by mk_init_mode.
const char LABEL_FIND[] = "            Найти            ";
const char LABEL_INITIALISE[] = "Инициализировать";
// setpoint_mode starts as LABEL_MANUAL; mk_page_label_setpoint_mode then picks between the two by
// mk_auto_setpoints.
const char LABEL_AUTOMATIC[] = "Автоматически";
const char LABEL_MANUAL[] = "      Вручную      ";
// One label spaced out by hand over the columns of build_row; changing a field width or spacer
// label there shifts the rows against these titles.
const char HEADER[] =
    "   Узел           Уставка напр. В          Напр. В             Ток мкА      Темп.           "
    "Высокое        Сост.       NMT статус                                   Ошибки";
// Texts a row shows until a reading arrives, written by mk_page_blank_row.
const char NO_READING[] = "    ---";
const char NO_TEMPERATURE[] = "  ---";

// A stock image and the stock it shows: setting the same stock again would still make GTK
// look the icon up and redraw it, and the tick redraws rows up to 100 times a second.
struct Icon {
    GtkWidget* image;
    // Only the pointer is kept, so the string passed to set_icon must stay valid until the next
    // change; it is never null, as every Icon starts with a stock.
    const char* shown;
    // Passed again on every change so the image keeps the size it was built with.
    GtkIconSize size;
};

// One crate row's widgets in packing order, filled by build_row; setpoint_changed goes with
// setpoint to kit_spin_set_quiet when the program writes the spin.
struct RowWidgets {
    GtkWidget* node_field;
    GtkWidget* issue;
    GtkWidget* setpoint;
    KitSignal setpoint_changed;
    GtkWidget* voltage;
    Icon hv_icon;
    GtkWidget* current;
    GtkWidget* temperature;
    GtkWidget* on;
    GtkWidget* off;
    Icon state_icon;
    GtkWidget* nmt_field;
    Icon nmt_icon;
    GtkWidget* error_field;
    Icon error_icon;
};

// Every widget of the current page; both on_page_destroyed and mk_page_release reset the whole
// struct to zero, and the writers that test w.frame or a widget pointer then do nothing.
struct PageWidgets {
    GtkWidget* frame;
    GtkWidget* read_all;
    GtkWidget* setpoint_mode;
    GtkWidget* all_on;
    GtkWidget* all_off;
    GtkWidget* init_mode;
    GtkWidget* stop;
    GtkWidget* search;
    Icon search_icon;
    GtkWidget* range_max;
    KitSignal range_max_changed;
    GtkWidget* range_min;
    KitSignal range_min_changed;
    GtkWidget* node_selector;
    GtkWidget* ramp_button;
    GtkWidget* ramp_spin;
    KitSignal ramp_changed;
    GtkWidget* nmt_combo;
    GtkWidget* net_field;
    Icon net_icon;
    GtkWidget* error_reset;
    RowWidgets rows[CRATE_ROWS];
};

// The only page tracked; value-initialised, so every pointer is null until mk_build_page runs.
PageWidgets w{};

// Does nothing when the image was never built or the page is gone, or when the stock is unchanged:
// the tick setting "gtk-yes" on the net icon twice leads to one GTK call.
void set_icon(Icon& icon, const char* stock) {
    if (icon.image == nullptr || std::strcmp(icon.shown, stock) == 0) return;
    gtk_image_set_from_stock(GTK_IMAGE(icon.image), stock, icon.size);
    icon.shown = stock;
}

// The stock given at creation is recorded as already shown, so a first set_icon with the same
// stock is skipped.
Icon icon(GtkWidget* box, const char* stock, GtkIconSize size, const char* name, KitPack where = KitPack::Start) {
    return Icon{kit_name(kit_image(box, stock, size, where), name), stock, size};
}

// A row's widget gets the name "mk-row<row>-<what>".
GtkWidget* in_row(GtkWidget* w, int row, const char* what) { return kit_name_row(w, "mk", row, what); }

// Every row icon starts as "gtk-cdrom", the stock mk_page_blank_row and mk_page_empty_row put back
// on the NMT and error icons.
Icon row_icon(GtkWidget* box, int row, const char* what, GtkIconSize size) {
    return Icon{in_row(kit_image(box, "gtk-cdrom", size), row, what), "gtk-cdrom", size};
}

int spin_value(GtkSpinButton* s) { return gtk_spin_button_get_value_as_int(s); }
// Undoes the GINT_TO_POINTER with which build_row passes its row index as callback data.
int row_of(gpointer data) { return GPOINTER_TO_INT(data); }

void on_read_all(GtkWidget*, gpointer) { mk_read_all_clicked(); }
void on_setpoint_mode(GtkWidget*, gpointer) { mk_setpoint_mode_clicked(); }
void on_all_on(GtkWidget*, gpointer) { hv_all(true); }
void on_all_off(GtkWidget*, gpointer) { hv_all(false); }
void on_init_mode(GtkWidget*, gpointer) { mk_init_mode_clicked(); }
void on_stop(GtkWidget*, gpointer) { mk_stop_clicked(); }
void on_search(GtkWidget*, gpointer) { mk_search_clicked(); }
// Spin handlers pass the spin's integer value on; on_ramp passes nothing, the operation reads the
// spin through mk_page_ramp.
void on_range_max(GtkSpinButton* s, gpointer) { mk_range_max_changed(spin_value(s)); }
void on_range_min(GtkSpinButton* s, gpointer) { mk_range_min_changed(spin_value(s)); }
void on_node_selector(GtkSpinButton* s, gpointer) { mk_node_selected(spin_value(s)); }
void on_write_ramp(GtkWidget*, gpointer) { mk_write_ramp_clicked(); }
void on_ramp(GtkSpinButton*, gpointer) { mk_ramp_changed(); }
void on_error_reset(GtkWidget*, gpointer) { reset_errors(); }
void on_issue(GtkWidget*, gpointer row) { mk_issue_clicked(row_of(row)); }
void on_setpoint(GtkSpinButton* s, gpointer row) { mk_setpoint_changed(row_of(row), spin_value(s)); }
void on_row_on(GtkWidget*, gpointer row) { hv_row_on(row_of(row)); }
void on_row_off(GtkWidget*, gpointer row) { hv_row_off(row_of(row)); }

// Start items run left to right; End items are packed from the right edge inwards, so on screen
// the right part reads "CAN узел", "от", min spin, "до", max spin, search icon, search, stop,
// Reset.
void build_tool_row_1(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    w.read_all = kit_name(kit_button(box, "Прочитать все данные", G_CALLBACK(on_read_all), nullptr), "mk-read-all");
    kit_label(box, "     Выдача уставок");
    w.setpoint_mode =
        kit_name(kit_button(box, LABEL_MANUAL, G_CALLBACK(on_setpoint_mode), nullptr), "mk-setpoint-mode");
    kit_label(box, "     Высокое");
    w.all_on = kit_name(kit_button(box, "Вкл.", G_CALLBACK(on_all_on), nullptr), "mk-all-on");
    w.all_off = kit_name(kit_button(box, "Откл.", G_CALLBACK(on_all_off), nullptr), "mk-all-off");
    // From the right edge inwards.
    const KitPack end = KitPack::End;
    w.init_mode = kit_name(kit_button(box, "Reset", G_CALLBACK(on_init_mode), nullptr, end), "mk-init-mode");
    w.stop = kit_name(kit_button(box, "Остановить", G_CALLBACK(on_stop), nullptr, end), "mk-stop");
    kit_stop_control(w.stop);                            // the host's stop requests end a search with it
    w.search = kit_name(gtk_button_new(), "mk-search");  // labelled by the search mode
    g_signal_connect(w.search, "clicked", G_CALLBACK(on_search), nullptr);
    kit_pack(box, w.search, end);
    w.search_icon = icon(box, "gtk-cdrom", ICON_TOOL, "mk-search-icon", end);
    // The range spins keep their KitSignal so mk_page_show_range can write mk_node_id_min and
    // mk_node_id_max back through kit_spin_set_quiet.
    w.range_max = kit_name(kit_spin(box, 1, 127, 1, 127, end), "mk-range-max");
    w.range_max_changed = kit_connect(w.range_max, "value-changed", G_CALLBACK(on_range_max), nullptr);
    kit_label(box, "до", end);
    w.range_min = kit_name(kit_spin(box, 1, 127, 1, 1, end), "mk-range-min");
    w.range_min_changed = kit_connect(w.range_min, "value-changed", G_CALLBACK(on_range_min), nullptr);
    kit_label(box, "от", end);
    kit_label(box, "CAN узел", end);
}

// The node selector is connected with g_signal_connect and keeps no KitSignal, unlike the ramp
// spin, which mk_page_set_ramp writes through kit_spin_set_quiet.
void build_tool_row_2(GtkWidget* vbox) {
    GtkWidget* box = kit_row(vbox);
    kit_label(box, "CAN узел");
    w.node_selector = kit_name(kit_spin(box, 1, 127, 1, 1), "mk-node-selector");
    g_signal_connect(w.node_selector, "value-changed", G_CALLBACK(on_node_selector), nullptr);
    kit_label(box, "     Скорость");
    w.ramp_button = kit_name(kit_button(box, "Задать", G_CALLBACK(on_write_ramp), nullptr), "mk-ramp-button");
    w.ramp_spin = kit_name(kit_spin(box, 10, 500, 1, 0), "mk-ramp-spin");
    gtk_entry_set_width_chars(GTK_ENTRY(w.ramp_spin), 6);
    w.ramp_changed = kit_connect(w.ramp_spin, "value-changed", G_CALLBACK(on_ramp), nullptr);
    kit_label(box, "В/С");
    kit_label(box, "     ");
    // Choices in the combo go to nmt_panel; mk_page_nmt_title puts it back on entry 0 afterwards.
    w.nmt_combo = kit_name(kit_nmt_combo(box, nmt_panel), "mk-nmt-combo");
    // From the right edge inwards.
    w.net_icon = icon(box, "gtk-yes", ICON_TOOL, "mk-net-icon", KitPack::End);
    // End items again from the right edge: error reset button, spacer, title, net field, icon read
    // left to right on screen.
    w.net_field = kit_name(kit_field(box, 32, KitPack::End), "mk-net-field");
    kit_label(box, "Состояние CAN сети", KitPack::End);
    kit_label(box, "     ", KitPack::End);
    w.error_reset =
        kit_name(kit_button(box, "Сброс ошибок", G_CALLBACK(on_error_reset), nullptr, KitPack::End), "mk-error-reset");
}

// The header label sits inside the second of two spacers, below the first.
void build_header(GtkWidget* vbox) {
    kit_spacer(vbox, 5);
    kit_label(kit_spacer(vbox, 5), HEADER);
}

// Each row's callbacks carry its index as data, and in_row names widgets by it: row 3's setpoint
// spin becomes "mk-row3-setpoint".
void build_row(GtkWidget* vbox, int row) {
    RowWidgets& r = w.rows[row];
    const gpointer data = GINT_TO_POINTER(row);
    GtkWidget* box = gtk_hbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 1);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, TRUE, 0);
    kit_label(box, " ");
    r.node_field = in_row(kit_field(box, 4), row, "node");
    kit_label(box, "   ");
    r.issue = in_row(kit_button(box, "Задать", G_CALLBACK(on_issue), data), row, "issue");
    // Volts, 0 to 3000; mk_page_set_setpoint writes it from the node's millivolts.
    r.setpoint = in_row(kit_spin(box, 0, 3000, 1, 0), row, "setpoint");
    gtk_entry_set_width_chars(GTK_ENTRY(r.setpoint), 4);
    r.setpoint_changed = kit_connect(r.setpoint, "value-changed", G_CALLBACK(on_setpoint), data);
    kit_label(box, "   ");
    r.voltage = in_row(kit_field(box, 6), row, "voltage");
    r.hv_icon = row_icon(box, row, "hv-icon", ICON_TOOL);
    kit_label(box, " ");
    r.current = in_row(kit_field(box, 6), row, "current");
    kit_label(box, " ");
    r.temperature = in_row(kit_field(box, 4), row, "temperature");
    kit_label(box, "   ");
    r.on = in_row(kit_button(box, "Вкл.", G_CALLBACK(on_row_on), data), row, "on");
    r.off = in_row(kit_button(box, "Откл.", G_CALLBACK(on_row_off), data), row, "off");
    kit_label(box, " ");
    r.state_icon = row_icon(box, row, "state-icon", ICON_TOOL);
    kit_label(box, "   ");
    r.nmt_field = in_row(kit_field(box, 16), row, "nmt");
    r.nmt_icon = row_icon(box, row, "nmt-icon", ICON_ROW);
    kit_label(box, "   ");
    r.error_field = in_row(kit_field(box, 48), row, "error");
    r.error_icon = row_icon(box, row, "error-icon", ICON_ROW);
}

// Only the current page is forgotten: an older page may be destroyed after its successor
// was built.
void on_page_destroyed(GtkWidget* frame, gpointer) {
    if (frame == w.frame) w = PageWidgets{};
}

// Null when no page exists or crate_row_valid rejects the row; every per-row writer below goes
// through it and then does nothing.
RowWidgets* row_widgets(int row) {
    if (w.frame == nullptr || !crate_row_valid(row)) return nullptr;
    return &w.rows[row];
}

}  // namespace

// Releasing first disconnects the old frame's destroy handler and clears w, so the old page can no
// longer reach the new widgets; the build order gives the vertical layout top to bottom.
GtkWidget* mk_build_page(void) {
    mk_page_release();
    GtkWidget* vbox = nullptr;
    w.frame = kit_page_frame(&vbox);
    g_signal_connect(w.frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    build_tool_row_1(vbox);
    build_tool_row_2(vbox);
    build_header(vbox);
    for (int row = 0; row < CRATE_ROWS; ++row) build_row(vbox, row);
    return w.frame;
}

// After the disconnect the frame's later destruction leaves w alone; the host still owns and
// destroys the widgets.
void mk_page_release(void) {
    if (w.frame) g_signal_handlers_disconnect_by_func(w.frame, reinterpret_cast<gpointer>(on_page_destroyed), nullptr);
    w = PageWidgets{};
}

void mk_page_show_range(void) {
    kit_spin_set_quiet(w.range_min, w.range_min_changed, mk_node_id_min);
    kit_spin_set_quiet(w.range_max, w.range_max_changed, mk_node_id_max);
}

// Stop, Reset, the range spins, node selector, setpoint spins and error reset are left as they
// are, so they stay usable while an operation waits.
void mk_page_controls_off(void) {
    for (GtkWidget* x :
         {w.search, w.read_all, w.setpoint_mode, w.all_on, w.all_off, w.nmt_combo, w.ramp_button, w.ramp_spin})
        kit_set_sensitive(x, false);
    for (RowWidgets& r : w.rows)
        for (GtkWidget* x : {r.issue, r.on, r.off}) kit_set_sensitive(x, false);
}

// Search comes back on in any case; everything else only after nodes were found, and per row only
// for present nodes, with "Задать" also needing manual setpoints. Rows without a node keep their
// buttons off.
void mk_page_controls_on(void) {
    kit_set_sensitive(w.search, true);
    if (!mk_nodes_found) return;
    for (GtkWidget* x : {w.read_all, w.setpoint_mode, w.all_on, w.all_off}) kit_set_sensitive(x, true);
    mk_page_nmt_panel(crate_row_of(mk_selected_node) >= 0);
    for (int row = 0; row < CRATE_ROWS; ++row) {
        if (!crate_nodes[row].present) continue;
        kit_set_sensitive(w.rows[row].on, true);
        kit_set_sensitive(w.rows[row].off, true);
        if (!mk_auto_setpoints) kit_set_sensitive(w.rows[row].issue, true);
    }
}

// The ramp button also needs a known ramp: held with mk_ramp_known false leaves the combo and spin
// usable and the button off.
void mk_page_nmt_panel(bool held) {
    for (GtkWidget* x : {w.nmt_combo, w.ramp_spin}) kit_set_sensitive(x, held);
    kit_set_sensitive(w.ramp_button, held && mk_ramp_known);
}

// Returns early without a page, as w.search is then null.
void mk_page_label_search(void) {
    if (w.frame == nullptr) return;
    const bool init = mk_init_mode != 0;
    gtk_button_set_label(GTK_BUTTON(w.search), init ? LABEL_INITIALISE : LABEL_FIND);
    set_icon(w.search_icon, init ? "gtk-dialog-warning" : "gtk-find");
}

void mk_page_label_setpoint_mode(void) {
    if (w.setpoint_mode)
        gtk_button_set_label(GTK_BUTTON(w.setpoint_mode), mk_auto_setpoints ? LABEL_AUTOMATIC : LABEL_MANUAL);
}

void mk_page_nmt_title(void) {
    if (w.nmt_combo) gtk_combo_box_set_active(GTK_COMBO_BOX(w.nmt_combo), 0);
}

void mk_page_set_ramp(uint32_t volts_per_second) { kit_spin_set_quiet(w.ramp_spin, w.ramp_changed, volts_per_second); }

// Returns 0 when no page exists.
int mk_page_ramp(void) { return w.ramp_spin ? spin_value(GTK_SPIN_BUTTON(w.ramp_spin)) : 0; }

void mk_page_show_ramp_known(void) {
    if (w.ramp_spin == nullptr) return;
    // A null text removes the tooltip once the ramp was read.
    gtk_widget_set_tooltip_text(w.ramp_spin,
                                mk_ramp_known ? nullptr : "Скорость не прочитана из источника: значение неизвестно");
}

void mk_page_net_status(const char* text, const char* stock) {
    kit_set_text(w.net_field, text);
    set_icon(w.net_icon, stock);
}

void mk_page_error_reset_sensitive(bool on) { kit_set_sensitive(w.error_reset, on); }

// The setpoint spin gets whole volts by integer division, so 2999 mV shows 2. The node field is
// emptied first and filled only for a non-zero id, id 5 giving "  5". The data widgets follow
// present; the on and off buttons are not touched here.
void mk_page_blank_row(int row) {
    RowWidgets* r = row_widgets(row);
    if (r == nullptr) return;
    const CrateNode& n = crate_nodes[row];
    mk_page_set_setpoint(row, n.setpoint_mv / 1000);
    kit_set_text(r->node_field, "");
    if (n.node_id != 0) {
        char text[16];
        g_snprintf(text, sizeof text, "  %-1i", n.node_id);
        kit_set_text(r->node_field, text);
    }
    kit_set_text(r->voltage, NO_READING);
    kit_set_text(r->current, NO_READING);
    kit_set_text(r->temperature, NO_TEMPERATURE);
    kit_set_text(r->nmt_field, HV_TEXT_UNDEFINED);
    set_icon(r->nmt_icon, "gtk-cdrom");
    kit_set_text(r->error_field, "");
    set_icon(r->error_icon, "gtk-cdrom");
    const bool present = n.present != 0;
    for (GtkWidget* x :
         {r->node_field, r->setpoint, r->voltage, r->current, r->temperature, r->nmt_field, r->error_field})
        kit_set_sensitive(x, present);
    kit_set_sensitive(r->issue, present && !mk_auto_setpoints);
}

// Blanks the row, then sets the state and high-voltage icons from crate_readings_view of the
// stored node, which mk_page_blank_row leaves alone.
void mk_page_reset_row(int row) {
    RowWidgets* r = row_widgets(row);
    if (r == nullptr) return;
    mk_page_blank_row(row);
    CrateReadingsView v;
    crate_readings_view(crate_nodes[row], &v);
    set_icon(r->state_icon, v.state_icon);
    set_icon(r->hv_icon, v.hv_present_icon);
}

// Clears only the node, error and NMT texts and the error icon; readings, setpoint and the other
// icons keep what they showed.
void mk_page_empty_row(int row) {
    RowWidgets* r = row_widgets(row);
    if (r == nullptr) return;
    kit_set_text(r->node_field, "");
    kit_set_text(r->error_field, "");
    kit_set_text(r->nmt_field, HV_TEXT_UNDEFINED);
    set_icon(r->error_icon, "gtk-cdrom");
}

// Takes every text and stock from the view; set_icon skips the icons that did not change.
void mk_page_show_readings(int row, const CrateReadingsView& v) {
    RowWidgets* r = row_widgets(row);
    if (r == nullptr) return;
    set_icon(r->state_icon, v.state_icon);
    kit_set_text(r->voltage, v.voltage);
    set_icon(r->hv_icon, v.hv_present_icon);
    kit_set_text(r->current, v.current);
    kit_set_text(r->temperature, v.temperature);
}

void mk_page_show_nmt(int row, const char* text, const char* stock) {
    RowWidgets* r = row_widgets(row);
    if (r == nullptr) return;
    kit_set_text(r->nmt_field, text);
    set_icon(r->nmt_icon, stock);
}

void mk_page_show_error(int row, const char* text, const char* stock) {
    RowWidgets* r = row_widgets(row);
    if (r == nullptr) return;
    kit_set_text(r->error_field, text);
    set_icon(r->error_icon, stock);
}

// The error icon and text can also be set apart from each other, by this and
// mk_page_show_error_text.
void mk_page_error_icon(int row, const char* stock) {
    RowWidgets* r = row_widgets(row);
    if (r != nullptr) set_icon(r->error_icon, stock);
}

void mk_page_show_error_text(int row, const char* text) {
    RowWidgets* r = row_widgets(row);
    if (r != nullptr) kit_set_text(r->error_field, text);
}

void mk_page_state_icon(int row, const char* stock) {
    RowWidgets* r = row_widgets(row);
    if (r != nullptr) set_icon(r->state_icon, stock);
}

// Written through kit_spin_set_quiet with the row's KitSignal.
void mk_page_set_setpoint(int row, int32_t volts) {
    RowWidgets* r = row_widgets(row);
    if (r != nullptr) kit_spin_set_quiet(r->setpoint, r->setpoint_changed, volts);
}
