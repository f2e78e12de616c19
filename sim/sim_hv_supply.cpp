// The simulated high-voltage power supply: its object dictionary, output ramp, load and
// trip, measurement paths with their calibration, change-driven TPDOs, RPDO switching, the
// keyed service writes and its EEPROM groups.
#include "sim_hv_supply.h"

#include "le_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr const char* TYPE_NAME = "psu";

constexpr uint8_t ERR_GENERIC = 0x01, ERR_CURRENT = 0x02, ERR_VOLTAGE = 0x04, ERR_COMM = 0x10;

constexpr double THERMAL_TAU_S = 30.0;

// Which key a write needs at 0x2100 first.
struct Guard {
    uint16_t index;
    uint32_t key;
};
constexpr Guard WRITE_GUARDS[] = {
    {HV_PSU_OBJ_NODE_ID, HV_PSU_KEY_SAVE},       {HV_PSU_OBJ_BITRATE, HV_PSU_KEY_SAVE},
    {HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_KEY_ACCESS}, {HV_PSU_OBJ_CURRENT_CAL, HV_PSU_KEY_ACCESS},
    {HV_PSU_OBJ_FILTER, HV_PSU_KEY_ACCESS},      {HV_PSU_OBJ_PWM, HV_PSU_KEY_ACCESS},
};

// Accepted range of an integer object (the setpoint's upper end is an option).
struct Range {
    uint16_t index;
    uint8_t sub;
    int64_t min, max;
};
constexpr Range VALUE_RANGES[] = {
    {HV_PSU_OBJ_NODE_ID, 0, 1, 127},
    {HV_PSU_OBJ_BITRATE, 0, 0, HV_PSU_BITRATE_CODE_MAX},
    {HV_PSU_OBJ_PWM, 0, HV_PSU_PWM_MIN, HV_PSU_PWM_MAX},
    {HV_PSU_OBJ_RAMP_RATE, 0, 1000, 1000000},
    {HV_PSU_OBJ_INPUT_IRQ, 0, 0, 1},
};

// Value of an integer entry, sign-extended for the signed types.
int64_t entry_int(const SimOdEntry& e) {
    uint64_t v = le_uint(e.cur.data(), e.cur.size());
    const bool is_signed = e.type == SIM_INTEGER8 || e.type == SIM_INTEGER16 || e.type == SIM_INTEGER32;
    if (is_signed && !e.cur.empty() && e.cur.size() < 8 && (e.cur.back() & 0x80))
        v |= ~uint64_t(0) << (8 * e.cur.size());
    return static_cast<int64_t>(v);
}

int64_t od_int(const SimOd& od, uint16_t index, uint8_t sub) {
    const SimOdEntry* e = sim_od_find(od, index, sub);
    return e ? entry_int(*e) : 0;
}

float entry_float(const SimOdEntry& e) {
    float f = 0;
    if (e.cur.size() == 4) std::memcpy(&f, e.cur.data(), 4);
    return f;
}

float od_float(const SimOd& od, uint16_t index, uint8_t sub) {
    const SimOdEntry* e = sim_od_find(od, index, sub);
    return e ? entry_float(*e) : 0.0f;
}

// Rounds to the nearest int32, saturating; NaN gives 0.
int32_t to_i32(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::llround(std::min(hi, std::max(lo, v))));
}

uint8_t error_register(const SimPsu& p) { return p.hv_state == HV_STATE_STOPPED ? ERR_GENERIC | ERR_CURRENT : 0; }

// Sends an emergency. A passing event carries its own bits in the frame only; the error
// register 0x1001 keeps showing what is still wrong.
void emergency(SimDevice& dev, const SimPsu& p, uint16_t code, uint8_t passing_bits = 0) {
    sim_dev_emcy(dev, code, error_register(p) | passing_bits, {0, 0, 0, 0, 0});
    sim_od_set_uint(dev.od, HV_OBJ_ERROR_REGISTER, 0, error_register(p));
}

void set_state(SimDevice& dev, SimPsu& p, uint8_t state) {
    p.hv_state = state;
    sim_od_set_uint(dev.od, HV_PSU_OBJ_HV_STATE, 0, state);
}

