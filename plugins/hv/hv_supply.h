// The high-voltage power supply that Mirsk (a crate of them) and Ostrel (one at a time)
// drive and sim_hv_supply simulates: its objects, PDO layout, high-voltage states, service
// keys, EEPROM groups, bit-rate codes, emergency codes, identity and the level above which
// its output counts as high voltage. Constants only, no GTK.
//
//   if (hv_psu_identity_ok(type, vendor, product)) ...            // 1000h, 1018h.1, 1018h.2
//   hv_sdo_write(HV_PSU_OBJ_ACCESS, 0, HV_PSU_KEY_ACCESS, 4);      // opens the next write
//   if (m.id == HV_PSU_TPDO_STATE + node && m.len >= HV_PSU_TPDO_STATE_LEN) state = m.data[0];
#pragma once
#include <cstdint>
#include "hv_common.h"

// Objects (all on the supply's own node).
constexpr uint16_t HV_PSU_OBJ_HV_STATE = 0x2001;     // UNSIGNED8, HV_STATE_*
constexpr uint16_t HV_PSU_OBJ_RAMP_RATE = 0x2022;    // UNSIGNED32, mV/s
constexpr uint16_t HV_PSU_OBJ_ACCESS = 0x2100;       // write only: a key opens the next write
constexpr uint16_t HV_PSU_OBJ_NODE_ID = 0x2110;      // node-ID at the next start
constexpr uint16_t HV_PSU_OBJ_BITRATE = 0x2111;      // bit-rate code at the next start
constexpr uint16_t HV_PSU_OBJ_VOLTAGE_CAL = 0x2131;  // sub 1 gain (REAL32), sub 2 offset (mV)
constexpr uint16_t HV_PSU_OBJ_CURRENT_CAL = 0x2132;  // sub 1 gain (REAL32), sub 2 offset (µA)
constexpr uint16_t HV_PSU_OBJ_FILTER = 0x2140;       // exponential filter parameter, 0..255
constexpr uint16_t HV_PSU_OBJ_PWM = 0x2150;          // PWM period, cycles of 64 MHz
constexpr uint16_t HV_PSU_OBJ_READINGS = 0x6402;     // INTEGER32 readings, HV_PSU_SUB_*
constexpr uint16_t HV_PSU_OBJ_SETPOINT = 0x6412;     // sub 1 voltage setpoint, mV
constexpr uint16_t HV_PSU_OBJ_INPUT_IRQ = 0x6423;    // 1: the readings go out by TPDO
constexpr uint8_t HV_PSU_SUB_VOLTAGE = 1;            // of the readings, and of the setpoint
constexpr uint8_t HV_PSU_SUB_CURRENT = 2;
constexpr uint8_t HV_PSU_SUB_TEMPERATURE = 3;
constexpr uint8_t HV_PSU_SUB_GAIN = 1;  // of the two calibration objects
constexpr uint8_t HV_PSU_SUB_OFFSET = 2;

// Sub-indices of 1010h that store the node-ID, the bit-rate code and the parameters (ramp
// rate, calibration, filter, PWM) in EEPROM.
constexpr uint8_t HV_PSU_STORE_NODE_ID = 5;
constexpr uint8_t HV_PSU_STORE_BITRATE = 6;
constexpr uint8_t HV_PSU_STORE_PARAMS = 8;

// Keys of 2100h. "save" (the store signature of 1010h, ASCII little-endian) opens a node-ID
// or bit-rate write; the access code opens a calibration, filter or PWM write.
constexpr uint32_t HV_PSU_KEY_SAVE = 0x65766173;
constexpr uint32_t HV_PSU_KEY_ACCESS = 0x6B27E0A3;

// High-voltage state (2001h, TPDO1 byte 0); RPDO1 byte 0 asks for HV_STATE_ON or HV_STATE_OFF.
// HV_STATE_UNKNOWN is the consoles' own: no state reported yet.
constexpr uint8_t HV_STATE_OFF = 0;
constexpr uint8_t HV_STATE_ON = 1;
constexpr uint8_t HV_STATE_STOPPED = 2;  // after an over-current trip; only "off" clears it
constexpr uint8_t HV_STATE_UNKNOWN = 0xFF;

