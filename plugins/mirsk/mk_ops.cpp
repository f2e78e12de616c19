// Mirsk's operations on the crate: search, probe and configuration of each supply, reads,
// setpoints, high voltage, ramp rate, NMT panel, and the plug-in's life cycle.
#include "mk_ops.h"
#include <gtk/gtk.h>
#include "co_core.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "co_txqueue.h"
#include "host_api.h"
#include "hv_device.h"
#include "kit_busy.h"
#include "kit_dialogs.h"
#include "kit_page.h"
#include "le_bytes.h"
#include "mk_page.h"
#include "mk_show.h"
#include "mk_state.h"

namespace {

// Tick counts (10 ms ticks).
constexpr int32_t RESET_POLL_TICKS = 11;
constexpr int32_t RESET_POLLS = 300;
constexpr int32_t RESET_SEND_FAILED_TICKS = 101;
constexpr int32_t NMT_START_GAP_TICKS = 2;
constexpr int32_t HV_ALL_GAP_TICKS = 2;
constexpr int32_t HV_ALL_SETTLE_TICKS = 51;

constexpr uint8_t MODE_FIND = 0;
constexpr uint8_t MODE_INITIALISE = 1;

const char TEXT_SEARCHING[] = "Поиск CAN узла...";
const char TEXT_INITIALISING[] = "Инициализация CAN узла...";
const char ICON_WARNING[] = "gtk-dialog-warning";

// A node selector change made while an operation ran; its ramp read follows at the end.
bool ramp_read_deferred = false;

void controls_on();

// The busy bracket of every operation that waits on the bus: controls off, load/release
// lock; controls on again when the outermost operation has ended.
constexpr KitBusyPlan busy_plan = {mk_page_controls_off, controls_on, {}};

void controls_on() {
    if (kit_busy_depth() != 0) return;
    mk_page_controls_on();
    if (ramp_read_deferred) {
        KitBusy busy(busy_plan);
        read_ramp();
    }
}

constexpr KitAnswer NO_YES[] = {{"Нет", GTK_RESPONSE_NO}, {"Да", GTK_RESPONSE_YES}};
constexpr KitAnswer YES_NO[] = {{"Да", GTK_RESPONSE_YES}, {"Нет", GTK_RESPONSE_NO}};

void show_sdo_error(int row) {
    char text[HV_SDO_TEXT_SIZE];
    hv_sdo_error_text(text, sizeof text);
    mk_page_show_error(row, text, ICON_WARNING);
}

// Shows the SDO error text of the step that failed; false for `return failed(row);`.
bool failed(int row) {
    show_sdo_error(row);
    return false;
}

void send_rpdo(uint32_t base, uint8_t node, int32_t value, uint8_t len) {
    CanMsg m;
    msg_zero(&m);
    m.id = base + node;
    m.len = len;
    le_put_uint(m.data, static_cast<uint32_t>(value), len);
    co_send_msg(&m);
}

// An RPDO goes to a node that is not operational all the same; the row warns about it.
void warn_unless_operational(CrateNode& n) {
    if (n.nmt_state != CO_STATE_OPERATIONAL) n.status = ST_NODE_NMT_STATE;
}

void switch_hv(int row, bool on) {
    CrateNode& n = crate_nodes[row];
    if (!n.present) return;
    warn_unless_operational(n);
    send_rpdo(HV_PSU_RPDO_SWITCH, n.node_id, on ? HV_STATE_ON : HV_STATE_OFF, HV_PSU_RPDO_SWITCH_LEN);
}

// Resets the record and its display.
void reset_row(int row) {
    crate_node_reset(crate_nodes[row]);
    mk_page_reset_row(row);
}

// Reads the setpoint of a present row into its record and spin; false (error shown) on failure.
bool read_setpoint_of(int row) {
    co_node_id = crate_nodes[row].node_id;
    uint32_t v = 0;
    if (hv_sdo_read(HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE, &v, 4) != CO_OK) return failed(row);
    crate_nodes[row].setpoint_mv = static_cast<int32_t>(v);
    mk_page_set_setpoint(row, crate_nodes[row].setpoint_mv / 1000);
    return true;
}

bool selected_node_held() { return crate_row_of(mk_selected_node) >= 0; }

// Whether the ramp spin shows a value of the selected supply (or the user's): its tooltip,
// and outside an operation its "Задать" at once.
void ramp_known(bool known) {
    mk_ramp_known = known;
    mk_page_show_ramp_known();
    if (kit_busy_depth() == 0) mk_page_nmt_panel(selected_node_held());
}

}  // namespace

