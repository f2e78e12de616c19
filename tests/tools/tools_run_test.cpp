// The programs quorvel-dcf and quorvel-sim as a user or a script runs them: exit status and
// output of each outcome, the JSON report read by Python's json module, bad usage, and both
// programs in two processes on one bus (a loopback socketcand hub), each with its log.
#include <gtest/gtest.h>
#include <csignal>
#include <algorithm>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "candump.h"
#include "temp_dir.h"

namespace {

std::string source(const std::string& rel) { return std::string(QV_SOURCE) + "/" + rel; }
const std::string SAMPLE_DCF = source("examples/sample_device.dcf");

// status is the exit code, or 128 plus the signal number when the program was killed, as a shell
// reports it; -1 only until run fills it in.
struct Result {
    int status = -1;
    std::string out, err;
};

// args is taken by value because argv holds pointers into its strings, which must stay alive
// through the spawn. With G_SPAWN_DEFAULT the PATH is not searched, so the first argument must
// name the program by its path.
Result run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    Result r;
    gchar* out = nullptr;
    gchar* err = nullptr;
    GError* e = nullptr;
    gint wait = 0;
    // A failed spawn is recorded as a test failure with GLib's message, but a Result is still
    // returned.
    EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &e))
        << (e ? e->message : "");
    g_clear_error(&e);
    r.out = out ? out : "";
    r.err = err ? err : "";
    g_free(out);
    g_free(err);
    // E.g. a program ended by SIGKILL, signal 9, gives 137.
    r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return r;
}

Result dcf(std::vector<std::string> args) {
    args.insert(args.begin(), QV_DCF_EXE);
    return run(args);
}

// A program running beside the test, its standard input and error as pipes.
struct Child {
    // pid 0 means there is no child left to wait for; stop, finish and the destructor all check
    // it.
    GPid pid = 0;
    int in_fd = -1, out_fd = -1, err_fd = -1;
    std::string out, err;

    explicit Child(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        GError* e = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD keeps the child waitable until finish calls waitpid, so its
        // exit status can still be read after it has ended.
        g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                 &in_fd, &out_fd, &err_fd, &e);
        EXPECT_EQ(e, nullptr) << (e ? e->message : "");
        g_clear_error(&e);
    }
    // Reads the pipe until `text` has appeared in it; false at end of output.
    static bool wait_for(int fd, std::string& got, const std::string& text) {
        char buf[512];
        // got keeps everything read so far and is searched from its start, so text read by an
        // earlier call still counts. The read blocks while the child neither writes nor closes the
        // pipe.
        while (got.find(text) == std::string::npos) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    bool stdout_has(const std::string& text) { return wait_for(out_fd, out, text); }
    bool stderr_has(const std::string& text) { return wait_for(err_fd, err, text); }
    // The signal goes out first; finish then collects the stderr written up to the end and the
    // exit status.
    int stop(int signum) {
        if (pid) kill(pid, signum);
        return finish();
    }
    int finish() {
        if (!pid) return -1;
        // Closing the child's standard input is what tells the hub to end, since it stops when its
        // stdin closes.
        close(in_fd);
        // A marker that never appears makes wait_for read stderr up to end of file, so err holds
        // everything the child wrote before the wait.
        wait_for(err_fd, err, "\x01never");  // to the end of its output
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {out_fd, err_fd}) close(fd);
        g_spawn_close_pid(pid);
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A child still running when the test returns, e.g. after a failed ASSERT, is killed and
    // reaped so no process outlives the test.
    ~Child() {
        if (pid) stop(SIGKILL);
    }
};

// The frames of a candump log as "ID#DATA" texts, in order.
std::vector<std::string> frames_of(const std::string& log) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A last line without a newline is still taken; start then jumps to the end of the log.
        start = end == std::string::npos ? log.size() : end + 1;
        CandumpRecord rec;
        std::string why;
        if (candump_parse(line, &rec, &why) != CANDUMP_FRAME) continue;
        // The text after the last space is kept, e.g. " vcan0 605#2310100173617665" gives
        // "605#2310100173617665"; lines that candump_parse does not take as a frame were skipped
        // above.
        const std::string text = line.substr(line.rfind(' ') + 1);
        out.push_back(text);
    }
    return out;
}

bool sdo_download_in(const std::vector<std::string>& frames) {
    for (const std::string& f : frames)
        if (f.rfind("605#2", 0) == 0 || f.rfind("605#3", 0) == 0) return true;  // command specifier 1
    return false;
}

bool python_checks(const std::string& report, const std::string& which) {
    // The command goes through the shell with the paths unquoted, so they must hold no spaces;
    // only exit status 0 counts as passing.
    const std::string cmd =
        std::string(QV_PYTHON3) + " " + source("tests/tools/dcf_report_check.py") + " " + report + " " + which;
    return system(cmd.c_str()) == 0;
}

