// quorvel-dcf's job (all steps) on a generated DCF of 500 objects, against a simulated
// device built from a matching EDS, on the simulated bus through the bus pump as the tool
// runs it: wall time of each step and objects per second, for a device that answers at once
// and one that answers after 1 ms. Run: bench/bench_quorvel_dcf [objects]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <glib.h>
#include <glib/gstdio.h>
#include "dcf_job.h"
#include "sim_bus.h"
#include "sim_eds_device.h"

namespace {

constexpr SimIdentity BENCH_IDENTITY{0x00000191, 0x000003A7, 0x00BE0500, 0x00010001, 500};

// A mix of types; strings need segmented transfers.
struct TypeOf {
    const char* code;
    const char* def;
    const char* value;
};
constexpr TypeOf TYPE_TABLE[] = {
    {"0x0005", "1", "0x2A"},     {"0x0006", "2", "0x1234"}, {"0x0007", "3", "0x12345678"},
    {"0x0004", "-4", "-123456"}, {"0x0008", "0.5", "2.75"}, {"0x0009", "default", "configured text"},
    {"0x0003", "-6", "-300"},    {"0x0001", "0", "1"},
};

// The device's EDS (default values) and the DCF (other values for every object, and the
// identity of the device), both listing `objects` parameters.
void write_files(const std::string& eds, const std::string& dcf, int objects) {
    std::ofstream e(eds), d(dcf);
    d << "[DeviceComissioning]\nNodeID=5\nNodeName=Bench rack\n\n";
    char head[64];
    const struct {
        const char* section;
        uint32_t value;
    } identity[] = {{"1000", BENCH_IDENTITY.device_type},
                    {"1018sub1", BENCH_IDENTITY.vendor_id},
                    {"1018sub2", BENCH_IDENTITY.product_code}};
    for (const auto& i : identity) {
        std::snprintf(head, sizeof head, "[%s]\n", i.section);
        d << head << "ParameterName=Identity\nDataType=0x0007\nAccessType=ro\nDefaultValue=" << i.value << "\n\n";
    }
    for (int i = 0; i < objects; ++i) {
        const TypeOf& t = TYPE_TABLE[i % (sizeof TYPE_TABLE / sizeof TYPE_TABLE[0])];
        std::snprintf(head, sizeof head, "[%04Xsub%X]\n", 0x2000 + i / 200, i % 200 + 1);
        const std::string common =
            std::string("ParameterName=Parameter ") + std::to_string(i) + "\nDataType=" + t.code + "\nAccessType=rw\n";
        e << head << common << "DefaultValue=" << t.def << "\n\n";
        d << head << common << "DefaultValue=" << t.def << "\nParameterValue=" << t.value << "\n\n";
    }
}

struct Figures {
    double seconds[DCF_STEP_COUNT] = {};
    int exit_code = -1;
};

Figures run_once(const std::string& eds, const std::string& dcf, uint32_t answer_delay_ms) {
    Figures f;
    SimEdsOptions opt_dev;
    opt_dev.has_identity = true;
    opt_dev.identity = BENCH_IDENTITY;
    SimDevice dev;
    std::string err;
    auto* sim = new SimBus;
    if (sim_eds_device_make(eds, 5, opt_dev, dev, err) != 0 || sim_bus_add_device(*sim, std::move(dev), err) != 0) {
        std::fprintf(stderr, "bench_quorvel_dcf: %s\n", err.c_str());
        delete sim;
        return f;
    }
    sim_bus_device(*sim, 5)->faults.answer_delay_ms = answer_delay_ms;
    DcfOptions opt;
    opt.bus_value = "sim";
    opt.node = 5;
    opt.dcf_path = dcf;
    DcfReport report;
    if (dcf_load(opt, &report, &err) != 0) {
        std::fprintf(stderr, "bench_quorvel_dcf: %s\n", err.c_str());
        delete sim;
        return f;
    }
    BusHooks out;
    out.received = dcf_frames;
    BusPump* pump = bus_pump_new(out);
    Bus* bus = bus_wrap(&BUS_SIM, sim);
    bus_pump_start(pump, bus, 5, nullptr);  // the poll period of quorvel-dcf
    dcf_wait_for_bus(bus, 10 * G_USEC_PER_SEC);
    dcf_run(opt, pump, &report);
    bus_pump_free(pump);
    for (int s = 0; s < DCF_STEP_COUNT; ++s) f.seconds[s] = report.steps[s].seconds;
    f.exit_code = report.exit_code;
    if (report.exit_code != 0) std::fprintf(stderr, "bench_quorvel_dcf: %s\n", report.verdict.c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int objects = argc > 1 ? std::atoi(argv[1]) : 500;
    gchar* dir = g_dir_make_tmp("bench_dcf_XXXXXX", nullptr);
    const std::string eds = std::string(dir) + "/device.eds";
    const std::string dcf = std::string(dir) + "/device.dcf";
    write_files(eds, dcf, objects);

    std::printf("quorvel-dcf, all steps, %d objects on the simulated bus (wall time per step, objects/s)\n", objects);
    std::printf(
        "  answer after | reset ms | identity ms |  write ms (obj/s) |   read ms (obj/s) | store+reset+verify ms "
        "(obj/s) | total ms\n");
    for (uint32_t delay : {0u, 1u}) {
        const Figures f = run_once(eds, dcf, delay);
        double total = 0;
        for (double s : f.seconds) total += s;
        auto rate = [&](DcfStep s) { return f.seconds[s] > 0 ? objects / f.seconds[s] : 0.0; };
        std::printf("  %7u ms   | %8.1f | %11.1f | %8.1f (%6.0f) | %8.1f (%6.0f) | %21.1f (%6.0f) | %8.1f%s\n", delay,
                    f.seconds[DCF_RESET] * 1000, f.seconds[DCF_IDENTITY] * 1000, f.seconds[DCF_WRITE] * 1000,
                    rate(DCF_WRITE), f.seconds[DCF_READ] * 1000, rate(DCF_READ), f.seconds[DCF_STORE] * 1000,
                    rate(DCF_STORE), total * 1000, f.exit_code == 0 ? "" : "  (run FAILED)");
    }
    g_remove(eds.c_str());
    g_remove(dcf.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