void crate_send_pending_setpoint() {
    for (CrateNode& n : crate_nodes) {
        if (!n.send_setpoint) continue;
        n.send_setpoint = 0;
        if (n.present) {
            warn_unless_operational(n);
            send_rpdo(HV_PSU_RPDO_SETPOINT, n.node_id, n.setpoint_mv, HV_PSU_RPDO_SETPOINT_LEN);
        }
        return;
    }
}

void hb_supervise(uint16_t ms) {
    const int row = crate_row_of(co_node_id);
    if (row < 0) return;
    CrateNode& n = crate_nodes[row];
    n.hb_countdown = -1;
    n.hb_time_ms = ms;
    if (ms == 0)
        n.nmt_state = CO_STATE_UNKNOWN;
    else
        n.hb_countdown = co_ticks_for_ms(ms);
}

void crate_reset_and_wait(uint8_t command) {
    if (command != CO_NMT_RESET_NODE && command != CO_NMT_RESET_COMM) return;
    const uint8_t node = co_node_id;
    const int row = crate_row_of(node);
    if (row < 0) return;
    CrateNode& n = crate_nodes[row];
    n.hb_countdown = -1;
    n.hb_time_ms = 0;
    n.nmt_state = CO_STATE_UNKNOWN;
    // The boot-up is latched on intake: a node whose first heartbeat follows its boot-up
    // within one wait would otherwise look as if it never booted.
    co_bootup_arm(node);
    // Only this frame's failure skips the boot-up watch; an earlier failure stays shown.
    const int16_t earlier_error = co_net_error;
    co_net_error = 0;
    co_nmt_command(command);
    if (co_net_error != 0) {
        co_bootup_disarm();
        co_tick_wait(RESET_SEND_FAILED_TICKS);
        return;
    }
    co_net_error = earlier_error;
    for (int i = 0; i < RESET_POLLS; ++i) {
        co_tick_wait(RESET_POLL_TICKS);
        if (crate_nodes[row].node_id != node) break;
        if (crate_nodes[row].nmt_state == CO_STATE_BOOTUP || co_bootup_seen() || mk_stop_request) break;
    }
    if (co_bootup_seen() && crate_nodes[row].node_id == node) crate_nodes[row].nmt_state = CO_STATE_BOOTUP;
    co_bootup_disarm();
}

void probe_node(uint8_t command, uint8_t mode) {
    const uint8_t node = co_node_id;
    const int row = crate_row_of(node);
    if (row < 0) return;
    reset_row(row);
    if (mode == MODE_INITIALISE) {
        mk_page_show_error_text(row, TEXT_INITIALISING);
        crate_reset_and_wait(command);
        if (crate_nodes[row].nmt_state != CO_STATE_BOOTUP) return;
    } else {
        mk_page_show_error_text(row, TEXT_SEARCHING);
        co_nmt_command(CO_NMT_PREOPERATIONAL);
    }
    co_node_id = node;
    HvIdentity id{};
    if (hv_read_identity(&id) != CO_OK) {
        show_sdo_error(row);
        return;
    }
    if (!hv_identity_ok(id)) {
        crate_nodes[row].status = ST_NODE_WRONG_DEVICE;
        return;
    }
    crate_nodes[row].present = 1;
    mk_page_blank_row(row);
    // The blank NMT field reads "undefined": the next tick shows the node's state again,
    // which may already have been shown (and would then stay hidden until it changed).
    crate_nodes[row].nmt_shown = CO_STATE_UNKNOWN;
    const bool configured = configure_node(row);
    // The data are read even when the configuration failed; its error text stays.
    const bool read = read_row_data(row);
    if (configured && read) mk_page_error_icon(row, "gtk-yes");
}

bool configure_node(int row) {
    if (!crate_row_valid(row)) return false;
    co_node_id = crate_nodes[row].node_id;
    if (hv_sdo_write(HV_OBJ_HEARTBEAT, 0, HV_HEARTBEAT_MS, 2) != CO_OK) return failed(row);
    hb_supervise(HV_HB_SUPERVISION_MS);
    if (hv_sdo_write(HV_PSU_OBJ_INPUT_IRQ, 0, 1, 1) != CO_OK) return failed(row);
    return true;
}

