// Vendor ID (object 0x1018 sub 1) of the maker of the high-voltage power supplies and the
// HV DAC: the plug-ins that drive those devices accept only this vendor, and the simulated
// devices report it.
#pragma once
#include <cstdint>

constexpr uint32_t HV_VENDOR_ID = 0x000004A5;
