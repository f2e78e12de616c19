// quorvel-dcf's job in this process, against simulated devices whose faults the tests set:
// a device that forgets a value after the reset, one that falls silent half-way, one of
// another kind, objects it refuses, and steps chosen on their own. The simulated bus's log
// shows what reached the device.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <glib.h>
#include "co_result.h"
#include "dcf_job.h"
#include "dcf_report.h"
#include "sim_bus.h"
#include "sim_devices.h"

namespace {

std::string source(const std::string& rel) { return std::string(QV_SOURCE) + "/" + rel; }
const std::string SAMPLE_DCF = source("examples/sample_device.dcf");

class DcfJob : public ::testing::Test {
  protected:
    void TearDown() override { bus_pump_free(pump); }

    // Puts a device of `type` on node 5 of the simulated bus and returns it.
    SimDevice* add(const char* type, uint8_t node = 5) {
        SimDevice dev;
        std::string err;
        EXPECT_EQ(sim_make_device(type, node, dev, err), 0) << err;
        EXPECT_EQ(sim_bus_add_device(*sim, std::move(dev), err), 0) << err;
        return sim_bus_device(*sim, node);
    }
    // Runs the job with the DCF; the bus and its pump stay until the test ends.
    int run(const std::string& dcf = SAMPLE_DCF) {
        opt.bus_value = "sim";
        opt.node = 5;
        opt.dcf_path = dcf;
        std::string why;
        EXPECT_EQ(dcf_load(opt, &report, &why), 0) << why;
        BusHooks out;
        out.received = dcf_frames;
        pump = bus_pump_new(out);
        Bus* bus = bus_wrap(&BUS_SIM, sim);
        bus_pump_start(pump, bus, 5, nullptr);
        EXPECT_TRUE(dcf_wait_for_bus(bus, 10 * G_USEC_PER_SEC));
        dcf_run(opt, pump, &report);
        return report.exit_code;
    }
    const DcfObject& object(uint16_t index, uint8_t sub = 0) const {
        for (const DcfObject& o : report.objects)
            if (o.index == index && o.subindex == sub) return o;
        ADD_FAILURE() << "no object " << dcf_object_name(index, sub);
        return report.objects.front();
    }
    // Frames the master sent to the device's SDO server that match `pick`.
    int requests(const std::function<bool(const CanMsg&)>& pick) const {
        int n = 0;
        for (const SimLogEntry& e : sim->log)
            if (e.dir == SIM_TO_DEVICES && e.msg.id == 0x605 && pick(e.msg)) ++n;
        return n;
    }
    static bool download(const CanMsg& m) { return (m.data[0] >> 5) == 1; }

