// The commissioning steps of quorvel-dcf over the CANopen library, the reader's transfers
// and the device steps every program shares (dd_device.h).
#include "dcf_job.h"
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <glib.h>
#include "canopen.h"
#include "co_abort.h"
#include "dcf_host.h"
#include "dd_device.h"
#include "dd_transfer.h"
#include "st_transaction.h"

namespace {

// A step gives up after this many SDO timeouts in a row: the device has stopped answering,
// and every further object would cost another timeout.
constexpr int TIMEOUTS_TO_GIVE_UP = 3;

// Trailing blanks of the reader's value texts (REAL32 values are padded) go.
std::string trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // A text of only blanks becomes empty; leading and inner blanks stay, so "1.5   " becomes
    // "1.5".
    return s;
}

// Everything the steps share while the job runs.
struct Run {
    // Both members are references, so the options and the report must outlive the Run; dcf_run
    // builds it on its stack for the length of one job.
    const DcfOptions& opt;
    DcfReport& report;
    // conclude reads this flag to tell a node where nothing answered from a device that answered
    // but failed.
    bool answered = false;  // the device has answered something (boot-up, SDO answer or abort)
    // Set only by each_object; timed returns its negation, which ends the run after that step.
    bool gave_up = false;   // the device stopped answering
};

// Results of a transfer in which the device sent an answer, good or not.
bool answered_result(int16_t result) {
    // Success and the protocol errors count as an answer; timeouts, missing responses and the
    // reader's own refusal codes count as neither.
    for (int16_t r : {CO_OK, CO_ERR_ABORTED, CO_ERR_COMMAND, CO_ERR_MISMATCH, CO_ERR_SIZE, CO_ERR_TOGGLE})
        if (result == r) return true;
    return false;
}

// The two results each_object counts toward giving up on a silent device.
bool silent_result(int16_t result) { return result == CO_ERR_TIMEOUT || result == CO_ERR_NO_RESPONSE; }

void progress(const Run& run, DcfStep step, size_t done, const DcfObject* o) {
    // The line is rewritten in place: carriage return plus the erase-line sequence, truncated to
    // 95 characters by snprintf.
    if (!run.opt.progress) return;
    char line[96];
    // Whole-node steps (reset, identity, the store command) pass no object and show the node
    // instead.
    if (o)
        std::snprintf(line, sizeof line, "\r\033[K%s %zu/%zu %s", DCF_STEPS[step].progress, done,
                      run.report.objects.size(), dcf_object_name(o->index, o->subindex).c_str());
    else
        std::snprintf(line, sizeof line, "\r\033[K%s node %u", DCF_STEPS[step].progress, run.opt.node);
    std::fputs(line, stderr);
}

void progress_end(const Run& run) {
    if (run.opt.progress) std::fputs("\r\033[K", stderr);
}

// Resets the node, waits for its boot-up (the library's latch) and sends it to
// pre-operational, where a device takes every parameter. False when it did not boot.
bool reset_node() {
    // Only a boot-up state after the reset counts; any other state means the node did not boot.
    co_reset_and_wait();
    if (co_node_state != CO_STATE_BOOTUP) return false;
    co_nmt_command(CO_NMT_PREOPERATIONAL);
    co_tick_wait(1);
    return true;
}

std::string identity_field(const char* label, uint32_t dcf, uint32_t device) {
    char text[96];
    // For example "vendor-ID", 0x4A5 and 0x3A7 give "vendor-ID 0x000004A5 in the DCF, 0x000003A7
    // in the device".
    std::snprintf(text, sizeof text, "%s 0x%08X in the DCF, 0x%08X in the device", label, dcf, device);
    return text;
}