// Each case runs the program afresh. The fourth case also shows that "0x05" is taken as node 5.
TEST(QuorvelDcf, EachOutcomeHasItsExitStatusAndVerdict) {
    const std::string aborted = source("tests/tools/fixtures/aborted_object.dcf");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;  // in stdout
    } cases[] = {
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF},
         0,
         "PASS: node 5, 14 objects: identity matches, written, read back, stored and verified after a reset"},
        {{"--bus", "sim", "--sim", "generic:5", "--node", "5", "--dcf", SAMPLE_DCF},
         3,
         "FAIL: the device is not the one the DCF describes (device type 0x00030191 in the DCF, 0x00000191 in the "
         "device"},
        {{"--bus", "sim", "--node", "20", "--dcf", SAMPLE_DCF}, 4, "FAIL: no device answered on node 20"},
        {{"--bus", "sim", "--node", "0x05", "--dcf", aborted},
         1,
         "2100h.00  Parameter the device lacks  0x1234                 write: SDO abort code 0x06020000 (Object does "
         "not exist in the object dictionary)"},
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "--steps", "identity,read"},
         1,
         "2001h.00  Input filter constant    0x08                0x04                differs from the DCF"},
    };
    for (const auto& c : cases) {
        const Result r = dcf(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // g_spawn_sync gives the program a pipe for stderr, not a terminal, so any output there
        // means the progress line was printed.
        EXPECT_EQ(r.err, "") << "no progress line when stderr is no terminal";
    }
}

// Only the first six frames are compared exactly; after them, sdo_download_in checks that no
// download request to node 5 appears anywhere in the log.
TEST(QuorvelDcf, AMismatchWritesNothingAndTheLogShowsEveryFrame) {
    TempDir tmp;
    const Result r =
        dcf({"--bus", "sim", "--sim", "generic:5", "--node", "5", "--dcf", SAMPLE_DCF, "--log", tmp.path("bus.log")});
    EXPECT_EQ(r.status, 3);
    const std::vector<std::string> frames = frames_of(tmp.read("bus.log"));
    // The simulated device's power-on boot-up, the reset, its boot-up, pre-operational, then
    // only uploads of the identity and their answers.
    const std::vector<std::string> start = {
        "705#00", "000#8105", "705#00", "000#8005", "605#4000100000000000", "585#4300100091010000"};
    ASSERT_GE(frames.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + static_cast<long>(start.size())), start);
    EXPECT_FALSE(sdo_download_in(frames));
}