void switch_on(SimDevice& dev, SimPsu& p) {
    if (p.hv_state == HV_STATE_OFF) set_state(dev, p, HV_STATE_ON);
}

void switch_off(SimDevice& dev, SimPsu& p) {
    const bool tripped = p.hv_state == HV_STATE_STOPPED;
    set_state(dev, p, HV_STATE_OFF);
    if (tripped) emergency(dev, p, HV_PSU_EMCY_RESET);
}

void trip(SimDevice& dev, SimPsu& p) {
    set_state(dev, p, HV_STATE_STOPPED);
    p.output_uv = 0;
    emergency(dev, p, HV_PSU_EMCY_OVERCURRENT);
}

// RPDO1 (switch) and RPDO2 (setpoint), in operational only.
void receive_pdo(SimDevice& dev, SimPsu& p, const CanMsg& m) {
    if (dev.nmt != SIM_NMT_OPERATIONAL) return;
    if (m.id == HV_PSU_RPDO_SWITCH + dev.node_id) {
        if (m.len < HV_PSU_RPDO_SWITCH_LEN) return emergency(dev, p, HV_PSU_EMCY_PDO_LENGTH, ERR_GENERIC | ERR_COMM);
        if (m.data[0] == HV_STATE_ON)
            switch_on(dev, p);
        else if (m.data[0] == HV_STATE_OFF)
            switch_off(dev, p);
    } else if (m.id == HV_PSU_RPDO_SETPOINT + dev.node_id) {
        if (m.len < HV_PSU_RPDO_SETPOINT_LEN) return emergency(dev, p, HV_PSU_EMCY_PDO_LENGTH, ERR_GENERIC | ERR_COMM);
        const int32_t mv = le_i32(m.data);
        if (mv < 0 || mv > p.opt.max_mv)
            return emergency(dev, p, HV_PSU_EMCY_SETPOINT_LIMIT, ERR_GENERIC | ERR_VOLTAGE);
        sim_od_set_uint(dev.od, HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE, static_cast<uint32_t>(mv));
    }
}

// Checks an SDO write (the new value is in e.cur). Returns 0 or the abort code.
uint32_t check_write(SimDevice& dev, SimPsu& p, const SimOdEntry& e) {
    if (e.index == HV_PSU_OBJ_ACCESS) {
        const uint32_t key = static_cast<uint32_t>(entry_int(e));
        const bool known = key == HV_PSU_KEY_SAVE || key == HV_PSU_KEY_ACCESS;
        p.unlock = known ? key : 0;
        return known ? 0 : SIM_ABORT_VALUE_RANGE;
    }
    const uint32_t key = p.unlock;
    p.unlock = 0;  // a key opens one write only
    for (const Guard& g : WRITE_GUARDS)
        if (g.index == e.index && g.key != key) return SIM_ABORT_DEVICE_STATE;

    if ((e.index == HV_PSU_OBJ_VOLTAGE_CAL || e.index == HV_PSU_OBJ_CURRENT_CAL) && e.subindex == HV_PSU_SUB_GAIN) {
        const float gain = entry_float(e);
        if (!std::isfinite(gain)) return SIM_ABORT_VALUE_RANGE;
        if (gain <= 0.0f) return SIM_ABORT_VALUE_LOW;
        return 0;
    }
    const int64_t v = entry_int(e);
    for (const Range& r : VALUE_RANGES) {
        if (r.index != e.index || r.sub != e.subindex) continue;
        if (v < r.min) return SIM_ABORT_VALUE_LOW;
        if (v > r.max) return SIM_ABORT_VALUE_HIGH;
    }
    if (e.index == HV_PSU_OBJ_BITRATE && hv_psu_bitrate_entry(static_cast<uint64_t>(v)) < 0)
        return SIM_ABORT_VALUE_RANGE;
    if (e.index == HV_PSU_OBJ_SETPOINT && e.subindex == HV_PSU_SUB_VOLTAGE) {
        if (v < 0) return SIM_ABORT_VALUE_LOW;
        if (v > p.opt.max_mv) return SIM_ABORT_VALUE_HIGH;
    }
    if (e.index == HV_PSU_OBJ_INPUT_IRQ) {
        if (v != 0)
            p.pdo_primed = false;  // the first sample after enabling sends everything
        else if (dev.nmt == SIM_NMT_OPERATIONAL)
            emergency(dev, p, HV_PSU_EMCY_MEASURING_OFF);
    }
    return 0;
}