    SimBus* sim = new SimBus;  // the bus owns it once the pump runs
    BusPump* pump = nullptr;
    DcfOptions opt;
    DcfReport report;
};

TEST_F(DcfJob, AValueTheDeviceForgetsAtTheResetFailsTheRunAndIsNamed) {
    add("sample")->faults.unsaved_index = 0x2001;
    EXPECT_EQ(run(), DCF_EXIT_FAULTS);
    const DcfObject& o = object(0x2001);
    EXPECT_EQ(o.step[DCF_READ].outcome, DcfOutcome::ok);        // written and read back fine
    EXPECT_EQ(o.step[DCF_STORE].outcome, DcfOutcome::differs);  // back at its default after the reset
    EXPECT_EQ(o.step[DCF_STORE].value, "0x04");
    EXPECT_EQ(dcf_result_text(o), "differs after the reset");
    EXPECT_EQ(dcf_result_text(object(0x2002)), "OK");
    EXPECT_EQ(report.verdict, "FAIL: 1 object differs: 2001h.00 Input filter constant");
    EXPECT_NE(dcf_table_text(report).find("2001h.00  Input filter constant"), std::string::npos);
}

TEST_F(DcfJob, ADeviceThatFallsSilentEndsTheRunAfterAFewTimeouts) {
    SimDevice* dev = add("sample");
    int writes = 0;
    dev->hooks.on_sdo_write = [&writes](SimDevice& d, SimOdEntry&) -> uint32_t {
        if (++writes == 3) d.faults.silent = true;  // from this write on nothing is answered
        return 0;
    };
    opt.sdo_timeout_ms = 100;
    EXPECT_EQ(run(), DCF_EXIT_FAULTS);  // it answered before, so a device is there
    EXPECT_EQ(report.steps[DCF_WRITE].text, "the device stopped answering");
    EXPECT_EQ(report.steps[DCF_READ].outcome, DcfOutcome::not_run);
    EXPECT_EQ(report.steps[DCF_STORE].outcome, DcfOutcome::not_run);
    int timed_out = 0, not_run = 0;
    for (const DcfObject& o : report.objects) {
        timed_out += o.step[DCF_WRITE].result == CO_ERR_TIMEOUT;
        not_run += o.step[DCF_WRITE].outcome == DcfOutcome::not_run;
    }
    EXPECT_EQ(timed_out, 3);
    EXPECT_EQ(not_run, static_cast<int>(report.objects.size()) - 5);
    EXPECT_NE(report.verdict.find("write: the device stopped answering"), std::string::npos) << report.verdict;
}

TEST_F(DcfJob, ADeviceOfAnotherKindGetsNothingWritten) {
    add("generic");
    EXPECT_EQ(run(), DCF_EXIT_IDENTITY);
    EXPECT_EQ(requests(download), 0);
    EXPECT_NE(report.verdict.find("product code 0x00010203 in the DCF, 0x00000001 in the device"), std::string::npos)
        << report.verdict;
}

TEST_F(DcfJob, ObjectsTheDeviceRefusesKeepTheStoreFromRunning) {
    add("sample");
    EXPECT_EQ(run(source("tests/tools/fixtures/aborted_object.dcf")), DCF_EXIT_FAULTS);
    const DcfObject& missing = object(0x2100);
    EXPECT_EQ(missing.step[DCF_WRITE].abort_code, 0x06020000u);
    EXPECT_EQ(dcf_result_text(missing),
              "write: SDO abort code 0x06020000 (Object does not exist in the object dictionary)");
    EXPECT_EQ(dcf_result_text(object(0x1001)),
              "write: SDO abort code 0x06010002 (Attempt to write a read only object)");
    EXPECT_EQ(dcf_result_text(object(0x2001)), "OK");
    EXPECT_EQ(report.steps[DCF_STORE].outcome, DcfOutcome::not_run);
    EXPECT_EQ(requests([](const CanMsg& m) { return m.data[1] == 0x10 && m.data[2] == 0x10; }), 0) << "no save";
}

TEST_F(DcfJob, OnlyTheChosenStepsRun) {
    add("sample");
    opt.steps = 1u << DCF_READ;
    EXPECT_EQ(run(), DCF_EXIT_FAULTS);  // the device still holds its defaults
    EXPECT_EQ(requests(download), 0);
    for (const SimLogEntry& e : sim->log) EXPECT_NE(e.msg.id, 0u) << "no NMT command";
    EXPECT_EQ(dcf_result_text(object(0x2001)), "differs from the DCF");
    EXPECT_EQ(dcf_result_text(object(0x1014)), "OK");  // the EMCY COB-ID follows the node alike
    EXPECT_EQ(report.steps[DCF_RESET].outcome, DcfOutcome::not_run);
    EXPECT_TRUE(report.steps[DCF_RESET].text.empty());
}

TEST(DcfJson, StringsAreEscapedAndAnyBytesGiveValidJson) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnl\n\x01", "\"tab\\u0009nl\\u000A\\u0001\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // UTF-8 stays
        {"caf\xE9", "\"caf\\u00E9\""},       // not UTF-8: read as Latin-1
    };
    for (const auto& c : cases) EXPECT_EQ(dcf_json_string(c.in), c.out) << c.in;
}

}  // namespace
