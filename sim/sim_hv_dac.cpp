// The "hvdac" simulated device: dictionary, ADC scan with readback noise, ADC and analogue
// input PDOs, temperature error state, watchdog and scheduled emergencies.
#include "sim_hv_dac.h"

#include "le_bytes.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t TEMP_HYSTERESIS = 20;  // 2.0 °C below the limit ends the error state
constexpr uint32_t WATCHDOG_REBOOT_MS = 100;
constexpr uint8_t REG_GENERIC = 0x01;
constexpr uint8_t REG_TEMPERATURE = 0x08;
constexpr uint8_t NO_MANUFACTURER_BYTES[5] = {0, 0, 0, 0, 0};

struct DacState {
    SimHvDacOptions opt;
    uint32_t rng = 1;
    uint32_t rate_acc = 0;  // thousandths of a conversion owed
    int next_channel = 0;   // 0-based
    std::array<int32_t, HV_DAC_CHANNELS> adc{};
    std::array<int32_t, HV_DAC_INPUTS> inputs{};
    bool error_state = false;
    std::vector<SimHvDacEmcy> due;  // this boot's emergencies, latest first
    bool watchdog_sent = false;
    uint32_t started_ms = 0;  // the boot-up the emergencies and the watchdog count from
};

// The device's behaviour lives in its tick hook, which holds the state by value:
// a copied device gets its own copy, and the other hooks find it through the device.
struct DacTick {
    DacState st;
    void operator()(SimDevice& dev, uint32_t now_ms);
};

// nullptr when a test has replaced the tick hook.
DacState* state_of(SimDevice& dev) {
    DacTick* t = dev.hooks.on_tick.target<DacTick>();
    return t ? &t->st : nullptr;
}

uint32_t next_random(DacState& st) {
    uint32_t x = st.rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    st.rng = x;
    return x;
}

