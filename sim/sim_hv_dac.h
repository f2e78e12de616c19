// The "hvdac" simulated device: a CiA 401 high-voltage DAC with 128 channels, an ADC that
// reads every channel's output back, six analogue inputs and emergency messages.
//
// The objects, PDO layout, emergency codes and identity are named in hv_dac.h.
// Objects besides the standard ones (sim_od_add_standard; 0x1017 starts at 0 ms):
//   0x1008      VISIBLE_STRING const     device name "HV DAC 128"
//   0x214F      UNSIGNED16 rw storable   ADC conversion rate, channels per second, 1..1000 (100)
//   0x2402 0    UNSIGNED8  ro            128
//   0x2402 1..  INTEGER32  ro            ADC reading of channel = sub (its last conversion)
//   0x2411 0    UNSIGNED8  ro            128
//   0x2411 1..  UNSIGNED16 rw storable   DAC setpoint of channel = sub, 0..16383 (0)
//   0x2423      UNSIGNED8  rw            ADC PDO enable, 0 or 1 (0)
//   0x6402 0    UNSIGNED8  ro            6
//   0x6402 1..6 INTEGER32  ro            Vref (mV), Vpp (mV), mezzanine temperatures 1..4 (0.1 °C)
//   0x6423      BOOLEAN    rw            analogue input global interrupt enable, 0 or 1 (0)
// Writes outside the ranges are refused with abort 0x06090030 and change nothing.
// Identity: device type 0x000C0191 (CiA 401, additional information 0x0C), vendor
// HV_VENDOR_ID, product code 0x00910080, revision 0x00010003, serial 0x00DAC000 + node-id.
//
// Behaviour, all in bus time:
// - Outputs follow their setpoints at once: setpoint × adc_per_step, or 0 while the device is
//   in its error state. The ADC converts one channel after another, 1..128 and round again,
//   at the conversion rate; each conversion is the output plus up to ±noise. A reset node
//   puts back the stored setpoints and converts every channel once before the boot-up.
// - ADC PDOs (0x2423 = 1, operational, node-ids 1..7 only): when channel 2k+2 of a block of
//   32 has been converted, channels 2k+1 and 2k+2 of that block go out on COB-ID
//   0x180 + 16·node + 0x100·block + k, each as 4 bytes little-endian. At 1000 channels per
//   second that is 500 frames per second, 64 per round of the 128 channels. The ADC PDO
//   COB-IDs exist only for node-ids 1..7: elsewhere enabling them is refused with abort
//   0x08000022.
// - At the end of each round the six analogue inputs are measured (their option values plus
//   up to ±input_noise). With 0x6423 = 1 and operational, TPDO2 (0x280 + node: Vref, Vpp),
//   TPDO3 (0x380 + node: temperatures 1, 2) and TPDO4 (0x480 + node: temperatures 3, 4)
//   follow, two 32-bit values each.
// - Emergencies (on 0x080 + node, in pre-operational and operational):
//   0x0080, register as it stands: 0x6423 was written 0 (analogue input interrupt disabled);
//   0xFF80, register 0x09: a measured temperature is above temp_limit; the device enters its
//     error state and drives every output to 0;
//   0x0000, register 0x00: every temperature is back at temp_limit - 20 or below; the outputs
//     follow their setpoints again;
//   0x6280, register 0x01: the watchdog runs out (option); 100 ms later the device resets
//     like after a reset node, and its boot-up frame follows in the next millisecond;
//   any code from the emergencies option (0x8180..0x8183 CAN overrun, warning limit, write
//     timeout, or anything else).
// - The noise comes from a generator seeded per device, so a run is repeatable.
//
// Usage:
//   SimHvDacOptions opt;
//   opt.noise = 0;
//   SimDevice dev;
//   std::string err;
//   if (sim_hv_dac_make(7, opt, dev, err) != 0) { print err; }    // or "hvdac:7" in a list
//   sim_bus_add_device(bus, std::move(dev), err);
//   sim_hv_dac_options(*sim_bus_device(bus, 7))->temperature[0] = 900;   // at run time
#pragma once
#include "hv_dac.h"
#include "sim_device.h"
#include "sim_od.h"

#include <cstdint>
#include <string>
#include <vector>

// An emergency the device sends after_ms after each boot-up (0: in the millisecond after it).
struct SimHvDacEmcy {
    uint32_t after_ms;
    uint16_t code;
    uint8_t error_register;
};

// Options of one device. Changed at run time (sim_hv_dac_options), the identity and the
// emergencies take effect at the next boot-up, the others at once; the seed is used only
// when the device is made.
struct SimHvDacOptions {
    // serial 0: 0x00DAC000 + node-id. Any other identity makes a device of the wrong kind.
    SimIdentity identity{HV_DEVICE_TYPE, HV_VENDOR_ID, HV_DAC_PRODUCT_CODE, HV_REVISION, 0};
    uint32_t seed = 0;          // noise generator seed; 0: derived from the node-id
    int32_t adc_per_step = 10;  // ADC reading per DAC step (mV: 163.83 V full scale)
    int32_t noise = 3;          // ADC noise, ± counts
    int32_t vref_mv = 2500;
    int32_t vpp_mv = 24;
    int32_t temperature[4] = {285, 291, 302, 296};  // 0.1 °C
    int32_t input_noise = 2;                        // noise of the six analogue inputs, ± counts
    int32_t temp_limit = 700;                       // above this the device goes into its error state
    uint8_t pdo_len = 8;                            // length of every PDO it sends; below 8 is a fault
    uint32_t watchdog_reboot_ms = 0;                // not 0: 0x6280 this long after each boot-up, then reboot
    std::vector<SimHvDacEmcy> emergencies;
};

// The identity the device reports with these options at node_id.
SimIdentity sim_hv_dac_identity(const SimHvDacOptions& opt, uint8_t node_id);

// Builds an HV DAC at node_id (1..127). Returns 0, or -1 with err set.
int sim_hv_dac_make(uint8_t node_id, const SimHvDacOptions& opt, SimDevice& dev, std::string& err);
// The same with the default options (the device table's "hvdac").
int sim_hv_dac_make_default(uint8_t node_id, SimDevice& dev, std::string& err);

// The options of an HV DAC, to change at run time; nullptr for another kind of device.
SimHvDacOptions* sim_hv_dac_options(SimDevice& dev);
