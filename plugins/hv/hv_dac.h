// The 128-channel high-voltage DAC that Vorrin drives and sim_hv_dac simulates: its objects,
// its PDO layout (analogue inputs, and the ADC readback of every channel), its emergency
// codes and its identity. Constants only, no GTK.
//
//   uint32_t base = hv_dac_adc_cob_id(node, block);     // 0: no ADC PDOs for this node
//   // frame base + k carries channels 32 block + 2k + 1 and 32 block + 2k + 2
//   if (hv_dac_identity_ok(type, vendor, product)) ...
#pragma once
#include <cstdint>
#include "hv_common.h"

// Objects.
constexpr uint16_t HV_DAC_OBJ_CONV_RATE = 0x214F;   // UNSIGNED16, ADC conversions per second
constexpr uint16_t HV_DAC_OBJ_ADC = 0x2402;         // sub ch: INTEGER32 ADC reading of channel ch
constexpr uint16_t HV_DAC_OBJ_SETPOINT = 0x2411;    // sub ch: UNSIGNED16 DAC setpoint of channel ch
constexpr uint16_t HV_DAC_OBJ_ADC_PDO_ON = 0x2423;  // UNSIGNED8, 1: ADC readings go out by PDO
constexpr uint16_t HV_DAC_OBJ_INPUTS = 0x6402;      // subs 1..HV_DAC_INPUTS: INTEGER32 inputs
constexpr uint16_t HV_DAC_OBJ_INPUT_IRQ = 0x6423;   // 1: the inputs go out by TPDO2..4

constexpr int HV_DAC_CHANNELS = 128;
constexpr uint16_t HV_DAC_SETPOINT_MAX = 16383;
constexpr uint16_t HV_DAC_RATE_MAX = 1000;  // conversions per second
constexpr uint16_t HV_DAC_RATE_DEFAULT = 100;
// Analogue inputs: Vref and Vpp (mV), then mezzanine temperatures 1..4 (0.1 °C).
constexpr int HV_DAC_INPUTS = 6;

// Analogue input PDOs: TPDO k (base + node-ID) carries inputs 2k and 2k + 1, INTEGER32 each.
constexpr uint32_t HV_DAC_TPDO_INPUTS[3] = {0x280, 0x380, 0x480};
// Length of every PDO the DAC sends: two INTEGER32 values.
constexpr uint8_t HV_DAC_PDO_LEN = 8;

// ADC PDOs: four blocks of 32 channels, 16 frames a block, two channels a frame. They exist
// for node-IDs 1..HV_DAC_ADC_LAST_NODE only: block b of node n starts at 0x180 + 16 n + 0x100 b,
// inside the TPDO range 0x181 + 0x100 b .. 0x1FF + 0x100 b.
constexpr int HV_DAC_ADC_BLOCKS = 4;
constexpr int HV_DAC_ADC_FRAMES_PER_BLOCK = 16;
constexpr uint8_t HV_DAC_ADC_LAST_NODE = 7;
constexpr uint32_t HV_DAC_ADC_COB_FIRST = 0x180;
constexpr uint32_t HV_DAC_ADC_BLOCK_STEP = 0x100;

// First COB-ID of an ADC block of the DAC on `node`; 0 for node-IDs without ADC PDOs and
// blocks outside 0..3.
constexpr uint32_t hv_dac_adc_cob_id(uint8_t node, int block) {
    if (node < 1 || node > HV_DAC_ADC_LAST_NODE || block < 0 || block >= HV_DAC_ADC_BLOCKS) return 0;
    return HV_DAC_ADC_COB_FIRST + 16u * node + HV_DAC_ADC_BLOCK_STEP * static_cast<uint32_t>(block);
}

// Emergency codes the DAC sends.
constexpr uint16_t HV_DAC_EMCY_NO_ERROR = 0x0000;     // the error state has ended
constexpr uint16_t HV_DAC_EMCY_INPUTS_OFF = 0x0080;   // 6423h written 0
constexpr uint16_t HV_DAC_EMCY_WATCHDOG = 0x6280;     // a reboot follows
constexpr uint16_t HV_DAC_EMCY_ERROR_STATE = 0xFF80;  // too hot: every output at 0

// Identity: product family 0091h in the upper half of the product code.
constexpr uint16_t HV_DAC_PRODUCT_FAMILY = 0x0091;
constexpr uint32_t HV_DAC_PRODUCT_CODE = 0x00910080;
constexpr uint32_t HV_DAC_SERIAL_BASE = 0x00DAC000;  // serial number: this + the node-ID

// True when the node is an HV DAC (see hv_identity_matches).
constexpr bool hv_dac_identity_ok(uint32_t device_type, uint32_t vendor, uint32_t product) {
    return hv_identity_matches(device_type, vendor, product, HV_DAC_PRODUCT_FAMILY);
}