bool read_row_data(int row) {
    if (!crate_row_valid(row) || !crate_nodes[row].present) return false;
    co_node_id = crate_nodes[row].node_id;
    const struct {
        uint8_t sub;
        int32_t CrateNode::*reading;
    } readings[] = {{HV_PSU_SUB_VOLTAGE, &CrateNode::voltage_mv},
                    {HV_PSU_SUB_CURRENT, &CrateNode::current_ua},
                    {HV_PSU_SUB_TEMPERATURE, &CrateNode::temperature}};
    for (const auto& r : readings) {
        uint32_t v = 0;
        if (hv_sdo_read(HV_PSU_OBJ_READINGS, r.sub, &v, 4) != CO_OK) return failed(row);
        crate_nodes[row].*r.reading = static_cast<int32_t>(v);
    }
    crate_nodes[row].refresh = CRATE_REFRESH_NEW;
    if (!read_setpoint_of(row)) return false;
    co_node_id = crate_nodes[row].node_id;
    uint32_t state = 0;
    if (hv_sdo_read(HV_PSU_OBJ_HV_STATE, 0, &state, 1) != CO_OK) return failed(row);
    crate_nodes[row].hv_state = static_cast<uint8_t>(state);
    // The state icon follows hv_state only when readings are shown; the tick may already
    // have shown the readings above, and the supplies send TPDO1 only on a change.
    crate_nodes[row].refresh = CRATE_REFRESH_NEW;
    return true;
}

void read_setpoint(int row) {
    if (crate_row_valid(row) && crate_nodes[row].present) read_setpoint_of(row);
}

void read_ramp() {
    ramp_read_deferred = false;  // this read is for the node selected now
    mk_page_nmt_panel(kit_busy_depth() == 0 && selected_node_held());
    // The spin shows 0 as its minimum, which is no rate of the supply: unknown until read.
    ramp_known(false);
    mk_page_set_ramp(0);
    const int row = crate_row_of(mk_selected_node);
    if (row < 0) return;
    co_node_id = mk_selected_node;
    uint32_t v = 0;
    if (hv_sdo_read(HV_PSU_OBJ_RAMP_RATE, 0, &v, 4) != CO_OK) return show_sdo_error(row);
    mk_page_set_ramp(v / 1000);
    ramp_known(true);
}

void write_ramp() {
    const int row = crate_row_of(mk_selected_node);
    if (row < 0) return;
    co_node_id = mk_selected_node;
    const uint32_t mv_per_s = static_cast<uint32_t>(mk_page_ramp()) * 1000u;
    if (hv_sdo_write(HV_PSU_OBJ_RAMP_RATE, 0, mv_per_s, 4) != CO_OK) show_sdo_error(row);
}

void crate_search() {
    co_net_error = 0;
    mk_stop_request = 0;
    mk_nodes_found = 0;
    mk_auto_setpoints = 0;
    mk_page_label_setpoint_mode();
    for (int row = 0; row < CRATE_ROWS; ++row) {
        crate_nodes[row].node_id = 0;
        reset_row(row);
    }
    // An int counter: a range end of 255 must not wrap an 8-bit one.
    int k = 0;
    for (int n = mk_node_id_min; n <= mk_node_id_max && n <= 127; ++n) {
        crate_nodes[k].node_id = static_cast<uint8_t>(n);
        co_node_id = static_cast<uint8_t>(n);
        probe_node(CO_NMT_RESET_NODE, mk_init_mode);
        if (crate_nodes[k].present) {
            mk_nodes_found = 1;
            if (++k == CRATE_ROWS) break;
        }
        if (mk_stop_request) break;
    }
    for (int row = 0; row < CRATE_ROWS; ++row) {
        CrateNode& n = crate_nodes[row];
        if (n.present) {
            co_node_id = n.node_id;
            co_nmt_command(CO_NMT_START);
            co_tick_wait(NMT_START_GAP_TICKS);
        } else {
            // A fresh record: what a rejected candidate left pending (its status, a state
            // change) would otherwise reach the emptied row with the next tick.
            n.node_id = 0;
            crate_node_reset(n);
            mk_page_empty_row(row);
        }
    }
    read_ramp();
    if (mk_init_mode == MODE_INITIALISE) {
        mk_init_mode = MODE_FIND;
        mk_page_label_search();
    }
}

void hv_all(bool on) {
    KitBusy busy(busy_plan);
    const bool yes = on ? kit_ask("Включить высокое напряжение всех источников", NO_YES)
                        : kit_ask("Отключить высокое напряжение всех источников", YES_NO);
    if (!yes) return;
    for (int row = 0; row < CRATE_ROWS; ++row) {
        switch_hv(row, on);
        co_tick_wait(HV_ALL_GAP_TICKS);
    }
    if (!on) return;
    co_tick_wait(HV_ALL_SETTLE_TICKS);
    for (int row = 0; row < CRATE_ROWS; ++row) read_setpoint(row);
    qvpg_autosave();
}

