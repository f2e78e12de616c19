// What the maker's two high-voltage devices share (the power supply of hv_supply.h, the HV
// DAC of hv_dac.h): vendor ID, device type and revision, the CiA 301 objects the consoles
// use on both, the heartbeat the consoles ask of them, and the codes the consoles keep for a
// frame of their device. Constants only, no GTK: the simulated devices use them too.
//
//   if (hv_identity_matches(type, vendor, product, HV_DAC_PRODUCT_FAMILY)) ...
//   if (m.len < 8) event = HV_EVENT_PDO_LENGTH;
#pragma once
#include <cstdint>

// Vendor ID (object 0x1018 sub 1): the consoles accept only this vendor.
constexpr uint32_t HV_VENDOR_ID = 0x000004A5;
// Device type (0x1000): CiA 401 with additional information 0x0C (analogue inputs and
// outputs); bits 23..31 are not looked at.
constexpr uint32_t HV_DEVICE_TYPE = 0x000C0191;
constexpr uint32_t HV_DEVICE_TYPE_MASK = 0x7FFFFF;
// Revision number (0x1018 sub 3) both devices report.
constexpr uint32_t HV_REVISION = 0x00010003;

// CiA 301 objects the consoles read and write on both devices.
constexpr uint16_t HV_OBJ_DEVICE_TYPE = 0x1000;
constexpr uint16_t HV_OBJ_ERROR_REGISTER = 0x1001;
constexpr uint16_t HV_OBJ_STORE = 0x1010;
constexpr uint16_t HV_OBJ_HEARTBEAT = 0x1017;
constexpr uint16_t HV_OBJ_IDENTITY = 0x1018;  // sub 1 vendor, 2 product, 3 revision, 4 serial

// COB-ID bases (plus the node-ID) of the CiA 301 frames both devices send besides their PDOs.
constexpr uint32_t HV_COB_EMCY = 0x080;       // bytes 0-1 error code, byte 2 error register
constexpr uint32_t HV_COB_HEARTBEAT = 0x700;  // boot-up and heartbeat: byte 0 the NMT state

// Heartbeat the consoles ask every device to produce, and the supervision time they watch it
// with: one missed heartbeat plus a margin.
constexpr uint16_t HV_HEARTBEAT_MS = 1000;
constexpr uint16_t HV_HB_SUPERVISION_MS = 1200;

// Codes a console keeps for a frame of its device, shown in the device's message line: a PDO
// shorter than its layout, and an emergency message.
constexpr int16_t HV_EVENT_PDO_LENGTH = -29;
constexpr int16_t HV_EVENT_EMCY = -49;

// True for an identity of the maker's devices whose product family (the upper 16 bits of
// the product code) is `family`.
constexpr bool hv_identity_matches(uint32_t device_type, uint32_t vendor, uint32_t product, uint16_t family) {
    return (device_type & HV_DEVICE_TYPE_MASK) == HV_DEVICE_TYPE && vendor == HV_VENDOR_ID && (product >> 16) == family;
}
