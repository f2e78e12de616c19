// The HV DAC's frames decoded into Vorrin's value store, its identity check, and the texts
// of the device message and identity lines.
#include "vr_proto.h"
#include <glib.h>
#include "co_core.h"
#include "co_intake.h"
#include "kit_code_text.h"
#include "le_bytes.h"

int32_t vr_analog_input[HV_DAC_INPUTS];
int32_t vr_adc_value[HV_DAC_CHANNELS];
bool vr_analog_known[HV_DAC_INPUTS];
bool vr_adc_known[HV_DAC_CHANNELS];
uint32_t vr_adc_pdo_base[HV_DAC_ADC_BLOCKS] = {VR_ADC_BASE_UNSET, VR_ADC_BASE_UNSET, VR_ADC_BASE_UNSET,
                                               VR_ADC_BASE_UNSET};
uint8_t vr_values_changed = VR_VALUES_NONE;
int16_t vr_device_event = 0;
uint16_t vr_emcy_code = 0;
uint8_t vr_emcy_register = 0;

namespace {

// ADC block r lives inside the TPDO range 0x181 + 0x100 r .. 0x1FF + 0x100 r.
constexpr uint32_t ADC_RANGE_FIRST = HV_DAC_ADC_COB_FIRST + 1;
constexpr uint32_t ADC_RANGE_LAST = HV_DAC_ADC_COB_FIRST + 0x7F;

// Emergency: code and error register. The frame's length is not required to be 8 (devices
// send short ones); bytes it does not carry count as 0 rather than as stale buffer bytes.
// A frame without the two bytes of its code is malformed: reported like a short PDO, and the
// stored code is kept (an absent code must not read as 0000h, "no error").
void decode_emcy(const CanMsg& m) {
    if (m.len < 2) {
        vr_device_event = VR_EVENT_EMCY_LENGTH;
        return;
    }
    uint8_t b[3] = {};
    for (int i = 0; i < 3 && i < m.len; ++i) b[i] = m.data[i];
    vr_emcy_code = le_u16(b);
    vr_emcy_register = b[2];
    vr_device_event = HV_EVENT_EMCY;
}

// Two 32-bit values into store[first], store[first + 1]; a short frame is reported and
// changes nothing.
void decode_pair(const CanMsg& m, int32_t* store, bool* known, int first) {
    if (m.len < HV_DAC_PDO_LEN) {
        vr_device_event = HV_EVENT_PDO_LENGTH;
        return;
    }
    store[first] = le_i32(&m.data[0]);
    store[first + 1] = le_i32(&m.data[4]);
    known[first] = known[first + 1] = true;
    vr_values_changed = VR_VALUES_REDRAW;
}

// ADC PDO: frame k of range r carries channels 32r + 2k + 1 and 32r + 2k + 2. Until a device
// on node 1..7 is identified the bases are unset, and 0x181..0x18F are then other nodes'
// TPDO1, not channels of this device. A short frame is reported like a short CiA 401 PDO:
// the bytes it does not carry are no measurement.
bool decode_adc(const CanMsg& m) {
    if (!vr_adc_bases_set()) return false;
    for (int r = 0; r < HV_DAC_ADC_BLOCKS; ++r) {
        const uint32_t base = vr_adc_pdo_base[r];
        if (m.id < base || m.id >= base + HV_DAC_ADC_FRAMES_PER_BLOCK) continue;
        if (m.id < ADC_RANGE_FIRST + r * HV_DAC_ADC_BLOCK_STEP || m.id > ADC_RANGE_LAST + r * HV_DAC_ADC_BLOCK_STEP)
            continue;
        const int k = static_cast<int>(m.id - base);
        decode_pair(m, vr_adc_value, vr_adc_known, 32 * r + 2 * k);
        return true;
    }
    return false;
}

constexpr KitCodeText<uint16_t> emcy_texts[] = {
    {HV_DAC_EMCY_INPUTS_OFF, "Analog input global interrupt disabled"},
    {0x8180, "CAN software overrun"},
    {0x8181, "CAN hardware overrun"},
    {0x8182, "CAN error warning limit"},
    {0x8183, "CAN write timeout"},
    {HV_DAC_EMCY_WATCHDOG, "Watchdog reboot will follow"},
    {HV_DAC_EMCY_ERROR_STATE, "Device is in the error state"},
};

}  // namespace