// Where the output is heading: the setpoint while on, 0 otherwise.
int64_t ramp_target(const SimDevice& dev, const SimPsu& p) {
    return p.hv_state == HV_STATE_ON ? od_int(dev.od, HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE) * 1000 : 0;
}

// Moves the output `ms` milliseconds along its ramp (the rate in mV/s is uV per ms); the
// same as `ms` steps of one millisecond, as the target and rate stay put meanwhile.
void ramp(const SimDevice& dev, SimPsu& p, uint32_t ms) {
    if (p.hv_state == HV_STATE_STOPPED) {
        p.output_uv = 0;
        return;
    }
    const int64_t target = ramp_target(dev, p);
    const int64_t step = od_int(dev.od, HV_PSU_OBJ_RAMP_RATE, 0) * static_cast<int64_t>(ms);
    if (p.output_uv < target)
        p.output_uv = std::min(target, p.output_uv + step);
    else if (p.output_uv > target)
        p.output_uv = std::max(target, p.output_uv - step);
}

// One measurement path: raw reading through the filter, then the device's calibration.
int32_t measure(const SimDevice& dev, double truth, double gain_error, int32_t zero, double& filtered,
                uint16_t cal_index) {
    const double raw = truth * (1.0 + gain_error) + zero;
    const int64_t p = od_int(dev.od, HV_PSU_OBJ_FILTER, 0);
    filtered += (raw - filtered) * static_cast<double>(256 - p) / 256.0;
    const double gain = od_float(dev.od, cal_index, HV_PSU_SUB_GAIN);
    const double offset = static_cast<double>(od_int(dev.od, cal_index, HV_PSU_SUB_OFFSET));
    return to_i32(gain * filtered + offset);
}

void send_tpdo(SimDevice& dev, const SimPsu& p, int k, const int32_t (&v)[2]) {
    static constexpr uint8_t LAYOUT_LEN[3] = {HV_PSU_TPDO_STATE_LEN, HV_PSU_TPDO_READINGS_LEN,
                                              HV_PSU_TPDO_TEMPERATURE_LEN};
    uint8_t data[8] = {};
    le_put_u32(data, static_cast<uint32_t>(v[0]));
    if (k == 1) le_put_u32(data + 4, static_cast<uint32_t>(v[1]));
    const int len = p.opt.tpdo_len[k] < 0 ? LAYOUT_LEN[k] : std::min(p.opt.tpdo_len[k], 8);
    static constexpr uint32_t COB_BASE[3] = {HV_PSU_TPDO_STATE, HV_PSU_TPDO_READINGS, HV_PSU_TPDO_TEMPERATURE};
    sim_dev_pdo(dev, COB_BASE[k] + dev.node_id, data, static_cast<uint8_t>(len));
}

