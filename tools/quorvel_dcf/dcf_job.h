// quorvel-dcf's job: the steps that commission one node from one DCF, each selectable and
// always in this order (reset and boot-up, identity check, write, read back and compare,
// store and reset and verify), and what each step found, object by object.
//
//   DcfOptions opt;  opt.node = 5;  opt.dcf_path = "device.dcf";  opt.bus_value = "sim";
//   DcfReport report;
//   if (dcf_load(opt, &report, &why) != 0) { /* exit 2 */ }
//   BusPump* pump = ...;                    // the bus, running (bus_pump.h)
//   dcf_run(opt, pump, &report);            // the CANopen library runs inside
//   return report.exit_code;
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "bus_pump.h"
#include "dd_reader.h"

enum DcfStep : uint8_t { DCF_RESET, DCF_IDENTITY, DCF_WRITE, DCF_READ, DCF_STORE, DCF_STEP_COUNT };

struct DcfStepName {
    const char* name;      // in --steps, the table and the JSON report
    const char* progress;  // the progress line's verb
};
constexpr DcfStepName DCF_STEPS[DCF_STEP_COUNT] = {
    {"reset", "resetting"}, {"identity", "identifying"}, {"write", "writing"},
    {"read", "reading"},    {"store", "verifying"},
};
constexpr unsigned DCF_ALL_STEPS = (1u << DCF_STEP_COUNT) - 1;

// Exit status of quorvel-dcf.
constexpr int DCF_EXIT_OK = 0;         // every step of the run passed
constexpr int DCF_EXIT_FAULTS = 1;     // values that differ, SDO errors, a failed store
constexpr int DCF_EXIT_USAGE = 2;      // wrong usage, a DCF or bus that can not be opened
constexpr int DCF_EXIT_IDENTITY = 3;   // the device is not the one the DCF describes
constexpr int DCF_EXIT_NO_DEVICE = 4;  // nothing answered on the node

struct DcfOptions {
    std::string bus_value;    // as --bus takes it
    std::string sim_devices;  // --sim, for the simulated bus
    std::string dcf_path;
    uint8_t node = 0;                // 1..127
    unsigned steps = DCF_ALL_STEPS;  // bit (1 << DcfStep) per step
    uint32_t sdo_timeout_ms = 600;
    uint8_t store_subindex = 1;  // sub-index of 1010h the store step writes
    bool progress = false;       // progress line on stderr
};

enum class DcfOutcome : uint8_t { not_run, ok, differs, failed };

// One object in one of the steps that move objects (write, read, store's verification).
struct DcfTransfer {
    DcfOutcome outcome = DcfOutcome::not_run;
    int16_t result = 1;  // SDO result, or the reader's code when nothing ran
    uint32_t abort_code = 0;
    std::string value;  // the value read (read and verification)
};

struct DcfObject {
    uint16_t index = 0;
    uint8_t subindex = 0;
    std::string name;
    std::string type;
    std::string dcf_value;
    DcfTransfer step[DCF_STEP_COUNT];  // DCF_WRITE, DCF_READ, DCF_STORE
};

struct DcfStepResult {
    DcfOutcome outcome = DcfOutcome::not_run;
    double seconds = 0;
    std::string text;  // why it failed or was not run; "" when it passed
};

struct DcfReport {
    std::string bus_value;
    uint8_t node = 0;
    std::string dcf_path;
    uint8_t store_subindex = 1;
    DdIdentity dcf_identity{};
    std::vector<std::string> dcf_errors;  // the reader's error texts
    bool device_known = false;            // the identity step read something
    DdIdentity device_identity{};
    std::vector<DcfObject> objects;
    DcfStepResult steps[DCF_STEP_COUNT];
    int exit_code = DCF_EXIT_OK;
    std::string verdict;  // one line: "PASS: ..." or "FAIL: ..."
};

// Loads the DCF for the node into the reader and lists its objects in the report. Returns
// 0, or DCF_EXIT_USAGE with *why set when the file can not be read or lists no object.
int dcf_load(const DcfOptions& opt, DcfReport* report, std::string* why);
// Runs the chosen steps on the pump's bus (which must be running): starts the CANopen
// library, sends through the pump, stops the library again. Sets the exit code and verdict.
void dcf_run(const DcfOptions& opt, BusPump* pump, DcfReport* report);
// Runs the main loop until the bus is up (bus_ready); false after timeout_us.
bool dcf_wait_for_bus(Bus* bus, int64_t timeout_us);
// The frames handler of the job (BusHooks::received): hand it every batch the pump
// delivers. Capture times do not matter to it.
void dcf_frames(const CanMsg* frames, int count, const int64_t* capture_us);
// "1017h.00".
std::string dcf_object_name(uint16_t index, uint8_t subindex);
// A failed transfer as text: "SDO abort code 0x06010002 (Attempt to write a read only
// object)", "SDO transaction timeout", ...
std::string dcf_failure_text(int16_t result, uint32_t abort_code);
