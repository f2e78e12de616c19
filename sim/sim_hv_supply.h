// The "psu" simulated device: one high-voltage power supply of a crate (a CiA 401 node with
// one analogue output and three analogue inputs), with its service objects for node-ID,
// bit rate, filter, PWM and the calibration of both measurement paths.
//
//   SimPsuOptions opt = sim_psu_options(5);
//   opt.v_gain_error = -0.2;            // its voltage measurement reads 20 % low
//   SimDevice dev;
//   std::string err;
//   if (sim_psu_make(5, opt, dev, err) != 0) { print err; }
//   sim_bus_add_device(bus, std::move(dev), err);
//   SimPsu *psu = sim_psu(*sim_bus_device(bus, 5));
//   psu->opt.load_ohm = 500000;         // options may change while it runs
//
// Behaviour, all in bus time:
// - Identity: device type 0x000C0191, vendor HV_VENDOR_ID, product 0x00510001, revision
//   0x00010003, serial 51000 + node-ID. Heartbeat per 0x1017 (0 at first), boot-up after
//   every reset, EMCY and SDO as every simulated device.
// - High-voltage state 0x2001: 0 off, 1 on, 2 stopped after an over-current trip. RPDO1
//   (0x200 + id, byte 0: 1 on, 0 off; other values ignored) switches it; from "stopped" only
//   "off" is accepted, which clears the trip with an error-reset emergency (code 0x0000).
//   RPDO2 (0x300 + id, INTEGER32 mV) sets the setpoint 0x6412 sub 1. RPDOs count only in
//   operational; one shorter than its layout is dropped with emergency 0x8210, a setpoint
//   outside 0..max_mv with emergency 0x3380 (the setpoint stays). The objects, PDOs, keys
//   and emergency codes are named in hv_supply.h. A reset node switches the
//   high voltage off and puts the output at 0 V at once.
// - Output: while on it moves towards the setpoint at the ramp rate 0x2022 (mV/s); while off
//   it ramps down to 0 at the same rate; after a trip it is 0 at once. The output follows
//   the setpoint exactly: measurement errors only change what the supply reports.
// - Load: a resistor of load_ohm from the output to ground; its current trips the supply
//   above trip_ua: state 2, output 0, emergency 0x2381 with error register 0x03.
// - Measurement, every sample_ms: raw = true value x (1 + gain error) + zero offset (options
//   below), smoothed by the exponential filter of 0x2140 (p: each sample moves the filtered
//   value by (256 - p) / 256 of the difference; 0 = no filtering), reported as
//   gain x filtered + offset with the gain (REAL32) and offset (INTEGER32) of 0x2131 (voltage,
//   mV) and 0x2132 (current, uA), rounded. The temperature (whole degrees C) rises with the
//   output power towards ambient_c + heat_c_per_w x power with a 30 s time constant.
// - TPDOs, only in operational and while 0x6423 is 1, at a sample whose values changed since
//   the last one sent (and all three once after the start or the enabling): TPDO1 0x180 + id
//   (1 byte, state), TPDO2 0x280 + id (8 bytes, voltage mV and current uA, INTEGER32 each),
//   TPDO3 0x380 + id (4 bytes, temperature). With pdo_period_ms > 0 each is also sent when it
//   has not been sent for that long. Entering operational with 0x6423 = 0, or writing 0 there
//   while operational, sends emergency 0x0080 (measurement data not sent automatically).
// - Service objects. A key written to 0x2100 (write only) opens the next SDO write, whatever
//   object it goes to; a store at 0x1010 needs no key and leaves it, a reset closes it. The
//   signature "save" (0x65766173) opens 0x2110 node-ID (1..127) and 0x2111 bit-rate code
//   (0..4, 6..8); the access code 0x6B27E0A3 opens 0x2131 / 0x2132 gain (finite, > 0) and
//   offset, 0x2140 filter (0..255) and 0x2150 PWM period (200..1000 cycles of 64 MHz, kept
//   but without effect here). Without the matching key such a write is refused with abort
//   0x08000022 (not in the present device state); another value at 0x2100 with 0x06090030.
//   Values out of range are refused with 0x06090031 / 0x06090032, also for 0x2022
//   (1000..1000000 mV/s), 0x6412 (0..max_mv) and 0x6423 (0..1).
// - EEPROM: 0x1010 sub 5 "save" stores the node-ID, sub 6 the bit-rate code, sub 8 the
//   parameters (ramp rate 0x2022, calibration, filter, PWM); subs 1..4 store their standard
//   areas. At every reset the supply takes the stored node-ID (it then boots, answers and
//   sends under it) and the stored bit-rate code (kept in SimPsu; the simulated bus has no
//   bit rate, so it keeps talking). Two devices that end up with one node-ID both answer, as
//   they would on a real bus.
#pragma once
#include "hv_supply.h"
#include "sim_device.h"
#include "sim_od.h"

#include <cstdint>
#include <string>

struct SimPsuOptions {
    SimIdentity identity{};                   // change a field to make a foreign device
    uint32_t load_ohm = 4000000;              // resistive load; 0 = open output, no current
    uint32_t trip_ua = 1000;                  // over-current trip above this load current; 0 = never
    int32_t max_mv = HV_PSU_SETPOINT_MAX_MV;  // highest setpoint accepted
    double v_gain_error = 0.0;                // relative error of the raw voltage measurement
    double i_gain_error = 0.0;                // relative error of the raw current measurement
    int32_t v_zero_mv = 0;                    // raw voltage reading at 0 V
    int32_t i_zero_ua = 0;                    // raw current reading at 0 uA
    int32_t ambient_c = 25;
    double heat_c_per_w = 4.0;       // temperature rise per watt of output power
    uint32_t sample_ms = 10;         // measurement (and change-driven TPDO) period, at least 1
    uint32_t pdo_period_ms = 0;      // also send every TPDO at least this often; 0 = on change only
    int tpdo_len[3] = {-1, -1, -1};  // fault: length of TPDO1..3 (-1 = their layout's length)
};

// Run-time state of one supply, for tests to look at (and change options of).
struct SimPsu {
    SimPsuOptions opt;
    uint8_t hv_state = HV_STATE_OFF;
    int64_t output_uv = 0;                  // true output voltage
    double filtered_v = 0, filtered_i = 0;  // filtered raw readings
    double temperature_c = 0;
    uint8_t bitrate_code = HV_PSU_BITRATE_DEFAULT;  // code taken from the store at the last reset
    uint32_t unlock = 0;                            // key written to 0x2100 for the next write; 0 = none

    // Bookkeeping of the sampling and the change-driven TPDOs.
    uint32_t next_sample_ms = 0;
    bool pdo_primed = false;  // false: send every TPDO at the next sample
    int32_t sent[3][2] = {};  // values last sent in TPDO1..3
    uint32_t sent_ms[3] = {};
    bool was_operational = false;
};

// Options with the supply's identity (serial 51000 + node_id) and defaults.
SimPsuOptions sim_psu_options(uint8_t node_id);
// A supply with the given options; its factory node-ID (0x2110 default) is node_id.
int sim_psu_make(uint8_t node_id, const SimPsuOptions& opt, SimDevice& dev, std::string& err);
// A supply with default options (the "psu" type of device lists).
int sim_psu_make_default(uint8_t node_id, SimDevice& dev, std::string& err);
// The supply's state, or nullptr when dev is no supply (or a test replaced its tick hook).
SimPsu* sim_psu(SimDevice& dev);