void sample(SimDevice& dev, SimPsu& p, uint32_t now) {
    const SimPsuOptions& o = p.opt;
    double volts_mv = static_cast<double>(p.output_uv) / 1000.0;
    double current_ua = o.load_ohm ? static_cast<double>(p.output_uv) / o.load_ohm : 0.0;
    if (o.trip_ua != 0 && current_ua > o.trip_ua) {
        trip(dev, p);
        volts_mv = current_ua = 0;
    }
    const int32_t v = measure(dev, volts_mv, o.v_gain_error, o.v_zero_mv, p.filtered_v, HV_PSU_OBJ_VOLTAGE_CAL);
    const int32_t i = measure(dev, current_ua, o.i_gain_error, o.i_zero_ua, p.filtered_i, HV_PSU_OBJ_CURRENT_CAL);

    const double watts = volts_mv * current_ua * 1e-9;
    const double target_c = o.ambient_c + o.heat_c_per_w * watts;
    const double step = std::min(1.0, std::max<uint32_t>(o.sample_ms, 1) / 1000.0 / THERMAL_TAU_S);
    p.temperature_c += (target_c - p.temperature_c) * step;
    const int32_t t = to_i32(p.temperature_c);

    sim_od_set_uint(dev.od, HV_PSU_OBJ_READINGS, HV_PSU_SUB_VOLTAGE, static_cast<uint32_t>(v));
    sim_od_set_uint(dev.od, HV_PSU_OBJ_READINGS, HV_PSU_SUB_CURRENT, static_cast<uint32_t>(i));
    sim_od_set_uint(dev.od, HV_PSU_OBJ_READINGS, HV_PSU_SUB_TEMPERATURE, static_cast<uint32_t>(t));

    if (dev.nmt != SIM_NMT_OPERATIONAL || od_int(dev.od, HV_PSU_OBJ_INPUT_IRQ, 0) == 0) return;
    const int32_t values[3][2] = {{p.hv_state, 0}, {v, i}, {t, 0}};
    for (int k = 0; k < 3; ++k) {
        const bool changed = !p.pdo_primed || values[k][0] != p.sent[k][0] || values[k][1] != p.sent[k][1];
        const bool due = o.pdo_period_ms != 0 && now - p.sent_ms[k] >= o.pdo_period_ms;
        if (!changed && !due) continue;
        send_tpdo(dev, p, k, values[k]);
        p.sent[k][0] = values[k][0];
        p.sent[k][1] = values[k][1];
        p.sent_ms[k] = now;
    }
    p.pdo_primed = true;
}

// Everything a sample depends on besides the filters and the temperature. When a sample
// changed nothing and none of this has changed since, the next samples change nothing
// either (they are fixed points), so they need not run.
struct SampleInputs {
    SimPsuOptions opt;
    uint8_t nmt, hv_state;
    bool pdo_primed;
    int64_t output_uv;
    int64_t od[11];  // setpoint, ramp rate, filter, input interrupt, gains, offsets, readings

    static SampleInputs of(const SimDevice& dev, const SimPsu& p) {
        SampleInputs k{};
        std::memcpy(&k.opt, &p.opt, sizeof k.opt);  // byte for byte, as compared below
        k.nmt = dev.nmt;
        k.hv_state = p.hv_state;
        k.pdo_primed = p.pdo_primed;
        k.output_uv = p.output_uv;
        const SimOd& od = dev.od;
        const int64_t values[11] = {od_int(od, HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE),
                                    od_int(od, HV_PSU_OBJ_RAMP_RATE, 0),
                                    od_int(od, HV_PSU_OBJ_FILTER, 0),
                                    od_int(od, HV_PSU_OBJ_INPUT_IRQ, 0),
                                    od_int(od, HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_SUB_GAIN),
                                    od_int(od, HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_SUB_OFFSET),
                                    od_int(od, HV_PSU_OBJ_CURRENT_CAL, HV_PSU_SUB_GAIN),
                                    od_int(od, HV_PSU_OBJ_CURRENT_CAL, HV_PSU_SUB_OFFSET),
                                    od_int(od, HV_PSU_OBJ_READINGS, HV_PSU_SUB_VOLTAGE),
                                    od_int(od, HV_PSU_OBJ_READINGS, HV_PSU_SUB_CURRENT),
                                    od_int(od, HV_PSU_OBJ_READINGS, HV_PSU_SUB_TEMPERATURE)};
        std::copy(values, values + 11, k.od);
        return k;
    }
    bool operator==(const SampleInputs& o) const {
        return std::memcmp(&opt, &o.opt, sizeof opt) == 0 && nmt == o.nmt && hv_state == o.hv_state &&
               pdo_primed == o.pdo_primed && output_uv == o.output_uv && std::equal(od, od + 11, o.od);
    }
};
static_assert(std::is_trivially_copyable<SimPsuOptions>::value, "the options are compared byte for byte");