// A value in -amplitude..amplitude.
int32_t noise(DacState& st, int32_t amplitude) {
    if (amplitude <= 0) return 0;
    const uint64_t span = 2 * uint64_t(amplitude) + 1;
    return static_cast<int32_t>(int64_t(next_random(st) % span) - amplitude);
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

void send_pair(SimDevice& dev, const DacState& st, uint32_t cob_id, int32_t a, int32_t b) {
    uint8_t data[8];
    le_put_u32(data, static_cast<uint32_t>(a));
    le_put_u32(data + 4, static_cast<uint32_t>(b));
    sim_dev_pdo(dev, cob_id, data, st.opt.pdo_len);
}

void convert(SimDevice& dev, DacState& st, int ch) {
    const int64_t setpoint = int64_t(sim_od_get_uint(dev.od, HV_DAC_OBJ_SETPOINT, static_cast<uint8_t>(ch + 1)));
    const int64_t output = st.error_state ? 0 : setpoint * st.opt.adc_per_step;
    st.adc[ch] = clamp32(output + noise(st, st.opt.noise));
}

void measure_inputs(DacState& st) {
    const SimHvDacOptions& o = st.opt;
    const int32_t raw[HV_DAC_INPUTS] = {o.vref_mv,        o.vpp_mv,         o.temperature[0],
                                        o.temperature[1], o.temperature[2], o.temperature[3]};
    for (int i = 0; i < HV_DAC_INPUTS; ++i) st.inputs[i] = clamp32(int64_t(raw[i]) + noise(st, o.input_noise));
}

// Enters or leaves the error state by the measured temperatures.
void check_temperatures(SimDevice& dev, DacState& st) {
    const int32_t hottest = *std::max_element(st.inputs.begin() + 2, st.inputs.end());
    if (!st.error_state && hottest > st.opt.temp_limit) {
        st.error_state = true;
        sim_dev_emcy(dev, HV_DAC_EMCY_ERROR_STATE, REG_GENERIC | REG_TEMPERATURE, NO_MANUFACTURER_BYTES);
    } else if (st.error_state && int64_t(hottest) <= int64_t(st.opt.temp_limit) - TEMP_HYSTERESIS) {
        st.error_state = false;
        sim_dev_emcy(dev, HV_DAC_EMCY_NO_ERROR, 0, NO_MANUFACTURER_BYTES);
    }
}

void end_of_round(SimDevice& dev, DacState& st) {
    measure_inputs(st);
    check_temperatures(dev, st);
    if (sim_od_get_uint(dev.od, HV_DAC_OBJ_INPUT_IRQ, 0) != 1) return;
    for (int pdo = 0; pdo < 3; ++pdo)
        send_pair(dev, st, HV_DAC_TPDO_INPUTS[pdo] + dev.node_id, st.inputs[2 * pdo], st.inputs[2 * pdo + 1]);
}

void scan_step(SimDevice& dev, DacState& st) {
    const int ch = st.next_channel;
    convert(dev, st, ch);
    if (ch % 2 == 1 && sim_od_get_uint(dev.od, HV_DAC_OBJ_ADC_PDO_ON, 0) == 1) {
        const uint32_t base = hv_dac_adc_cob_id(dev.node_id, ch / 32);
        if (base != 0) send_pair(dev, st, base + (ch % 32) / 2, st.adc[ch - 1], st.adc[ch]);
    }
    st.next_channel = (ch + 1) % HV_DAC_CHANNELS;
    if (st.next_channel == 0) end_of_round(dev, st);
}

// Runs the conversions the conversion rate owes after `ms` more milliseconds.
void convert_for(SimDevice& dev, DacState& st, uint32_t ms) {
    const uint64_t owed = st.rate_acc + uint64_t(sim_od_get_uint(dev.od, HV_DAC_OBJ_CONV_RATE, 0)) * ms;
    st.rate_acc = static_cast<uint32_t>(owed % 1000);
    for (uint64_t n = owed / 1000; n > 0; --n) scan_step(dev, st);
}

// Runs the milliseconds after dev.tick_ms up to now_ms. Only the last of them can hold an
// emergency, the watchdog or a conversion that sends (next_tick sees to that), so the
// conversions before it run first, in one go: they depend on nothing that changes between
// frames.
void DacTick::operator()(SimDevice& dev, uint32_t now_ms) {
    convert_for(dev, st, now_ms - dev.tick_ms - 1);
    const uint32_t since_boot = now_ms - st.started_ms;
    while (!st.due.empty() && st.due.back().after_ms <= since_boot) {
        const SimHvDacEmcy e = st.due.back();
        st.due.pop_back();
        sim_dev_emcy(dev, e.code, e.error_register, NO_MANUFACTURER_BYTES);
    }
    const uint32_t watchdog = st.opt.watchdog_reboot_ms;
    if (watchdog != 0) {
        if (!st.watchdog_sent && since_boot >= watchdog) {
            st.watchdog_sent = true;
            sim_dev_emcy(dev, HV_DAC_EMCY_WATCHDOG, REG_GENERIC, NO_MANUFACTURER_BYTES);
        } else if (st.watchdog_sent && since_boot >= watchdog + WATCHDOG_REBOOT_MS) {
            sim_dev_reset(dev, true);  // rewrites this state through on_reset
            // The reboot takes this millisecond: the boot-up comes in the next one at the
            // earliest, however the bus's time is cut into advances.
            dev.boot_due_ms = std::max(dev.boot_due_ms, now_ms + 1);
            dev.tick_ms = dev.boot_due_ms - 1;
            return;
        }
    }
    convert_for(dev, st, 1);
}

// Whether the analogue inputs measured at the end of a round may enter or leave the error
// state (an emergency), given their noise.
bool temperature_event_possible(const DacState& st) {
    const int64_t hottest = *std::max_element(st.opt.temperature, st.opt.temperature + 4);
    const int64_t noise = std::max(st.opt.input_noise, 0);
    if (st.error_state) return hottest - noise <= int64_t(st.opt.temp_limit) - TEMP_HYSTERESIS;
    return hottest + noise > st.opt.temp_limit;
}

// The next time the DAC may send: a scheduled emergency, the watchdog, the next conversion
// that completes an ADC PDO pair, the end of a round when its inputs go out by PDO or may
// cross the temperature limit. Other conversions wait until the device next runs.
uint32_t next_tick(SimDevice& dev) {
    DacState* found = state_of(dev);
    if (!found) return dev.tick_ms + 1;  // a test's own tick hook: every millisecond
    const DacState& st = *found;
    const uint32_t from = dev.tick_ms;
    uint32_t due = SIM_NEVER;
    auto at_boot_plus = [&](uint32_t ms) { due = std::min(due, std::max(st.started_ms + ms, from + 1)); };
    if (!st.due.empty()) at_boot_plus(st.due.back().after_ms);
    if (st.opt.watchdog_reboot_ms != 0)
        at_boot_plus(st.opt.watchdog_reboot_ms + (st.watchdog_sent ? WATCHDOG_REBOOT_MS : 0));
    const uint32_t rate = static_cast<uint32_t>(sim_od_get_uint(dev.od, HV_DAC_OBJ_CONV_RATE, 0));
    if (rate == 0) return due;
    const bool operational = dev.nmt == SIM_NMT_OPERATIONAL;
    uint32_t nth = 0;  // the first conversion from now on that sends something
    if (operational && sim_od_get_uint(dev.od, HV_DAC_OBJ_ADC_PDO_ON, 0) == 1 && hv_dac_adc_cob_id(dev.node_id, 0) != 0)
        nth = st.next_channel % 2 == 1 ? 1 : 2;
    else if ((operational && sim_od_get_uint(dev.od, HV_DAC_OBJ_INPUT_IRQ, 0) == 1) || temperature_event_possible(st))
        nth = static_cast<uint32_t>(HV_DAC_CHANNELS - st.next_channel);
    if (nth == 0) return due;
    // The n-th conversion happens in the millisecond in which the owed thousandths reach n.
    const uint64_t wait = (uint64_t(nth) * 1000 - st.rate_acc + rate - 1) / rate;
    return static_cast<uint32_t>(std::min<uint64_t>(due, from + wait));
}

void on_reset(SimDevice& dev, bool node) {
    DacState* found = state_of(dev);
    if (!found) return;
    DacState& st = *found;
    const SimIdentity id = sim_hv_dac_identity(st.opt, dev.node_id);
    sim_od_set_uint(dev.od, HV_OBJ_DEVICE_TYPE, 0, id.device_type);
    sim_od_set_uint(dev.od, HV_OBJ_IDENTITY, 1, id.vendor_id);
    sim_od_set_uint(dev.od, HV_OBJ_IDENTITY, 2, id.product_code);
    sim_od_set_uint(dev.od, HV_OBJ_IDENTITY, 3, id.revision);
    sim_od_set_uint(dev.od, HV_OBJ_IDENTITY, 4, id.serial);
    st.started_ms = dev.now_ms + dev.boot_ms;
    st.due = st.opt.emergencies;
    std::stable_sort(st.due.begin(), st.due.end(),
                     [](const SimHvDacEmcy& a, const SimHvDacEmcy& b) { return a.after_ms > b.after_ms; });
    st.watchdog_sent = false;
    if (!node) return;
    // A reset node restarts the application: outputs from the stored setpoints, a fresh
    // reading of every channel and input, a new round of the scan.
    st.error_state = false;
    st.rate_acc = 0;
    st.next_channel = 0;
    for (int ch = 0; ch < HV_DAC_CHANNELS; ++ch) convert(dev, st, ch);
    measure_inputs(st);
}

uint32_t on_sdo_write(SimDevice& dev, SimOdEntry& e) {
    const uint64_t v = sim_od_get_uint(dev.od, e.index, e.subindex);
    switch (e.index) {
    case HV_DAC_OBJ_CONV_RATE:
        return v >= 1 && v <= HV_DAC_RATE_MAX ? 0 : SIM_ABORT_VALUE_RANGE;
    case HV_DAC_OBJ_SETPOINT:
        return v <= HV_DAC_SETPOINT_MAX ? 0 : SIM_ABORT_VALUE_RANGE;
    case HV_DAC_OBJ_ADC_PDO_ON:
        if (v > 1) return SIM_ABORT_VALUE_RANGE;
        return v == 1 && hv_dac_adc_cob_id(dev.node_id, 0) == 0 ? SIM_ABORT_DEVICE_STATE : 0;
    case HV_DAC_OBJ_INPUT_IRQ:
        if (v > 1) return SIM_ABORT_VALUE_RANGE;
        if (v == 0) {
            const uint8_t reg = static_cast<uint8_t>(sim_od_get_uint(dev.od, HV_OBJ_ERROR_REGISTER, 0));
            sim_dev_emcy(dev, HV_DAC_EMCY_INPUTS_OFF, reg, NO_MANUFACTURER_BYTES);
        }
        return 0;
    default:
        return 0;
    }
}

uint32_t on_sdo_read(SimDevice& dev, SimOdEntry& e) {
    const DacState* st = state_of(dev);
    if (!st) return 0;
    if (e.index == HV_DAC_OBJ_ADC && e.subindex >= 1 && e.subindex <= HV_DAC_CHANNELS)
        sim_od_set_uint(dev.od, e.index, e.subindex, static_cast<uint32_t>(st->adc[e.subindex - 1]));
    else if (e.index == HV_DAC_OBJ_INPUTS && e.subindex >= 1 && e.subindex <= HV_DAC_INPUTS)
        sim_od_set_uint(dev.od, e.index, e.subindex, static_cast<uint32_t>(st->inputs[e.subindex - 1]));
    return 0;
}

std::vector<SimOdEntry> entries(const SimHvDacOptions& opt, uint8_t node_id) {
    std::vector<SimOdEntry> l;
    sim_od_add_standard(l, sim_hv_dac_identity(opt, node_id));
    sim_od_add(l, sim_named(sim_od_string(0x1008, 0, SIM_CONST, "HV DAC 128", 10), "Manufacturer device name"));
    sim_od_add(
        l, sim_named(sim_od_u16(HV_DAC_OBJ_CONV_RATE, 0, SIM_RW, HV_DAC_RATE_DEFAULT, true), "ADC conversion rate"));
    sim_od_add(l, sim_named(sim_od_u8(HV_DAC_OBJ_ADC, 0, SIM_RO, HV_DAC_CHANNELS), "Highest sub-index supported"));
    sim_od_add(l, sim_named(sim_od_u8(HV_DAC_OBJ_SETPOINT, 0, SIM_RO, HV_DAC_CHANNELS), "Highest sub-index supported"));
    for (int ch = 1; ch <= HV_DAC_CHANNELS; ++ch) {
        const uint8_t sub = static_cast<uint8_t>(ch);
        sim_od_add(l, sim_named(sim_od_int(HV_DAC_OBJ_ADC, sub, SIM_INTEGER32, SIM_RO, 0), "ADC voltage"));
        sim_od_add(l, sim_named(sim_od_u16(HV_DAC_OBJ_SETPOINT, sub, SIM_RW, 0, true), "HV DAC setpoint"));
    }
    sim_od_add(l, sim_named(sim_od_u8(HV_DAC_OBJ_ADC_PDO_ON, 0, SIM_RW, 0), "ADC PDO enable"));
    sim_od_add(l, sim_named(sim_od_u8(HV_DAC_OBJ_INPUTS, 0, SIM_RO, HV_DAC_INPUTS), "Highest sub-index supported"));
    static const char* const DAC_INPUT_NAMES[HV_DAC_INPUTS] = {"Vref",          "Vpp",           "Temperature 1",
                                                               "Temperature 2", "Temperature 3", "Temperature 4"};
    for (int i = 0; i < HV_DAC_INPUTS; ++i)
        sim_od_add(l, sim_named(sim_od_int(HV_DAC_OBJ_INPUTS, static_cast<uint8_t>(i + 1), SIM_INTEGER32, SIM_RO, 0),
                                DAC_INPUT_NAMES[i]));
    sim_od_add(l, sim_named(sim_od_uint(HV_DAC_OBJ_INPUT_IRQ, 0, SIM_BOOLEAN, SIM_RW, 0),
                            "Analogue input global interrupt enable"));
    return l;
}

}  // namespace