// The same checker script runs with "pass" for the file report and "abort" for the report taken
// from stdout and saved to a file.
TEST(QuorvelDcf, TheJsonReportParsesAndHoldsTheRun) {
    TempDir tmp;
    const Result pass = dcf({"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "--json", tmp.path("pass.json")});
    EXPECT_EQ(pass.status, 0) << pass.out;
    EXPECT_NE(pass.out.find("PASS"), std::string::npos) << "the table still goes to stdout";
    EXPECT_TRUE(python_checks(tmp.path("pass.json"), "pass"));

    // With "-" the report replaces the table on stdout.
    const Result abort =
        dcf({"--bus", "sim", "--node", "5", "--dcf", source("tests/tools/fixtures/aborted_object.dcf"), "--json", "-"});
    EXPECT_EQ(abort.status, 1);
    ASSERT_EQ(abort.out.front(), '{') << abort.out;
    tmp.write("abort.json", abort.out);
    EXPECT_TRUE(python_checks(tmp.path("abort.json"), "abort"));
}

// Each case must give status 2, say why on stderr and print nothing on stdout.
TEST(QuorvelDcf, WrongUsageIsRefusedWithExitStatus2BeforeTheBus) {
    TempDir tmp;
    const struct {
        std::vector<std::string> args;
        std::string says;  // in stderr
    } cases[] = {
        {{}, "--bus is needed"},
        {{"--bus", "sim", "--dcf", SAMPLE_DCF}, "--node is needed"},
        {{"--bus", "sim", "--node", "5"}, "--dcf is needed"},
        {{"--bus", "sim", "--node", "128", "--dcf", SAMPLE_DCF}, "--node 128: not a node-ID 1..127"},
        {{"--bus", "sim", "--node", "5x", "--dcf", SAMPLE_DCF}, "--node 5x: not a node-ID 1..127"},
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "--steps", "write,flash"},
         "--steps write,flash: expected"},
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "--sdo-timeout", "0"}, "--sdo-timeout 0: not a number"},
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "--store-sub", "200"},
         "--store-sub 200: not a sub-index"},
        {{"--bus", "can0", "--node", "5", "--dcf", SAMPLE_DCF}, "unknown bus \"can0\""},
        {{"--bus", "none", "--sim", "sample:5", "--node", "5", "--dcf", SAMPLE_DCF}, "--sim needs the simulated bus"},
        {{"--bus", "sim", "--sim", "sample:5,sample:5", "--node", "5", "--dcf", SAMPLE_DCF},
         "node-id 5 is given twice"},
        {{"--bus", "socketcan:qvnosuch0", "--node", "5", "--dcf", SAMPLE_DCF}, "qvnosuch0"},
        {{"--bus", "sim", "--node", "5", "--dcf", tmp.path("missing.dcf")}, "missing.dcf: No such file or directory"},
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "--json", tmp.path("no/dir/r.json")}, "r.json: No such"},
        {{"--bus", "sim", "--node", "5", "--dcf", SAMPLE_DCF, "extra"}, "unexpected argument \"extra\""},
    };
    for (const auto& c : cases) {
        const Result r = dcf(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(QuorvelDcf, HelpDocumentsTheExitStatusesAndVersionIsTheProjects) {
    const Result help = dcf({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* line : {"0  all good", "1  values that differ", "2  wrong usage", "3  the device's identity",
                             "4  no device answered", "--steps", "--json", "--log", "socketcand:HOST:PORT:IFACE"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    const Result version = dcf({"--version"});
    EXPECT_EQ(version.status, 0);
    // QV_VERSION is the project's version as the test was built, followed by one newline.
    EXPECT_EQ(version.out, std::string("quorvel-dcf ") + QV_VERSION + "\n");
}

TEST(QuorvelSim, BusesNoOtherProgramSeesAreRefused) {
    for (const char* bus : {"sim", "none", "replay:/dev/null"}) {
        const Result r = run({QV_SIM_EXE, "--bus", bus});
        EXPECT_EQ(r.status, 2) << bus;
        EXPECT_NE(r.err.find("the devices need a bus that other programs share (socketcan:IFACE, "
                             "socketcand:HOST:PORT:IFACE)"),
                  std::string::npos)
            << r.err;
    }
    // An unknown --sim device type is refused with status 2 as well.
    const Result bad = run({QV_SIM_EXE, "--bus", "socketcan:can0", "--sim", "dac:5"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown device type 'dac'"), std::string::npos) << bad.err;
}

// quorvel-sim puts the sample device on a socketcand bus (the test's hub); quorvel-dcf
// commissions it from another process over the same bus. Both logs hold the same frames in
// the same order.
TEST(QuorvelTools, DcfCommissionsTheSimulatedDeviceOfAnotherProcess) {
    TempDir tmp;
    Child hub({QV_HUB_EXE});
    // The hub's first stdout line is the port it listens on; the bus name after the port is one
    // the hub opens without checking it.
    ASSERT_TRUE(hub.stdout_has("\n")) << "the hub prints its port";
    const std::string bus = "socketcand:127.0.0.1:" + hub.out.substr(0, hub.out.find('\n')) + ":vcan0";

    Child sim({QV_SIM_EXE, "--bus", bus, "--sim", "sample:5", "--log", tmp.path("sim.log")});
    // Waiting for this line puts the device on the bus before quorvel-dcf starts looking for it.
    ASSERT_TRUE(sim.stderr_has("sample:5 on " + bus)) << sim.err;

    const Result r = dcf({"--bus", bus, "--node", "5", "--dcf", SAMPLE_DCF, "--log", tmp.path("dcf.log")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("PASS: node 5, 14 objects"), std::string::npos) << r.out;

    // SIGTERM must end quorvel-sim with status 0 after it has closed its devices and bus.
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_NE(sim.err.find("SIGTERM: devices and bus closed"), std::string::npos) << sim.err;

    // What quorvel-dcf saw is one unbroken stretch of what the device's side saw: requests,
    // answers and the boot-ups, nothing lost and nothing reordered.
    const std::vector<std::string> seen = frames_of(tmp.read("dcf.log"));
    const std::vector<std::string> device = frames_of(tmp.read("sim.log"));
    // std::search finds seen as one contiguous run inside device; an empty seen would match
    // anywhere, so a clearly non-empty log is required first.
    ASSERT_GT(seen.size(), 80u);
    auto at = std::search(device.begin(), device.end(), seen.begin(), seen.end());
    EXPECT_NE(at, device.end()) << "dcf.log:\n" << tmp.read("dcf.log") << "sim.log:\n" << tmp.read("sim.log");
    // The frame is searched for in the raw log with the interface name in front of it.
    EXPECT_NE(tmp.read("dcf.log").find(" vcan0 605#2310100173617665"), std::string::npos) << "the store";
}

}  // namespace