// The supply's behaviour lives in its tick hook, which holds the state by value: a copied
// device gets its own copy, and the other hooks find it through the device.
struct PsuTick {
    SimPsu st;
    bool at_rest = false;  // the last sample changed nothing, with these inputs:
    SampleInputs rest_inputs{};
    void operator()(SimDevice& dev, uint32_t now);
};

bool resting(const SimDevice& dev, const PsuTick& t) {
    return t.at_rest && SampleInputs::of(dev, t.st) == t.rest_inputs;
}

// One sample at `now`; records whether it changed nothing and the output has reached its
// target (the supply then rests). TPDOs sent for their age alone make a supply that never
// rests.
void sample_and_note(SimDevice& dev, PsuTick& t, uint32_t now) {
    SimPsu& p = t.st;
    const SampleInputs before = SampleInputs::of(dev, p);
    const double fv = p.filtered_v, fi = p.filtered_i, temp = p.temperature_c;
    const size_t queued = dev.out.size();
    sample(dev, p, now);
    t.at_rest = fv == p.filtered_v && fi == p.filtered_i && temp == p.temperature_c && dev.out.size() == queued &&
                p.opt.pdo_period_ms == 0 && p.output_uv == ramp_target(dev, p) && SampleInputs::of(dev, p) == before;
    if (t.at_rest) t.rest_inputs = before;
}

// Runs the milliseconds after dev.tick_ms up to `now`: the ramp moves every millisecond,
// a sample is taken every sample_ms. The NMT state and every object stay as they are in
// between (a frame makes the bus run the device first).
void PsuTick::operator()(SimDevice& dev, uint32_t now) {
    SimPsu& p = st;
    const bool operational = dev.nmt == SIM_NMT_OPERATIONAL;
    if (operational && !p.was_operational) {
        p.pdo_primed = false;
        if (od_int(dev.od, HV_PSU_OBJ_INPUT_IRQ, 0) == 0) emergency(dev, p, HV_PSU_EMCY_MEASURING_OFF);
    }
    p.was_operational = operational;
    const uint32_t period = std::max<uint32_t>(p.opt.sample_ms, 1);
    uint32_t t = dev.tick_ms;
    while (t != now) {
        if (resting(dev, *this)) {
            // The samples skipped keep their times.
            if (p.next_sample_ms <= now) p.next_sample_ms += ((now - p.next_sample_ms) / period + 1) * period;
            return;
        }
        const uint32_t at = std::max(p.next_sample_ms, t + 1);
        if (at > now) {
            ramp(dev, p, now - t);
            return;
        }
        ramp(dev, p, at - t);
        t = at;
        p.next_sample_ms = at + period;
        dev.now_ms = at;  // what the sample sends leaves at its time
        sample_and_note(dev, *this, at);
        dev.now_ms = now;
    }
}

// The next time the supply may send a frame: at the next sample while its TPDOs are on or
// its load could trip it, one millisecond on when it has just become (or stopped being)
// operational. Samples that can only change the readings wait until the device next runs.
uint32_t next_tick(SimDevice& dev) {
    PsuTick* t = dev.hooks.on_tick.target<PsuTick>();
    if (!t) return dev.tick_ms + 1;  // a test's own tick hook: every millisecond
    const SimPsu& p = t->st;
    const bool operational = dev.nmt == SIM_NMT_OPERATIONAL;
    if (operational != p.was_operational) return dev.tick_ms + 1;
    if (resting(dev, *t)) return SIM_NEVER;
    const bool tpdo = operational && od_int(dev.od, HV_PSU_OBJ_INPUT_IRQ, 0) != 0;
    const int64_t target = ramp_target(dev, p);
    const double highest_ua =
        static_cast<double>(std::max(p.output_uv, target)) / std::max<uint32_t>(p.opt.load_ohm, 1);
    const bool may_trip =
        p.opt.trip_ua != 0 && p.opt.load_ohm != 0 && p.hv_state != HV_STATE_STOPPED && highest_ua > p.opt.trip_ua;
    if (!tpdo && !may_trip) return SIM_NEVER;
    return std::max(p.next_sample_ms, dev.tick_ms + 1);
}