SimIdentity sim_hv_dac_identity(const SimHvDacOptions& opt, uint8_t node_id) {
    SimIdentity id = opt.identity;
    if (id.serial == 0) id.serial = HV_DAC_SERIAL_BASE + node_id;
    return id;
}

int sim_hv_dac_make(uint8_t node_id, const SimHvDacOptions& opt, SimDevice& dev, std::string& err) {
    if (sim_dev_make(dev, node_id, entries(opt, node_id), err) != 0) return -1;
    dev.type_name = "hvdac";
    DacTick tick;
    tick.st.opt = opt;
    // xorshift needs a state other than 0.
    tick.st.rng = opt.seed != 0 ? opt.seed : 0x9E3779B9u ^ (uint32_t(node_id) * 0x01000193u);
    if (tick.st.rng == 0) tick.st.rng = 1;
    dev.hooks.on_tick = std::move(tick);
    dev.hooks.next_tick = next_tick;
    dev.hooks.on_reset = on_reset;
    dev.hooks.on_sdo_write = on_sdo_write;
    dev.hooks.on_sdo_read = on_sdo_read;
    return 0;
}

int sim_hv_dac_make_default(uint8_t node_id, SimDevice& dev, std::string& err) {
    return sim_hv_dac_make(node_id, SimHvDacOptions{}, dev, err);
}

SimHvDacOptions* sim_hv_dac_options(SimDevice& dev) {
    DacState* st = state_of(dev);
    return st ? &st->opt : nullptr;
}