DcfOutcome step_identity(Run& run) {
    DcfReport& r = run.report;
    // Cleared so that a result left by an earlier transfer is not taken as an answer to this
    // identity read.
    co_err_result = 0;
    r.device_identity = dd_read_identity();
    r.device_known = r.device_identity.present != 0;
    // A device that read back nothing still counts as answering when the last transfer ended in an
    // answer such as an abort.
    if (r.device_known || answered_result(co_err_result)) run.answered = true;
    DcfStepResult& s = r.steps[DCF_IDENTITY];
    switch (dd_compare_identity(r.dcf_identity, r.device_identity)) {
    case DdIdMatch::match:
        return DcfOutcome::ok;
    case DdIdMatch::differs: {
        const DdIdentity& f = r.dcf_identity;
        const DdIdentity& d = r.device_identity;
        std::string text;
        auto add = [&](const char* label, uint32_t a, uint32_t b) {
            // Only device type, vendor-ID and product code are listed; fields that agree are
            // skipped and the rest are joined with "; ".
            if (a != b) text += (text.empty() ? "" : "; ") + identity_field(label, a, b);
        };
        add("device type", f.device_type, d.device_type);
        add("vendor-ID", f.vendor_id, d.vendor_id);
        add("product code", f.product_code, d.product_code);
        s.text = text;
        return DcfOutcome::failed;
    }
    case DdIdMatch::device_incomplete:
        // Names the object whose read failed, using the library's last error index, subindex,
        // result and abort code.
        s.text = "the device's identity could not be read: " + dcf_object_name(co_err_index, co_err_subindex) + " " +
                 dcf_failure_text(co_err_result, co_err_abort_code);
        return DcfOutcome::failed;
    case DdIdMatch::file_incomplete:
        s.text = "the DCF does not give device type, vendor-ID and product code";
        return DcfOutcome::failed;
    }
    // Reached only by a value outside the four listed cases.
    return DcfOutcome::failed;
}

// Runs `transfer` for every object; counts timeouts in a row and gives up after a few.
template <class Transfer>
DcfOutcome each_object(Run& run, DcfStep step, Transfer&& transfer) {
    // Outcomes rank failed over differs over ok, and the worst one seen is returned.
    DcfOutcome worst = DcfOutcome::ok;
    int timeouts = 0;
    for (size_t i = 0; i < run.report.objects.size(); ++i) {
        DcfObject& o = run.report.objects[i];
        progress(run, step, i + 1, &o);
        DcfTransfer& t = o.step[step];
        // Rows are 1-based, and dcf_load filled objects in row order, so object i is reader row i
        // + 1.
        transfer(static_cast<int>(i + 1), t);
        if (answered_result(t.result)) run.answered = true;
        if (t.outcome == DcfOutcome::failed)
            worst = DcfOutcome::failed;
        else if (t.outcome == DcfOutcome::differs && worst == DcfOutcome::ok)
            worst = DcfOutcome::differs;
        // Any non-silent result resets the count, so only consecutive timeouts add up: timeout,
        // timeout, abort, timeout counts 1, 2, 0, 1.
        timeouts = silent_result(t.result) ? timeouts + 1 : 0;
        if (timeouts >= TIMEOUTS_TO_GIVE_UP) {
            run.gave_up = true;
            // The objects after this one keep their not-run transfers, and the step reports failed
            // whatever the earlier outcomes were.
            run.report.steps[step].text = "the device stopped answering";
            return DcfOutcome::failed;
        }
    }
    return worst;
}

void write_one(int row, DcfTransfer& t) {
    const DdTransfer w = dd_write_object(row);
    // A nonzero reader code means the reader refused the transfer; it is stored in place of the
    // CANopen result so that one field carries either.
    t.result = w.code != 0 ? w.code : w.result;
    t.abort_code = w.abort_code;
    t.outcome = w.code == 0 && w.result == CO_OK ? DcfOutcome::ok : DcfOutcome::failed;
}

void check_one(int row, DcfTransfer& t) {
    DdRowText text{};
    const DdCheck c = dd_check_object(row, &text);
    t.result = c.code != 0 ? c.code : c.result;
    t.abort_code = c.abort_code;
    // The read value is kept only when the transfer succeeded; a failed read leaves t.value empty.
    if (c.code == 0 && c.result == CO_OK) t.value = trimmed(text.read_value);
    t.outcome = c.code != 0 || c.result != CO_OK ? DcfOutcome::failed
                : c.differs                      ? DcfOutcome::differs
                                                 : DcfOutcome::ok;
}