void hv_row_on(int row) {
    if (!crate_row_valid(row)) return;
    KitBusy busy(busy_plan);
    crate_nodes[row].refresh = CRATE_REFRESH_HELD;
    mk_page_state_icon(row, "gtk-dialog-question");
    const bool yes = kit_ask("Включить высокое", NO_YES);
    crate_nodes[row].refresh = CRATE_REFRESH_NEW;
    if (yes) switch_hv(row, true);
}

void hv_row_off(int row) {
    if (!crate_row_valid(row)) return;
    KitBusy busy(busy_plan);
    switch_hv(row, false);
}

void nmt_panel(int choice) {
    if (choice == 0) return;  // the title
    mk_page_nmt_title();
    const uint8_t command = kit_nmt_command(choice);
    if (command == 0 || !selected_node_held()) return;
    KitBusy busy(busy_plan);
    co_node_id = mk_selected_node;
    if (command == CO_NMT_RESET_NODE || command == CO_NMT_RESET_COMM) {
        // A stop pressed earlier, outside any search, must not cut this boot-up wait short.
        mk_stop_request = 0;
        probe_node(command, MODE_INITIALISE);
        // A reset node restarts with the ramp rate it stored, which the spin need not show.
        if (command == CO_NMT_RESET_NODE) ramp_known(false);
    } else {
        co_nmt_command(command);
    }
    qvpg_autosave();
}

void reset_errors() {
    mk_page_error_reset_sensitive(false);
    co_net_error = 0;
    for (int row = 0; row < CRATE_ROWS; ++row)
        mk_page_show_error(row, "", crate_nodes[row].present ? "gtk-yes" : "gtk-cdrom");
    mk_page_error_reset_sensitive(true);
}

void mk_search_clicked() {
    {
        KitBusy busy(busy_plan);
        crate_search();
    }
    qvpg_autosave();
}

void mk_read_all_clicked() {
    KitBusy busy(busy_plan);
    for (int row = 0; row < CRATE_ROWS; ++row) read_row_data(row);
    read_ramp();
}

void mk_setpoint_mode_clicked() {
    KitBusy busy(busy_plan);
    mk_auto_setpoints = mk_auto_setpoints ? 0 : 1;
    mk_page_label_setpoint_mode();
    qvpg_autosave();
}

void mk_init_mode_clicked() {
    mk_init_mode = mk_init_mode ? MODE_FIND : MODE_INITIALISE;
    mk_page_label_search();
}

void mk_stop_clicked() { mk_stop_request = 1; }

void mk_write_ramp_clicked() {
    KitBusy busy(busy_plan);
    write_ramp();
}

void mk_ramp_changed() { ramp_known(true); }

void mk_node_selected(int node) {
    mk_selected_node = static_cast<uint8_t>(node);
    // A ramp read now would move co_node_id (and the SDO COB-IDs) under the running
    // operation: it follows when that operation ends.
    if (kit_busy_depth() > 0) {
        ramp_read_deferred = true;
        ramp_known(false);  // the spin still shows the node selected before
        mk_page_nmt_panel(false);
        return;
    }
    KitBusy busy(busy_plan);
    read_ramp();
}

void mk_range_min_changed(int node) { mk_node_id_min = static_cast<uint8_t>(node); }
void mk_range_max_changed(int node) { mk_node_id_max = static_cast<uint8_t>(node); }

void mk_setpoint_changed(int row, int volts) {
    if (!crate_row_valid(row)) return;
    crate_nodes[row].setpoint_mv = volts * 1000;
    if (mk_auto_setpoints) crate_nodes[row].send_setpoint = 1;
}

void mk_issue_clicked(int row) {
    if (crate_row_valid(row)) crate_nodes[row].send_setpoint = 1;
}

GtkWidget* mk_start() {
    mk_state_reset();
    ramp_read_deferred = false;
    co_init(crate_tick_hooks);
    GtkWidget* page = mk_build_page();
    co_net_error = 0;
    for (int row = 0; row < CRATE_ROWS; ++row) mk_page_reset_row(row);
    // Controls off, then on with no node found: only the search button comes back.
    mk_page_controls_off();
    mk_page_controls_on();
    mk_page_label_search();
    mk_page_label_setpoint_mode();
    mk_page_show_ramp_known();
    return page;
}

void mk_stop() {
    co_stop();
    mk_page_release();
}