void vr_proto_reset() {
    for (int32_t& v : vr_analog_input) v = 0;
    for (int32_t& v : vr_adc_value) v = 0;
    for (bool& k : vr_analog_known) k = false;
    for (bool& k : vr_adc_known) k = false;
    for (uint32_t& b : vr_adc_pdo_base) b = VR_ADC_BASE_UNSET;
    vr_values_changed = VR_VALUES_NONE;
    vr_device_event = 0;
    vr_emcy_code = 0;
    vr_emcy_register = 0;
}

void vr_set_adc_bases(uint8_t node) {
    for (int r = 0; r < HV_DAC_ADC_BLOCKS; ++r) {
        const uint32_t base = hv_dac_adc_cob_id(node, r);
        vr_adc_pdo_base[r] = base != 0 ? base : VR_ADC_BASE_UNSET;
    }
}

bool vr_adc_bases_set() { return vr_adc_pdo_base[0] != VR_ADC_BASE_UNSET; }

bool vr_decode_frame(const CanMsg& m, uint8_t node) {
    // Without a selected node, 0x080 is SYNC and 0x280.. are nobody's PDOs.
    if (node < 1 || node > 127) return false;
    if (m.id == HV_COB_EMCY + node) {
        decode_emcy(m);
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        if (m.id == HV_DAC_TPDO_INPUTS[i] + node) {
            decode_pair(m, vr_analog_input, vr_analog_known, 2 * i);
            return true;
        }
    }
    return decode_adc(m);
}

void vr_frame(const CanMsg& m) {
    if (!vr_decode_frame(m, co_node_id)) co_on_frame(&m);
}

bool vr_identity_accepted(uint32_t device_type, uint32_t vendor, uint32_t product) {
    return hv_dac_identity_ok(device_type, vendor, product);
}

void vr_identity_line(char* out, size_t size, uint8_t node, uint32_t device_type, uint32_t vendor, uint32_t product,
                      const uint32_t* revision, const uint32_t* serial) {
    g_snprintf(out, size, "Node %-1i    Device Type 0x%08X    Vendor ID 0x%08X    Product Code 0x%08X", node,
               device_type, vendor, product);
    char part[40];
    if (revision != nullptr) {
        g_snprintf(part, sizeof part, "    Revision 0x%08X", *revision);
        g_strlcat(out, part, size);
    }
    if (serial != nullptr) {
        g_snprintf(part, sizeof part, "    Serial 0x%08X", *serial);
        g_strlcat(out, part, size);
    }
}

const char* vr_emcy_text(uint16_t code) {
    return kit_code_text(emcy_texts, code, (code >> 8) == 0 ? "Error RESET / NO error" : "???");
}

const char* vr_device_message(int16_t event, uint16_t emcy_code, uint8_t emcy_register, char* out, size_t size) {
    if (event == HV_EVENT_PDO_LENGTH) {
        g_strlcpy(out, "Invalid received PDO length", size);
        return "Orange";
    }
    if (event == VR_EVENT_EMCY_LENGTH) {
        g_strlcpy(out, "Invalid received emergency length", size);
        return "Orange";
    }
    if (event != HV_EVENT_EMCY) {
        g_snprintf(out, size, "INput error %-1i", event);
        return "Orange";
    }
    char part[48];
    g_snprintf(out, size, "Emergency code 0x%04X received;    ", emcy_code);
    g_strlcat(out, vr_emcy_text(emcy_code), size);
    g_strlcat(out, ";    ", size);
    g_snprintf(part, sizeof part, "Error register 0x%02X", emcy_register);
    g_strlcat(out, part, size);
    if (emcy_code == HV_DAC_EMCY_NO_ERROR) return "LightGreen";
    return (emcy_code >> 8) == 0 ? "Yellow" : "Orange";
}