// A reset takes the node-ID and bit rate from the EEPROM; a reset node also restarts the
// application: high voltage off, output discharged, filters and temperature settled.
void reset(SimDevice& dev, SimPsu& p, bool node) {
    p.unlock = 0;
    p.pdo_primed = false;
    p.was_operational = false;
    p.next_sample_ms = dev.now_ms;
    if (const SimOdEntry* e = sim_od_find(dev.od, HV_PSU_OBJ_NODE_ID, 0)) {
        const uint8_t id = e->stored.empty() ? 0 : e->stored[0];
        if (id >= 1 && id <= 127) dev.node_id = id;
    }
    if (const SimOdEntry* e = sim_od_find(dev.od, HV_PSU_OBJ_BITRATE, 0))
        if (!e->stored.empty()) p.bitrate_code = e->stored[0];
    if (!node) return;
    set_state(dev, p, HV_STATE_OFF);
    p.output_uv = 0;
    p.filtered_v = p.opt.v_zero_mv;
    p.filtered_i = p.opt.i_zero_ua;
    p.temperature_c = p.opt.ambient_c;
}

bool store_covers(const SimOdEntry& e, uint8_t sub) {
    switch (sub) {
    case HV_PSU_STORE_NODE_ID:
        return e.index == HV_PSU_OBJ_NODE_ID;
    case HV_PSU_STORE_BITRATE:
        return e.index == HV_PSU_OBJ_BITRATE;
    case HV_PSU_STORE_PARAMS:
        return e.index == HV_PSU_OBJ_RAMP_RATE || (e.index >= HV_PSU_OBJ_VOLTAGE_CAL && e.index <= HV_PSU_OBJ_PWM);
    default:
        return sim_store_area_covers(e.index, sub);
    }
}

std::vector<SimOdEntry> entries(uint8_t node_id, const SimPsuOptions& opt) {
    std::vector<SimOdEntry> l;
    sim_od_add_standard(l, opt.identity, 4);
    sim_od_add(l, sim_named(sim_od_string(0x1008, 0, SIM_CONST, "QV HV power supply", 18), "Manufacturer device name"));
    sim_od_add(l, sim_named(sim_od_u8(HV_OBJ_STORE, 0, SIM_RO, HV_PSU_STORE_PARAMS), "Highest sub-index supported"));
    sim_od_add(l, sim_named(sim_od_u32(HV_OBJ_STORE, HV_PSU_STORE_NODE_ID, SIM_RW, 1), "Save node-ID"));
    sim_od_add(l, sim_named(sim_od_u32(HV_OBJ_STORE, HV_PSU_STORE_BITRATE, SIM_RW, 1), "Save bit rate"));
    sim_od_add(l, sim_named(sim_od_u32(HV_OBJ_STORE, HV_PSU_STORE_PARAMS, SIM_RW, 1), "Save parameters"));
    sim_od_add(l, sim_named(sim_od_u8(HV_PSU_OBJ_HV_STATE, 0, SIM_RO, HV_STATE_OFF), "High-voltage state"));
    sim_od_add(l, sim_named(sim_od_u32(HV_PSU_OBJ_RAMP_RATE, 0, SIM_RW, 100000, true), "Ramp rate mV/s"));
    sim_od_add(l, sim_named(sim_od_u32(HV_PSU_OBJ_ACCESS, 0, SIM_WO, 0), "Write access"));
    sim_od_add(l, sim_named(sim_od_u8(HV_PSU_OBJ_NODE_ID, 0, SIM_RW, node_id, true), "Node-ID at next start"));
    sim_od_add(l, sim_named(sim_od_u8(HV_PSU_OBJ_BITRATE, 0, SIM_RW, HV_PSU_BITRATE_DEFAULT, true),
                            "Bit-rate code at next start"));
    for (uint16_t index : {HV_PSU_OBJ_VOLTAGE_CAL, HV_PSU_OBJ_CURRENT_CAL}) {
        const bool v = index == HV_PSU_OBJ_VOLTAGE_CAL;
        sim_od_add(l, sim_named(sim_od_u8(index, 0, SIM_RO, 2), "Highest sub-index supported"));
        sim_od_add(l, sim_named(sim_od_real32(index, HV_PSU_SUB_GAIN, SIM_RW, 1.0f, true),
                                v ? "Voltage gain" : "Current gain"));
        sim_od_add(l, sim_named(sim_od_int(index, HV_PSU_SUB_OFFSET, SIM_INTEGER32, SIM_RW, 0, true),
                                v ? "Voltage offset mV" : "Current offset uA"));
    }
    sim_od_add(l,
               sim_named(sim_od_u8(HV_PSU_OBJ_FILTER, 0, SIM_RW, HV_PSU_FILTER_DEFAULT, true), "Exponential filter"));
    sim_od_add(l, sim_named(sim_od_u32(HV_PSU_OBJ_PWM, 0, SIM_RW, HV_PSU_PWM_DEFAULT, true), "PWM period"));
    sim_od_add(l, sim_named(sim_od_u8(HV_PSU_OBJ_READINGS, 0, SIM_RO, 3), "Highest sub-index supported"));
    sim_od_add(l, sim_named(sim_od_int(HV_PSU_OBJ_READINGS, HV_PSU_SUB_VOLTAGE, SIM_INTEGER32, SIM_RO, 0),
                            "Output voltage mV"));
    sim_od_add(
        l, sim_named(sim_od_int(HV_PSU_OBJ_READINGS, HV_PSU_SUB_CURRENT, SIM_INTEGER32, SIM_RO, 0), "Load current uA"));
    sim_od_add(l, sim_named(sim_od_int(HV_PSU_OBJ_READINGS, HV_PSU_SUB_TEMPERATURE, SIM_INTEGER32, SIM_RO, 0),
                            "Temperature C"));
    sim_od_add(l, sim_named(sim_od_u8(HV_PSU_OBJ_SETPOINT, 0, SIM_RO, 1), "Highest sub-index supported"));
    sim_od_add(l, sim_named(sim_od_int(HV_PSU_OBJ_SETPOINT, HV_PSU_SUB_VOLTAGE, SIM_INTEGER32, SIM_RW, 0),
                            "Voltage setpoint mV"));
    sim_od_add(
        l, sim_named(sim_od_u8(HV_PSU_OBJ_INPUT_IRQ, 0, SIM_RW, 0, true), "Analogue input global interrupt enable"));
    return l;
}

}  // namespace

