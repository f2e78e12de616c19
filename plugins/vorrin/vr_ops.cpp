// Vorrin's workflows: what each control does on the bus, and the plug-in's life cycle.
#include "vr_ops.h"
#include "canopen.h"
#include "host_api.h"
#include "kit_page.h"
#include "le_bytes.h"
#include "vr_page.h"
#include "vr_proto.h"
#include "vr_show.h"
#include "vr_state.h"

namespace {

constexpr int32_t PREOP_SETTLE_US = 200000;
constexpr int32_t BOOT_SETTLE_US = 500000;
constexpr size_t IDENTITY_LINE_SIZE = 300;

int16_t read_u32(uint16_t index, uint8_t sub, uint32_t& out) {
    uint8_t b[4] = {};
    const int16_t r = co_sdo_read(index, sub, b, sizeof b);
    out = le_u32(b);
    return r;
}

int16_t read_u16(uint16_t index, uint8_t sub, uint16_t& out) {
    uint8_t b[2] = {};
    const int16_t r = co_sdo_read(index, sub, b, sizeof b);
    out = le_u16(b);
    return r;
}

int16_t write_u16(uint16_t index, uint8_t sub, uint16_t value) {
    uint8_t b[2];
    le_put_u16(b, value);
    return co_sdo_write(index, sub, b, sizeof b);
}

int16_t write_u8(uint16_t index, uint8_t sub, uint8_t value) { return co_sdo_write(index, sub, &value, 1); }

// What a successful identification leads to, after Find and after the NMT resets.
void take_identified_device() {
    vr_set_adc_bases(co_node_id);
    vr_configure();
    vr_read_all();
    vr_values_changed = VR_VALUES_REDRAW;
    qvpg_autosave();
}

// A new value of an enable flag sticks only when the device took it, so the button's label
// never claims a state the device is not in; a flag whose read failed (`unread`) is the
// device's once it took a value.
void toggle_enable(uint16_t index, uint8_t& flag, bool* unread = nullptr) {
    KitBusy busy(vr_operation_busy);
    const uint8_t wanted = flag == 0 ? 1 : 0;
    if (write_u8(index, 0, wanted) == CO_OK) {
        flag = wanted;
        if (unread != nullptr) *unread = false;
    }
    vr_page_set_tpdo_labels(vr_cia401_tpdo_on, vr_adc_tpdo_on);
}

}  // namespace

GtkWidget* vr_start() {
    vr_state_reset();
    vr_proto_reset();
    vr_show_reset();
    co_init(vr_status_hook);
    GtkWidget* page = vr_build_page();
    vr_reset_display();
    co_node_state = CO_STATE_UNKNOWN;
    vr_page_controls_off();
    vr_page_controls_on();
    vr_page_set_find_mode(vr_reset_on_find);
    return page;
}

void vr_stop() {
    co_stop();
    co_wait_ticks = 0;
}

void vr_reset_display() {
    vr_status_held = true;
    vr_device_found = false;
    co_net_error = 0;
    vr_proto_reset();
    vr_page_show_no_data();
    st_node_error = 0;
    co_sdo_result = 0;
    co_err_result = 0;
    co_node_state = CO_STATE_LOST;
    st_shown_state = CO_STATE_UNKNOWN;
    st_clear_rows(0xF);
    vr_status_held = false;
}

void vr_find() {
    KitBusy busy(vr_operation_busy);
    vr_reset_display();
    vr_selected_node = vr_page_node();
    co_node_id = vr_selected_node;
    co_nmt_command(CO_NMT_PREOPERATIONAL);
    co_wait_usec(PREOP_SETTLE_US);
    if (vr_reset_on_find) {
        vr_reset_on_find = false;
        vr_page_set_find_mode(false);
        co_reset_and_wait(CO_NMT_RESET_NODE);
        if (co_node_state != CO_STATE_BOOTUP) {
            st_node_error = ST_NODE_NO_BOOTUP;
            return;
        }
        co_wait_usec(BOOT_SETTLE_US);
    }
    if (vr_identify() != 0) return;
    take_identified_device();
    co_nmt_command(CO_NMT_START);
}

int16_t vr_identify() {
    uint32_t id[4] = {};
    co_read_identity(id);
    if (co_sdo_result != CO_OK) return -1;
    uint32_t revision = 0, serial = 0;
    const bool have_revision = read_u32(HV_OBJ_IDENTITY, 3, revision) == CO_OK;
    const bool have_serial = read_u32(HV_OBJ_IDENTITY, 4, serial) == CO_OK;
    char line[IDENTITY_LINE_SIZE];
    vr_identity_line(line, sizeof line, co_node_id, id[0], id[1], id[2], have_revision ? &revision : nullptr,
                     have_serial ? &serial : nullptr);
    st_set_row(VR_ROW_IDENTITY, line, nullptr);
    if (!vr_identity_accepted(id[0], id[1], id[2])) {
        st_node_error = ST_NODE_WRONG_DEVICE;
        return ST_NODE_WRONG_DEVICE;
    }
    vr_page_inputs_sensitive();
    vr_device_found = true;
    return 0;
}