// PDOs: COB-ID base (plus the node-ID) and the length of the layout.
constexpr uint32_t HV_PSU_TPDO_STATE = 0x180;        // byte 0 high-voltage state
constexpr uint32_t HV_PSU_TPDO_READINGS = 0x280;     // voltage mV, current µA (INTEGER32 each)
constexpr uint32_t HV_PSU_TPDO_TEMPERATURE = 0x380;  // temperature °C (INTEGER32)
constexpr uint32_t HV_PSU_RPDO_SWITCH = 0x200;       // byte 0 HV_STATE_ON or HV_STATE_OFF
constexpr uint32_t HV_PSU_RPDO_SETPOINT = 0x300;     // voltage setpoint mV (INTEGER32)
constexpr uint8_t HV_PSU_TPDO_STATE_LEN = 1;
constexpr uint8_t HV_PSU_TPDO_READINGS_LEN = 8;
constexpr uint8_t HV_PSU_TPDO_TEMPERATURE_LEN = 4;
constexpr uint8_t HV_PSU_RPDO_SWITCH_LEN = 1;
constexpr uint8_t HV_PSU_RPDO_SETPOINT_LEN = 4;

// Emergency codes the supply sends.
constexpr uint16_t HV_PSU_EMCY_RESET = 0x0000;          // an error cleared (trip acknowledged)
constexpr uint16_t HV_PSU_EMCY_MEASURING_OFF = 0x0080;  // readings no longer sent by TPDO
constexpr uint16_t HV_PSU_EMCY_OVERCURRENT = 0x2381;
constexpr uint16_t HV_PSU_EMCY_SETPOINT_LIMIT = 0x3380;
constexpr uint16_t HV_PSU_EMCY_PDO_LENGTH = 0x8210;

// Highest setpoint (6412h sub 1), mV.
constexpr int32_t HV_PSU_SETPOINT_MAX_MV = 3000000;
// Factory values of the bit-rate code, filter parameter and PWM period, and the PWM range.
constexpr uint8_t HV_PSU_BITRATE_DEFAULT = 2;
constexpr uint8_t HV_PSU_FILTER_DEFAULT = 205;
constexpr uint32_t HV_PSU_PWM_DEFAULT = 510;
constexpr uint32_t HV_PSU_PWM_MIN = 200;
constexpr uint32_t HV_PSU_PWM_MAX = 1000;

// Bit-rate codes of 2111h and their rates in kbit/s; code 5 is reserved.
struct HvBitrate {
    const char* kbit_s;
    uint8_t code;
};
constexpr HvBitrate HV_PSU_BITRATES[] = {
    {"1000", 0}, {"800", 1}, {"500", 2}, {"250", 3}, {"125", 4}, {"50", 6}, {"20", 7}, {"10", 8},
};
constexpr int HV_PSU_BITRATE_COUNT = sizeof HV_PSU_BITRATES / sizeof HV_PSU_BITRATES[0];
constexpr uint8_t HV_PSU_BITRATE_CODE_MAX = 8;

// Position of a code in HV_PSU_BITRATES; -1 for a code it does not hold (5, above 8).
constexpr int hv_psu_bitrate_entry(uint64_t code) {
    for (int i = 0; i < HV_PSU_BITRATE_COUNT; ++i)
        if (HV_PSU_BITRATES[i].code == code) return i;
    return -1;
}

// Identity: product family 0051h in the upper half of the product code.
constexpr uint16_t HV_PSU_PRODUCT_FAMILY = 0x0051;
constexpr uint32_t HV_PSU_PRODUCT_CODE = 0x00510001;
constexpr uint32_t HV_PSU_SERIAL_BASE = 51000;  // serial number: this + the factory node-ID

// True when the node is one of the supplies (see hv_identity_matches).
constexpr bool hv_psu_identity_ok(uint32_t device_type, uint32_t vendor, uint32_t product) {
    return hv_identity_matches(device_type, vendor, product, HV_PSU_PRODUCT_FAMILY);
}

// Output voltage above which the output is dangerous to touch, whatever state the supply
// reports: switched off, it ramps down at its ramp rate for seconds. 200 V.
constexpr int32_t HV_PRESENT_MV = 200000;
// True when a measured output voltage (mV, either sign) is above HV_PRESENT_MV.
constexpr bool hv_output_present(int32_t voltage_mv) {
    return voltage_mv > HV_PRESENT_MV || voltage_mv < -HV_PRESENT_MV;
}
