// Ostrel's operations and life cycle.
#include "os_ops.h"
#include <cstring>
#include "co_core.h"
#include "co_nmt.h"
#include "co_txqueue.h"
#include "hv_device.h"
#include "host_api.h"
#include "kit_busy.h"
#include "kit_dialogs.h"
#include "os_calib.h"
#include "os_look.h"
#include "os_page.h"
#include "os_show.h"
#include "os_state.h"
#include "st_status.h"

namespace {

constexpr const char* ICON_ASKING = "gtk-dialog-question";
constexpr const char* ICON_DONE = "gtk-apply";
constexpr const char* ICON_FAILED = "gtk-cancel";
constexpr const char* ICON_NONE = "gtk-cdrom";
constexpr const char* ICON_READ = "gtk-redo";
constexpr const char* ICON_UNREAD = "gtk-dialog-warning";

constexpr int32_t SETTLE_TICKS = 21;        // after the identity, and after switching
constexpr int32_t ZERO_SETTLE_TICKS = 161;  // measurement settles at zero offset (1.6 s)

constexpr KitBusyPlan busy_plan = {os_controls_off, os_controls_on, {}};

// Question before a write: kind 0 parameters, kind 1 a store into EEPROM.
enum class Confirm { Write, Store };

bool confirm_write(Confirm kind) {
    static constexpr KitAnswer buttons[] = {{"Нет", GTK_RESPONSE_NO}, {"Да", GTK_RESPONSE_YES}};
    return kit_ask(kind == Confirm::Write ? "Записать параметр(ы)" : "Сохранить параметр(ы) в EEPROM", buttons);
}

// The failed step's text is taken now and kept for the tick: the next step may name another
// object, or succeed, before the tick runs.
bool step_done(int16_t rc) {
    if (rc == CO_OK) return true;
    os.sdo_error = hv_sdo_last_error();
    return false;
}

bool read(uint16_t index, uint8_t subindex, uint32_t* value, uint32_t size) {
    return step_done(hv_sdo_read(index, subindex, value, size));
}

bool read_i32(uint16_t index, uint8_t subindex, int32_t* value) {
    uint32_t v = 0;
    if (!read(index, subindex, &v, 4)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool read_float(uint16_t index, uint8_t subindex, float* value) {
    uint32_t bits = 0;
    if (!read(index, subindex, &bits, 4)) return false;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool write(uint16_t index, uint8_t subindex, uint32_t value, uint32_t size) {
    return step_done(hv_sdo_write(index, subindex, value, size));
}

// A parameter or calibration write: the access code opens the one write that follows.
bool write_with_access(uint16_t index, uint8_t subindex, uint32_t value, uint32_t size) {
    return write(HV_PSU_OBJ_ACCESS, 0, HV_PSU_KEY_ACCESS, 4) && write(index, subindex, value, size);
}

// Offsets travel as signed 32-bit integers, gains as the bits of an IEEE 754 single.
uint32_t offset_bits(int32_t offset) { return static_cast<uint32_t>(offset); }

uint32_t gain_bits(float gain) {
    uint32_t bits = 0;
    std::memcpy(&bits, &gain, sizeof bits);
    return bits;
}

// A node-ID or bit-rate write: "save" opens it, then the store of its own sub-index of 1010h.
bool write_stored(uint16_t index, uint8_t value, uint8_t store_subindex) {
    return write(HV_PSU_OBJ_ACCESS, 0, HV_PSU_KEY_SAVE, 4) && write(index, 0, value, 1) &&
           write(HV_OBJ_STORE, store_subindex, HV_PSU_KEY_SAVE, 4);
}

void send_rpdo1(uint8_t on) {
    if (!co_node_id_valid(co_node_id)) return;
    CanMsg m;
    msg_zero(&m);
    m.id = HV_PSU_RPDO_SWITCH + co_node_id;
    m.len = HV_PSU_RPDO_SWITCH_LEN;
    m.data[0] = on;
    co_send_msg(&m);
}

// A guarded operation: asks, then runs the write sequence and shows how it ended.
void guarded(OsIcon result, Confirm kind, bool (*sequence)()) {
    KitBusy busy(busy_plan);
    os_page_set_icon(result, ICON_ASKING);
    if (!confirm_write(kind)) {
        os_page_set_icon(result, ICON_NONE);
        return;
    }
    os_page_set_icon(result, sequence() ? ICON_DONE : ICON_FAILED);
}

// Reset node and wait for the boot-up, up to 300 waits of 11 ticks (no way to stop it
// early). The library's boot-up latch catches the boot-up frame even when the first
// heartbeat follows it within the same wait; the frames handler moves the latch to the new
// node-ID when the supply comes back under the one it was told to use.
void reset_and_wait() {
    os.bootup_wait = true;
    co_reset_and_wait(CO_NMT_RESET_NODE);
    os.bootup_wait = false;
}

// Identity line into status row 3, then the check.
void identify() {
    HvIdentity id{};
    if (!step_done(hv_read_identity(&id))) return;
    char line[400];
    g_snprintf(line, sizeof line, "%s %-1i    %s %08Xh    %s %08Xh    %s %08Xh", "CAN узел", co_node_id,
               "Тип устройства", id.device_type, "Код производителя", id.vendor_id, "Код изделия", id.product_code);
    uint32_t v = 0;
    char item[80];
    if (read(HV_OBJ_IDENTITY, 3, &v, 4)) {
        g_snprintf(item, sizeof item, "    %s %08Xh", "Версия", v);
        g_strlcat(line, item, sizeof line);
    }
    if (read(HV_OBJ_IDENTITY, 4, &v, 4)) {
        g_snprintf(item, sizeof item, "    %s %-1i", "Серийный номер", static_cast<int32_t>(v));
        g_strlcat(line, item, sizeof line);
    }
    st_set_row(OS_ROW_IDENTITY, line, nullptr);
    if (!hv_identity_ok(id)) {
        st_node_error = ST_NODE_WRONG_DEVICE;
        return;
    }
    os_page_identified();
    os.identified = 1;
}

// Heartbeat and PDOs of the supply, then start it.
void configure() {
    const bool heartbeat = write(HV_OBJ_HEARTBEAT, 0, HV_HEARTBEAT_MS, 2);
    co_hb_time_ms = HV_HB_SUPERVISION_MS;
    co_hb_countdown = co_ticks_for_ms(HV_HB_SUPERVISION_MS);
    if (heartbeat && write(HV_PSU_OBJ_INPUT_IRQ, 0, 1, 1)) co_nmt_command(CO_NMT_START);
}

void read_value(uint16_t index, uint32_t size, OsIcon icon, uint32_t* out) {
    uint32_t v = 0;
    const bool ok = read(index, 0, &v, size);
    if (ok) *out = v;
    os_page_set_icon(icon, ok ? ICON_READ : ICON_UNREAD);
}

bool change_node_id() {
    os.new_node_id = os_page_node_id();
    if (!write_stored(HV_PSU_OBJ_NODE_ID, os.new_node_id, HV_PSU_STORE_NODE_ID)) return false;
    os.expected_node_id = os.new_node_id;
    os_page_set_icon(OsIcon::NodeIdValue, ICON_READ);
    os.reinit_needed = 1;
    return true;
}

bool change_bitrate() {
    const int entry = os_page_bitrate_entry();
    if (entry >= 0 && entry < HV_PSU_BITRATE_COUNT) os.bitrate_code = HV_PSU_BITRATES[entry].code;
    if (!write_stored(HV_PSU_OBJ_BITRATE, os.bitrate_code, HV_PSU_STORE_BITRATE)) return false;
    os_page_set_icon(OsIcon::BitrateValue, ICON_READ);
    os.reinit_needed = 1;
    return true;
}

bool write_filter() {
    os.filter_param = os_page_filter();
    if (!write_with_access(HV_PSU_OBJ_FILTER, 0, os.filter_param, 1)) return false;
    os_page_set_icon(OsIcon::FilterValue, ICON_READ);
    os.params_unsaved = 1;
    return true;
}

bool write_pwm() {
    os.pwm_period = os_page_pwm();
    if (!write_with_access(HV_PSU_OBJ_PWM, 0, os.pwm_period, 4)) return false;
    os_page_set_icon(OsIcon::PwmValue, ICON_READ);
    os.params_unsaved = 1;
    return true;
}

// The zero offset is what the paths read at 0 V: refused for a supply not known to be off.
bool output_off() {
    if (os_hv_off()) return true;
    os.status = HV_ST_OUTPUT_NOT_OFF;
    return false;
}

// Offset of one path so that it reads 0 now. A voltage reading above the high-voltage level
// (the output came up meanwhile) is no zero reading.
bool zero_path(uint16_t cal_index, uint8_t reading_sub) {
    int32_t reading = 0;
    if (!read_i32(HV_PSU_OBJ_READINGS, reading_sub, &reading)) return false;
    if (reading_sub == HV_PSU_SUB_VOLTAGE && hv_output_present(reading)) {
        os.status = HV_ST_OUTPUT_NOT_OFF;
        return false;
    }
    return write_with_access(cal_index, HV_PSU_SUB_OFFSET, offset_bits(os_zero_offset(reading)), 4);
}

bool zero_offset() {
    // The buttons already need the supply off; the output may have risen while the question
    // was open.
    if (!output_off()) return false;
    const bool cleared = write_with_access(HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_SUB_OFFSET, offset_bits(0), 4) &&
                         write_with_access(HV_PSU_OBJ_CURRENT_CAL, HV_PSU_SUB_OFFSET, offset_bits(0), 4);
    if (!cleared) return false;
    // The supply now runs with offsets that are not in its EEPROM, whatever follows.
    os.params_unsaved = 1;
    co_tick_wait(ZERO_SETTLE_TICKS);
    return zero_path(HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_SUB_VOLTAGE) &&
           zero_path(HV_PSU_OBJ_CURRENT_CAL, HV_PSU_SUB_CURRENT);
}

// One path: its reading, the check of its size, its stored gain and offset, and the new
// pair, written only when both are usable.
bool calibrate_path(uint16_t cal_index, uint8_t reading_sub, int32_t reference, int32_t minimum, int16_t too_small,
                    int16_t unusable) {
    int32_t measured = 0;
    if (!read_i32(HV_PSU_OBJ_READINGS, reading_sub, &measured)) return false;
    if (os_reading_too_small(measured, minimum)) {
        os.status = too_small;
        return false;
    }
    float gain = 0;
    int32_t offset = 0;
    if (!read_float(cal_index, HV_PSU_SUB_GAIN, &gain) || !read_i32(cal_index, HV_PSU_SUB_OFFSET, &offset))
        return false;
    OsPathCal cal{};
    if (!os_calibrate_path(reference, measured, gain, offset, &cal)) {
        os.status = unusable;
        return false;
    }
    if (!write_with_access(cal_index, HV_PSU_SUB_GAIN, gain_bits(cal.gain), 4)) return false;
    // The supply now measures with a gain that is not in its EEPROM, whatever follows.
    os.params_unsaved = 1;
    return write_with_access(cal_index, HV_PSU_SUB_OFFSET, offset_bits(cal.offset), 4);
}

bool calibrate() {
    const int32_t i_ref = os_page_ref_current();
    const int32_t v_ref = os_page_ref_voltage();
    // A zero reference would make a gain of 0: refused before anything is read or written.
    if (i_ref <= 0) {
        os.status = HV_ST_ZERO_CURRENT_REF;
        return false;
    }
    if (v_ref <= 0) {
        os.status = HV_ST_ZERO_VOLTAGE_REF;
        return false;
    }
    return calibrate_path(HV_PSU_OBJ_CURRENT_CAL, HV_PSU_SUB_CURRENT, i_ref, OS_MIN_CAL_CURRENT_UA, HV_ST_LOW_CURRENT,
                          HV_ST_BAD_CURRENT_CAL) &&
           calibrate_path(HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_SUB_VOLTAGE, v_ref, OS_MIN_CAL_VOLTAGE_MV, HV_ST_LOW_VOLTAGE,
                          HV_ST_BAD_VOLTAGE_CAL);
}

bool save_eeprom() {
    if (!write(HV_OBJ_STORE, HV_PSU_STORE_PARAMS, HV_PSU_KEY_SAVE, 4)) return false;
    os.params_unsaved = 0;
    os.reinit_needed = 1;
    return true;
}

void switch_hv(uint8_t on) {
    if (co_node_state != CO_STATE_OPERATIONAL) st_node_error = ST_NODE_NMT_STATE;
    send_rpdo1(on);
    qvpg_autosave();
    co_tick_wait(SETTLE_TICKS);
}

}  // namespace

GtkWidget* os_start() {
    os_state_init();
    co_init(calib_tick_hooks);
    GtkWidget* page = os_build_page();
    os_state_reset();
    os_page_reset();
    co_node_state = CO_STATE_UNKNOWN;
    os_controls_off();
    os_controls_on();  // not connected: only the connect button (error reset is never off)
    return page;
}

void os_stop() {
    os.bootup_wait = false;
    co_stop();
}

void calib_connect() {
    KitBusy busy(busy_plan);
    os_state_reset();
    os_page_reset();
    co_node_id = os_page_connect_node();
    reset_and_wait();
    if (co_node_state == CO_STATE_BOOTUP)
        identify();
    else
        st_node_error = ST_NODE_NO_BOOTUP;
    if (!os.identified) return;
    co_tick_wait(SETTLE_TICKS);
    calib_read_params();
    configure();
}

void calib_read_all() {
    KitBusy busy(busy_plan);
    calib_read_params();
}

void calib_read_params() {
    for (OsIcon i : {OsIcon::NodeIdValue, OsIcon::BitrateValue, OsIcon::FilterValue, OsIcon::PwmValue})
        os_page_set_icon(i, ICON_NONE);
    uint32_t v = 0;
    const bool node_id = read(HV_PSU_OBJ_NODE_ID, 0, &v, 1);
    if (node_id) os.new_node_id = os.expected_node_id = static_cast<uint8_t>(v);
    os_page_set_icon(OsIcon::NodeIdValue, node_id ? ICON_READ : ICON_UNREAD);
    const bool bitrate = read(HV_PSU_OBJ_BITRATE, 0, &v, 1);
    if (bitrate) os.bitrate_code = static_cast<uint8_t>(v);
    os_page_set_icon(OsIcon::BitrateValue, bitrate ? ICON_READ : ICON_UNREAD);
    os_page_show_node_params();
    uint32_t filter = os.filter_param;
    read_value(HV_PSU_OBJ_FILTER, 1, OsIcon::FilterValue, &filter);
    os.filter_param = static_cast<uint8_t>(filter);
    os_page_show_filter();
    read_value(HV_PSU_OBJ_PWM, 4, OsIcon::PwmValue, &os.pwm_period);
    os_page_show_pwm();
    os.hv_state = read(HV_PSU_OBJ_HV_STATE, 0, &v, 1) ? static_cast<uint8_t>(v) : HV_STATE_UNKNOWN;
    os_follow_hv_state();
    // A reading that fails keeps the last one the supply gave, or none.
    if (read_i32(HV_PSU_OBJ_READINGS, HV_PSU_SUB_VOLTAGE, &os.voltage_mv)) os.voltage_known = true;
    if (read_i32(HV_PSU_OBJ_READINGS, HV_PSU_SUB_CURRENT, &os.current_ua)) os.current_known = true;
    os.refresh = OS_REFRESH_NEW;
    // The output may have crossed the high-voltage level since the state was read.
    os_follow_hv_state();
}

void calib_change_node_id() { guarded(OsIcon::NodeIdResult, Confirm::Store, change_node_id); }
void calib_change_bitrate() { guarded(OsIcon::BitrateResult, Confirm::Store, change_bitrate); }
void calib_write_filter() { guarded(OsIcon::FilterResult, Confirm::Write, write_filter); }
void calib_write_pwm() { guarded(OsIcon::PwmResult, Confirm::Write, write_pwm); }
void calib_zero_offset() { guarded(OsIcon::ZeroResult, Confirm::Write, zero_offset); }
void calib_calibrate() { guarded(OsIcon::CalibrateResult, Confirm::Write, calibrate); }
void calib_save_eeprom() { guarded(OsIcon::EepromResult, Confirm::Store, save_eeprom); }

void calib_set_voltage() {
    KitBusy busy(busy_plan);
    os_set_voltage_mv = os_page_set_voltage();
    write(HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE, static_cast<uint32_t>(os_set_voltage_mv), 4);
    qvpg_autosave();
}

void calib_hv_on() {
    KitBusy busy(busy_plan);
    // The output starts from 0 V: without that setpoint the high voltage stays off.
    if (!write(HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE, 0, 4)) return;
    switch_hv(HV_STATE_ON);
}

void calib_hv_off() {
    KitBusy busy(busy_plan);
    switch_hv(HV_STATE_OFF);
}

void calib_reset_errors() {
    os_page_error_reset_sensitive(false);
    st_clear_rows(st_row_bit(OS_ROW_STATUS) | st_row_bit(OS_ROW_ERROR));
    os_page_error_reset_sensitive(true);
}