DcfOutcome step_store(Run& run) {
    DcfStepResult& s = run.report.steps[DCF_STORE];
    progress(run, DCF_STORE, 0, nullptr);
    // The store goes to object 1010h at the chosen subindex; any result other than OK fails the
    // step with the SDO abort code.
    const int16_t stored = dd_store_command(DD_STORE, run.opt.store_subindex);
    if (answered_result(stored)) run.answered = true;
    if (stored != CO_OK) {
        char where[40];
        // For example subindex 1 gives the prefix "1010h sub 1: ".
        std::snprintf(where, sizeof where, "1010h sub %u: ", run.opt.store_subindex);
        s.text = where + dcf_failure_text(stored, co_sdo_abort_code);
        return DcfOutcome::failed;
    }
    // The node is reset so that the following check compares the DCF with what the device loaded
    // from storage at boot.
    if (!reset_node()) {
        s.text = "no boot-up after the reset that follows the store";
        return DcfOutcome::failed;
    }
    // The results land in each object's DCF_STORE slot, apart from the write and read results.
    return each_object(run, DCF_STORE, check_one);
}

// Runs one step with its duration; false when the run must end here.
template <class Body>
bool timed(Run& run, DcfStep step, Body&& body) {
    const gint64 start = g_get_monotonic_time();
    DcfStepResult& s = run.report.steps[step];
    s.outcome = body();
    // Monotonic microseconds divided by G_USEC_PER_SEC: 2,500,000 µs is reported as 2.5 seconds.
    s.seconds = static_cast<double>(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
    progress_end(run);
    // Returns whether the run may go on, not whether the step passed; callers check the outcome
    // separately.
    return !run.gave_up;
}

// For example 1 gives "1 object" and 0 or 2 give "0 objects" or "2 objects".
std::string count_text(size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The worst outcome decides the exit status; the verdict names what was found.
void conclude(Run& run) {
    DcfReport& r = run.report;
    const DcfStepResult& reset = r.steps[DCF_RESET];
    const DcfStepResult& identity = r.steps[DCF_IDENTITY];
    // With no answer at all, a failed reset, a give-up or a failed identity step all mean no
    // device, not a faulty one.
    if (!run.answered &&
        (reset.outcome == DcfOutcome::failed || run.gave_up || identity.outcome == DcfOutcome::failed)) {
        r.exit_code = DCF_EXIT_NO_DEVICE;
        r.verdict = "FAIL: no device answered on node " + std::to_string(r.node);
        return;
    }
    // Here the device answered, so a failed identity step means a mismatch or an unusable
    // identity, and no object results are listed.
    if (identity.outcome == DcfOutcome::failed) {
        r.exit_code = DCF_EXIT_IDENTITY;
        r.verdict = "FAIL: the device is not the one the DCF describes (" + identity.text + "); nothing written";
        return;
    }
    std::vector<std::string> failed, differ;
    for (const DcfObject& o : r.objects) {
        bool bad = false, off = false;
        for (const DcfTransfer& t : o.step) {
            // An object counts as failed if any of its steps failed, and as differing only when
            // none failed.
            bad |= t.outcome == DcfOutcome::failed;
            off |= t.outcome == DcfOutcome::differs;
        }
        const std::string label = dcf_object_name(o.index, o.subindex) + " " + o.name;
        if (bad)
            failed.push_back(label);
        else if (off)
            differ.push_back(label);
    }
    std::string problems;
    auto name_some = [](const std::vector<std::string>& list) {
        std::string s;
        // At most three names, then ", ...": five failures list the first three.
        for (size_t i = 0; i < list.size() && i < 3; ++i) s += (i ? ", " : "") + list[i];
        if (list.size() > 3) s += ", ...";
        return s;
    };
    if (!failed.empty()) problems += count_text(failed.size(), "object") + " failed: " + name_some(failed);
    if (!differ.empty())
        problems += (problems.empty() ? "" : "; ") + count_text(differ.size(), "object") + " differ" +
                    (differ.size() == 1 ? "s" : "") + ": " + name_some(differ);
    for (int i = 0; i < DCF_STEP_COUNT; ++i)
        if (r.steps[i].outcome == DcfOutcome::failed && !r.steps[i].text.empty())
            problems += (problems.empty() ? "" : "; ") + std::string(DCF_STEPS[i].name) + ": " + r.steps[i].text;
    // Any failed object, differing object or failed step with a text makes the run fail with
    // DCF_EXIT_FAULTS.
    if (!problems.empty()) {
        r.exit_code = DCF_EXIT_FAULTS;
        r.verdict = "FAIL: " + problems;
        return;
    }
    std::string done;
    const struct {
        DcfStep step;
        const char* what;
    } deeds[] = {{DCF_IDENTITY, "identity matches"},
                 {DCF_WRITE, "written"},
                 {DCF_READ, "read back"},
                 {DCF_STORE, "stored and verified after a reset"}};
    // Only steps that ran and passed are named; with just reset and write chosen the verdict reads
    // "PASS: node N, M objects: written".
    for (const auto& d : deeds)
        if (r.steps[d.step].outcome == DcfOutcome::ok) done += (done.empty() ? "" : ", ") + std::string(d.what);
    r.exit_code = DCF_EXIT_OK;
    r.verdict = "PASS: node " + std::to_string(r.node) + ", " + count_text(r.objects.size(), "object") +
                (done.empty() ? "" : ": " + done);
}

}  // namespace

std::string dcf_failure_text(int16_t result, uint32_t abort_code) {
    // The reader's own codes (below -100) refuse a transfer before anything is sent.
    if (result <= -100) return "not transferred (reader error " + std::to_string(result) + ")";
    char text[ST_TRANSACTION_SIZE];
    st_transaction_text(result, abort_code, text, sizeof text);
    std::string s = text;
    if (result == CO_ERR_ABORTED)
        if (const char* why = co_abort_text(abort_code)) s += std::string(" (") + why + ")";
    return s;
}

std::string dcf_object_name(uint16_t index, uint8_t subindex) {
    char text[16];
    // For example index 0x1017, subindex 0 gives "1017h.00".
    std::snprintf(text, sizeof text, "%04Xh.%02X", index, subindex);
    return text;
}

int dcf_load(const DcfOptions& opt, DcfReport* report, std::string* why) {
    // Filled first, so the report names the bus, node and file even when loading fails.
    report->bus_value = opt.bus_value;
    report->node = opt.node;
    report->dcf_path = opt.dcf_path;
    report->store_subindex = opt.store_subindex;
    // Checked before the reader runs so that an unreadable path fails with the system's reason
    // from errno.
    if (access(opt.dcf_path.c_str(), R_OK) != 0) {
        *why = "--dcf " + opt.dcf_path + ": " + g_strerror(errno);
        return DCF_EXIT_USAGE;
    }
    dd_load(opt.dcf_path.c_str());
    // An identity the check can not use is listed item by item with the reader's reason.
    if (opt.steps & (1u << DCF_IDENTITY)) dd_check_identity(DD_ID_COMPARED);
    for (int n = 1; n <= dd_error_count(); ++n) {
        char text[DD_ERROR_TEXT_SIZE];
        dd_error_text(n, text);
        report->dcf_errors.push_back(text);
    }
    // Copied before dd_apply_node, so the report keeps the identity exactly as the reader loaded
    // it.
    report->dcf_identity = dd_file_identity;
    dd_apply_node(opt.node);
    report->objects.clear();
    DdRowText t;
    // Reads rows from 1 until dd_row_text fails; the order here fixes the row numbers each_object
    // passes on.
    for (int row = 1; dd_row_text(&t, row) == 0; ++row) {
        const DdObject* o = dd_object(row);
        DcfObject obj;
        obj.index = o->index;
        obj.subindex = o->subindex;
        obj.name = t.name;
        obj.type = t.data_type;
        obj.dcf_value = trimmed(t.file_value);
        report->objects.push_back(std::move(obj));
    }
    // A DCF that yields no object is a usage error, with the reader's first error as the likely
    // cause.
    if (report->objects.empty()) {
        *why = "--dcf " + opt.dcf_path + ": no object with a value to write" +
               (report->dcf_errors.empty() ? "" : " (" + report->dcf_errors.front() + ")");
        return DCF_EXIT_USAGE;
    }
    return 0;
}

bool dcf_wait_for_bus(Bus* bus, int64_t timeout_us) {
    const gint64 until = g_get_monotonic_time() + timeout_us;
    // The 5 ms timer keeps the blocking main-context iteration waking up, so the deadline is
    // checked even while no other event arrives.
    const guint wake = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!bus_ready(bus) && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return bus_ready(bus);
}

void dcf_frames(const CanMsg* frames, int count, const int64_t*) {
    // The timestamps are ignored, and a negative count gives an empty batch.
    std::vector<CanMsg> batch(frames, frames + (count > 0 ? count : 0));
    co_handle_frames(batch.data(), count);
}

void dcf_run(const DcfOptions& opt, BusPump* pump, DcfReport* report) {
    Run run{opt, *report};
    // The pump is set for the whole job and cleared after co_stop, so later frames from the
    // library are refused.
    dcf_host_use(pump);
    co_init();
    co_sdo_timeout_ms = opt.sdo_timeout_ms;
    co_node_id = opt.node;
    // Each step is chosen by its bit in opt.steps: bit DCF_RESET, bit DCF_IDENTITY and so on.
    auto chosen = [&](DcfStep s) { return (opt.steps & (1u << s)) != 0; };
    auto passed = [&](DcfStep s) { return report->steps[s].outcome == DcfOutcome::ok; };

    bool go = true;
    if (chosen(DCF_RESET)) {
        go = timed(run, DCF_RESET, [&] {
            progress(run, DCF_RESET, 0, nullptr);
            if (reset_node()) {
                run.answered = true;
                return DcfOutcome::ok;
            }
            report->steps[DCF_RESET].text = "no boot-up from node " + std::to_string(opt.node);
            return DcfOutcome::failed;
        });
        // Continuing needs both a run that has not given up and a reset that passed.
        go = go && passed(DCF_RESET);
    }
    if (go && chosen(DCF_IDENTITY)) {
        // The return of timed is unused here: only a passed identity lets the later steps run.
        timed(run, DCF_IDENTITY, [&] {
            progress(run, DCF_IDENTITY, 0, nullptr);
            return step_identity(run);
        });
        // A device that does not match the DCF gets nothing written.
        go = passed(DCF_IDENTITY);
    }
    if (go && chosen(DCF_WRITE)) go = timed(run, DCF_WRITE, [&] { return each_object(run, DCF_WRITE, write_one); });
    if (go && chosen(DCF_READ)) go = timed(run, DCF_READ, [&] { return each_object(run, DCF_READ, check_one); });
    if (go && chosen(DCF_STORE)) {
        // What an earlier step found wrong is not made permanent.
        const bool clean = (!chosen(DCF_WRITE) || passed(DCF_WRITE)) && (!chosen(DCF_READ) || passed(DCF_READ));
        if (clean)
            timed(run, DCF_STORE, [&] { return step_store(run); });
        else
            report->steps[DCF_STORE].text = "not stored: an earlier step found faults";
    }
    // Steps chosen but not reached say why.
    for (int s = 0; s < DCF_STEP_COUNT; ++s)
        if (chosen(static_cast<DcfStep>(s)) && report->steps[s].outcome == DcfOutcome::not_run &&
            report->steps[s].text.empty())
            report->steps[s].text = "not run: an earlier step failed";
    co_stop();
    dcf_host_use(nullptr);
    // Runs last, because its verdict reads every step's outcome and every object's transfers.
    conclude(run);
}