void vr_configure() {
    write_u16(HV_OBJ_HEARTBEAT, 0, HV_HEARTBEAT_MS);
    co_hb_time_ms = HV_HB_SUPERVISION_MS;
    co_hb_countdown = co_ticks_for_ms(HV_HB_SUPERVISION_MS);
    vr_cia401_tpdo_on = 1;
    write_u8(HV_DAC_OBJ_INPUT_IRQ, 0, vr_cia401_tpdo_on);
    // The CiA 401 button shows its new state while the ADC flag is still being read.
    vr_page_set_tpdo_labels(vr_cia401_tpdo_on, vr_adc_tpdo_on);
    uint8_t adc_on = 0;
    // A failed read leaves the flag 0, so that the button enables; its label is then no
    // state of the device, which its tooltip says.
    vr_adc_tpdo_unread = co_sdo_read(HV_DAC_OBJ_ADC_PDO_ON, 0, &adc_on, 1) != CO_OK;
    vr_adc_tpdo_on = adc_on;
    vr_page_set_tpdo_labels(vr_cia401_tpdo_on, vr_adc_tpdo_on);
}

void vr_read_all() {
    uint16_t rate = 0;
    if (read_u16(HV_DAC_OBJ_CONV_RATE, 0, rate) != CO_OK) {
        vr_page_set_image(VR_IMAGE_CONV_RATE, VrLook::failed);
        return;
    }
    vr_page_set_conv_rate(rate);
    vr_page_set_image(VR_IMAGE_CONV_RATE, VrLook::read_back);
    for (int row = 0; row < VR_ROWS; ++row) {
        const uint8_t ch = vr_channel_number[row];
        if (!vr_channel_used(ch)) continue;
        // A failed read keeps the channel's last value, or none, instead of showing 0 as
        // measured.
        uint32_t adc = 0;
        if (read_u32(HV_DAC_OBJ_ADC, ch, adc) == CO_OK) {
            vr_adc_value[ch - 1] = static_cast<int32_t>(adc);
            vr_adc_known[ch - 1] = true;
        }
        uint16_t setpoint = 0;
        if (read_u16(HV_DAC_OBJ_SETPOINT, ch, setpoint) != CO_OK) {
            vr_page_set_image(row, VrLook::failed);
            return;
        }
        vr_page_set_setpoint(row, setpoint);
        vr_page_set_image(row, VrLook::read_back);
    }
    for (uint8_t sub = 1; sub <= HV_DAC_INPUTS; ++sub) {
        uint32_t v = 0;
        if (read_u32(HV_DAC_OBJ_INPUTS, sub, v) == CO_OK) {
            vr_analog_input[sub - 1] = static_cast<int32_t>(v);
            vr_analog_known[sub - 1] = true;
        }
    }
}

void vr_read_all_clicked() {
    KitBusy busy(vr_operation_busy);
    vr_read_all();
    vr_values_changed = VR_VALUES_REDRAW;
    qvpg_autosave();
}

void vr_toggle_cia401_tpdo() { toggle_enable(HV_DAC_OBJ_INPUT_IRQ, vr_cia401_tpdo_on); }

void vr_toggle_adc_tpdo() { toggle_enable(HV_DAC_OBJ_ADC_PDO_ON, vr_adc_tpdo_on, &vr_adc_tpdo_unread); }

void vr_write_conv_rate() {
    KitBusy busy(vr_write_busy);
    const int16_t r = write_u16(HV_DAC_OBJ_CONV_RATE, 0, static_cast<uint16_t>(vr_page_conv_rate()));
    vr_page_set_image(VR_IMAGE_CONV_RATE, r == CO_OK ? VrLook::written : VrLook::failed);
}

void vr_write_setpoint(int row) {
    if (row < 0 || row >= VR_ROWS) return;
    const uint8_t ch = vr_channel_number[row];
    // An unused row (its spin shows 1, its minimum) has no channel: writing would address
    // sub-index 0 of 0x2411, the number of channels, not a setpoint.
    if (!vr_channel_used(ch)) {
        vr_page_set_image(row, VrLook::failed);
        return;
    }
    KitBusy busy(vr_write_busy);
    const int16_t r = write_u16(HV_DAC_OBJ_SETPOINT, ch, static_cast<uint16_t>(vr_page_setpoint(row)));
    vr_page_set_image(row, r == CO_OK ? VrLook::written : VrLook::failed);
}

void vr_nmt(int item) {
    const uint8_t command = kit_nmt_command(item);
    if (command == 0) return;
    KitBusy busy(vr_operation_busy);
    if (command != CO_NMT_RESET_NODE && command != CO_NMT_RESET_COMM) return co_nmt_command(command);
    vr_reset_display();
    co_reset_and_wait(command);
    if (command == CO_NMT_RESET_NODE) co_wait_usec(BOOT_SETTLE_US);
    // Identification follows even without a seen boot-up: a device that answers is used.
    if (vr_identify() == 0) take_identified_device();
}

void vr_clear_errors() {
    vr_page_clear_errors_sensitive(false);
    st_clear_rows(st_row_bit(VR_ROW_DEVICE) | st_row_bit(VR_ROW_ERROR));
    vr_page_clear_errors_sensitive(true);
}

void vr_toggle_find_mode() {
    vr_reset_on_find = !vr_reset_on_find;
    vr_page_set_find_mode(vr_reset_on_find);
}

void vr_nmt_chosen(int item) {
    if (item <= 0 || !vr_page_live()) return;
    vr_nmt(item);
    // Back to "NMT"; the choice this makes is item 0 and does nothing.
    vr_page_nmt_idle();
}

void vr_channel_changed(int row, int channel) {
    if (row < 0 || row >= VR_ROWS) return;
    vr_channel_number[row] = static_cast<uint8_t>(channel);
    vr_page_set_image(row, VrLook::not_confirmed);
}