SimPsuOptions sim_psu_options(uint8_t node_id) {
    SimPsuOptions o;
    o.identity =
        SimIdentity{HV_DEVICE_TYPE, HV_VENDOR_ID, HV_PSU_PRODUCT_CODE, HV_REVISION, HV_PSU_SERIAL_BASE + node_id};
    return o;
}

int sim_psu_make(uint8_t node_id, const SimPsuOptions& opt, SimDevice& dev, std::string& err) {
    if (sim_dev_make(dev, node_id, entries(node_id, opt), err) != 0) return -1;
    PsuTick t;
    t.st.opt = opt;
    dev.type_name = TYPE_NAME;
    dev.hooks.on_tick = t;
    dev.hooks.next_tick = next_tick;
    dev.hooks.on_sdo_write = [](SimDevice& d, SimOdEntry& e) -> uint32_t {
        SimPsu* p = sim_psu(d);
        return p ? check_write(d, *p, e) : 0;
    };
    dev.hooks.on_frame = [](SimDevice& d, const CanMsg& m) {
        if (SimPsu* p = sim_psu(d)) receive_pdo(d, *p, m);
    };
    dev.hooks.on_reset = [](SimDevice& d, bool node) {
        if (SimPsu* p = sim_psu(d)) reset(d, *p, node);
    };
    dev.hooks.store_covers = store_covers;
    return 0;
}

int sim_psu_make_default(uint8_t node_id, SimDevice& dev, std::string& err) {
    return sim_psu_make(node_id, sim_psu_options(node_id), dev, err);
}

SimPsu* sim_psu(SimDevice& dev) {
    PsuTick* t = dev.hooks.on_tick.target<PsuTick>();
    return t ? &t->st : nullptr;
}
