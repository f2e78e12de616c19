// The quorvel program itself: it starts with a plug-in folder holding a good plug-in and
// a broken file, the plug-in reaches the host interface exported by the executable,
// received frames arrive, and a polite stop saves the session. Bad options are refused;
// --version and --help answer without a display. No run may print a GLib/GTK critical or
// warning.
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "log_guard.h"
#include "session_text.h"
#include "temp_dir.h"

namespace {

// Runs the built program with its stderr piped to the test; the child is not reaped automatically,
// so finish can collect its exit status.
struct Quorvel {
    GPid pid = 0;
    int err_fd = -1;
    std::string err;  // stderr read so far

    // args is taken by value so the program path can be put in front and argv can point into these
    // strings, which live until the spawn call returns.
    explicit Quorvel(std::vector<std::string> args, gchar** env = nullptr) {
        args.insert(args.begin(), QUORVEL_EXE);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        GError* e = nullptr;
        // Only stderr is piped; a null env makes the child inherit the test's environment.
        g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr,
                                 nullptr, &err_fd, &e);
        EXPECT_EQ(e, nullptr) << (e ? e->message : "");
        g_clear_error(&e);
    }
    // Reads stderr until `text` has appeared; false at end of output.
    bool wait_for(const std::string& text) {
        char buf[512];
        // The search runs over all stderr read so far, so text that arrived before this call is
        // found without another read.
        while (err.find(text) == std::string::npos) {
            ssize_t n = read(err_fd, buf, sizeof buf);
            // End of output or a read error ends the wait with false.
            if (n <= 0) return false;
            err.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    int finish() {
        // That text never appears, so this reads until the program closes stderr.
        wait_for("\x01never");  // drain to end of output
        int status = 0;
        // Reaps the child, possible only because the spawn left it unreaped.
        waitpid(pid, &status, 0);
        close(err_fd);
        g_spawn_close_pid(pid);
        EXPECT_EQ(th::log_faults_in(err), "") << "GLib/GTK criticals or warnings on quorvel's stderr";
        // A program killed by a signal reports 128 plus the signal number, as shells do.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST(QuorvelRun, LoadsGoodPluginsReportsBadOnesAndSavesOnStop) {
    TempDir tmp;
    ASSERT_EQ(g_mkdir(tmp.path("plugins").c_str(), 0700), 0);
    tmp.write("plugins/libfakeplug.so", file_bytes(FAKE_GOOD_SO));
    tmp.write("plugins/libjunk.so", "not a library");
    tmp.write("session.ini", "[Fakeplug]\nalpha=7\n");

    // --sim puts a simulated device at node 5 and --log records the bus traffic to a file.
    Quorvel q({"--plugins", tmp.path("plugins"), "--session", tmp.path("session.ini"), "--sim", "generic:5", "--log",
               tmp.path("bus.log")});
    // qv_error lines of the plug-in show that it found the host interface in the program.
    ASSERT_TRUE(q.wait_for("1 plug-in(s) loaded")) << q.err;
    EXPECT_NE(q.err.find("Plug-in libjunk.so not loaded: not a loadable library"), std::string::npos);
    // The restore lines show the session value 7 reached the plug-in, in the same order as when
    // the host runs in-process.
    EXPECT_NE(q.err.find("init\nload 0\nload 1 alpha=7\nload 2\n"), std::string::npos) << q.err;
    // The simulated device's boot-up reaches the plug-in's frames handler.
    ASSERT_TRUE(q.wait_for("\nframes ")) << q.err;
    kill(q.pid, SIGTERM);
    EXPECT_EQ(q.finish(), 0) << q.err;
    EXPECT_NE(q.err.find("\nrelease\n"), std::string::npos);
    // plugin_groups keeps only the plug-in groups; the window's own group is checked separately
    // below.
    EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\nbeta=two words\n");
    EXPECT_NE(tmp.read("session.ini").find("\n[quorvel]\n"), std::string::npos);  // the window's own group
    // The boot-up of simulated node 5 is logged under the bus name "sim".
    EXPECT_NE(tmp.read("bus.log").find(") sim 705#00\n"), std::string::npos) << tmp.read("bus.log");  // boot-up
}

TEST(QuorvelRun, MakesTheUsersDataFolderWhereGtkKeepsRecentFiles) {
    TempDir tmp;
    const std::string data = tmp.path("home/.local/share");
    // Points the user data folder at a path that does not exist yet.
    gchar** env = g_environ_setenv(g_get_environ(), "XDG_DATA_HOME", data.c_str(), TRUE);
    // A plug-in folder that does not exist only means no plug-ins load.
    Quorvel q({"--plugins", tmp.path("none"), "--session", tmp.path("session.ini"), "--bus", "none"}, env);
    ASSERT_TRUE(q.wait_for("0 plug-in(s) loaded")) << q.err;
    EXPECT_TRUE(g_file_test(data.c_str(), G_FILE_TEST_IS_DIR));
    kill(q.pid, SIGTERM);
    EXPECT_EQ(q.finish(), 0) << q.err;
    g_strfreev(env);
}

// The frames a log holds after its time stamps: "sim 705#00\n..."
std::string frames_of(const std::string& log) {
    std::string out;
    // Each pass handles one complete line; a final line without a newline is ignored.
    for (size_t a = 0, b; (b = log.find('\n', a)) != std::string::npos; a = b + 1) {
        const size_t paren = log.find(") ", a);
        // Lines without ") " are skipped; for "(10.000000) can0 705#00\n" the space after "can0"
        // is found from paren + 2 and the copy runs from the next character through the newline,
        // giving "705#00\n".
        if (paren < b) out += log.substr(log.find(' ', paren + 2) + 1, b - log.find(' ', paren + 2));
    }
    return out;
}

TEST(QuorvelRun, ALogPlaysBackIntoThePluginsAndIsLoggedAgainAlike) {
    TempDir tmp;
    ASSERT_EQ(g_mkdir(tmp.path("plugins").c_str(), 0700), 0);
    tmp.write("plugins/libfakeplug.so", file_bytes(FAKE_GOOD_SO));
    const std::string trace =
        "(10.000000) can0 705#00\n(10.000100) can0 18FF0A05#0102\nnot a frame\n"
        "(10.000200) can0 605#R\n(10.000300) can0 185#0102030405060708\n";
    tmp.write("trace.log", trace);
    Quorvel q({"--bus", "replay:" + tmp.path("trace.log") + ":0", "--plugins", tmp.path("plugins"), "--session",
               tmp.path("session.ini"), "--log", tmp.path("again.log")});
    // Four of the five lines are frames; "not a frame" is the bad line.
    ASSERT_TRUE(q.wait_for("ended: 4 frame(s) played, 1 bad line(s) skipped")) << q.err;
    EXPECT_NE(q.err.find("trace.log line 3: not a candump record"), std::string::npos) << q.err;
    EXPECT_TRUE(q.wait_for("frames 4")) << q.err;  // one batch into the plug-in
    kill(q.pid, SIGTERM);
    EXPECT_EQ(q.finish(), 0) << q.err;
    // frames_of drops times and interface names, so the log written again must hold the same
    // frames in the same order, the remote request included.
    EXPECT_EQ(frames_of(tmp.read("again.log")), "705#00\n18FF0A05#0102\n605#R\n185#0102030405060708\n");
}

TEST(QuorvelRun, EveryStopSignalSavesReleasesAndEnds) {
    // Each signal gets its own run and folder, so one run's session cannot mask another's.
    for (int sig : {SIGINT, SIGHUP}) {  // SIGTERM: the test above
        SCOPED_TRACE(strsignal(sig));
        TempDir tmp;
        ASSERT_EQ(g_mkdir(tmp.path("plugins").c_str(), 0700), 0);
        tmp.write("plugins/libfakeplug.so", file_bytes(FAKE_GOOD_SO));
        Quorvel q({"--bus", "none", "--plugins", tmp.path("plugins"), "--session", tmp.path("session.ini")});
        ASSERT_TRUE(q.wait_for("1 plug-in(s) loaded")) << q.err;
        kill(q.pid, sig);
        EXPECT_EQ(q.finish(), 0) << q.err;
        EXPECT_NE(q.err.find("\nrelease\n"), std::string::npos) << q.err;
        EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\nbeta=two words\n");
    }
}

TEST(QuorvelRun, StopWhileAPluginHoldsTheLockSavesAtOnceAndASecondStopEndsWithoutRelease) {
    TempDir tmp;
    ASSERT_EQ(g_mkdir(tmp.path("plugins").c_str(), 0700), 0);
    tmp.write("plugins/libfakeplug.so", file_bytes(FAKE_GOOD_SO));
    // The fake plug-in restores hold_lock=1 and keeps the lock taken, which the busy stop message
    // below depends on.
    tmp.write("session.ini", "[Fakeplug]\nhold_lock=1\n");

    Quorvel q({"--bus", "none", "--plugins", tmp.path("plugins"), "--session", tmp.path("session.ini")});
    ASSERT_TRUE(q.wait_for("1 plug-in(s) loaded")) << q.err;
    kill(q.pid, SIGTERM);
    // The first stop while locked saves at once but does not end the program.
    ASSERT_TRUE(q.wait_for("Stop requested (SIGTERM) while a plug-in is busy: session saved")) << q.err;
    // Saved before the log line was written; quorvel still runs, waiting for the lock.
    EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\nbeta=two words\n");
    // Overwriting the file shows that the second stop saves again rather than leaving the first
    // save in place.
    tmp.write("session.ini", "overwritten by the test\n");
    kill(q.pid, SIGTERM);
    // The second stop ends the program with status 1 after saving again.
    EXPECT_EQ(q.finish(), 1) << q.err;
    EXPECT_NE(q.err.find("Second stop request (SIGTERM): session saved"), std::string::npos) << q.err;
    EXPECT_EQ(q.err.find("\nrelease\n"), std::string::npos);  // never released while it holds the lock
    EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\nbeta=two words\n");
}

TEST(QuorvelRun, LostDisplaySavesTheSessionBeforeEnding) {
    gchar* xvfb = g_find_program_in_path("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    // A private X server that the test can take away; it writes its display number.
    int fds[2];
    // Xvfb writes the display number it picked to the write end, followed by a newline.
    ASSERT_EQ(pipe(fds), 0);
    std::string fd_arg = std::to_string(fds[1]);
    std::vector<std::string> xargs = {xvfb, "-displayfd", fd_arg, "-nolisten", "tcp", "-screen", "0", "800x600x24"};
    std::vector<char*> xargv;
    for (std::string& a : xargs) xargv.push_back(&a[0]);
    xargv.push_back(nullptr);
    GPid xpid = 0;
    GError* e = nullptr;
    // LEAVE_DESCRIPTORS_OPEN lets Xvfb inherit fds[1], whose number it is given with -displayfd.
    ASSERT_TRUE(g_spawn_async(nullptr, xargv.data(), nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                                       G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &xpid, &e))
        << (e ? e->message : "");
    g_free(xvfb);
    // The test's copy of the write end is closed so the read below ends if Xvfb exits without
    // writing.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty());

    TempDir tmp;
    ASSERT_EQ(g_mkdir(tmp.path("plugins").c_str(), 0700), 0);
    tmp.write("plugins/libfakeplug.so", file_bytes(FAKE_GOOD_SO));
    Quorvel q({"--display", ":" + number, "--bus", "none", "--plugins", tmp.path("plugins"), "--session",
               tmp.path("session.ini")});
    ASSERT_TRUE(q.wait_for("1 plug-in(s) loaded")) << q.err;
    kill(xpid, SIGTERM);  // the server goes away (and cleans up its lock file)
    waitpid(xpid, nullptr, 0);
    g_spawn_close_pid(xpid);
    // Losing the display ends the program with status 1 after it has saved the session.
    EXPECT_EQ(q.finish(), 1) << q.err;
    EXPECT_NE(q.err.find("The connection to the X server was lost; session saved"), std::string::npos) << q.err;
    EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Fakeplug]\nalpha=1\nbeta=two words\n");
}

TEST(QuorvelRun, AllBuiltPluginsLoadInOrderAndSaveTheirGroups) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    const std::vector<std::string> names = {"Kalvet", "Tessaro", "Vorrin", "Mirsk", "Ostrel", "Lumica"};
    for (std::string n : names) {
        // Lowercases only the first letter: "Kalvet" gives "libkalvet.so"; one missing library
        // skips the test.
        n[0] = static_cast<char>(g_ascii_tolower(n[0]));
        std::string lib = std::string(dir ? dir : "") + "/lib" + n + ".so";
        if (!g_file_test(lib.c_str(), G_FILE_TEST_EXISTS)) GTEST_SKIP() << lib << " not built";
    }
    TempDir tmp;
    Quorvel q({"--plugins", dir, "--session", tmp.path("session.ini")});
    // The whole load line, names in the fixed order, must match.
    ASSERT_TRUE(q.wait_for("6 plug-in(s) loaded: Kalvet, Tessaro, Vorrin, Mirsk, Ostrel, Lumica\n")) << q.err;
    kill(q.pid, SIGTERM);
    EXPECT_EQ(q.finish(), 0) << q.err;
    EXPECT_EQ(q.err.find("not loaded"), std::string::npos) << q.err;
    std::string session = tmp.read("session.ini");
    size_t at = 0;
    for (const std::string& n : names) {
        // Each group is searched for from where the previous one was found, so the file must keep
        // the load order.
        size_t found = session.find("[" + n + "]\n", at);
        ASSERT_NE(found, std::string::npos) << n << " missing or out of order in\n" << session;
        at = found;
    }
}

// What quorvel prints on stdout for args, run without a display; its exit status in *rc.
std::string run_without_display(const std::vector<std::string>& args, int* rc, std::string* err) {
    std::vector<std::string> all = {QUORVEL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // DISPLAY is removed so the run shows these options need no display.
    gchar** env = g_environ_unsetenv(g_get_environ(), "DISPLAY");
    gchar *out = nullptr, *errs = nullptr;
    gint status = -1;
    GError* e = nullptr;
    // g_spawn_sync waits for the child and collects its stdout and stderr whole.
    EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &errs, &status, &e))
        << (e ? e->message : "");
    g_clear_error(&e);
    g_strfreev(env);
    *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string text = out ? out : "";
    *err = errs ? errs : "";
    g_free(out);
    g_free(errs);
    EXPECT_EQ(th::log_faults_in(*err), "") << "GLib/GTK criticals or warnings on quorvel's stderr";
    return text;
}

TEST(QuorvelRun, VersionAndHelpAnswerWithoutADisplay) {
    int rc = -1;
    std::string err;
    const std::string version = run_without_display({"--version"}, &rc, &err);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(version, std::string("quorvel ") + QV_VERSION + "\n");
    // The version must be three dot-separated numbers and nothing else on its line.
    EXPECT_TRUE(g_regex_match_simple("^quorvel [0-9]+\\.[0-9]+\\.[0-9]+\n$", version.c_str(), GRegexCompileFlags(0),
                                     GRegexMatchFlags(0)))
        << version;
    EXPECT_EQ(err, "");
    // Whatever follows is not acted on: no bus is opened, no window.
    EXPECT_EQ(run_without_display({"--version", "--bus", "can9"}, &rc, &err), version);
    EXPECT_EQ(rc, 0) << err;

    const std::string help = run_without_display({"--help"}, &rc, &err);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_NE(help.find("  --version  "), std::string::npos) << help;
    EXPECT_NE(help.find("Print the version of quorvel and exit"), std::string::npos) << help;
    EXPECT_NE(help.find("  --bitrate=BITS "), std::string::npos) << help;
}

TEST(QuorvelRun, BadOptionsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case needs only its fragment in stderr, so fragments ending in ": " accept any reason
    // after them.
    const Case cases[] = {
        {{"--bus", "can9"}, "unknown bus \"can9\""},
        {{"--sim", "generic:0"}, "--sim generic:0: "},
        {{"--bus", "none", "--sim", "generic:5"}, "needs the simulated bus"},
        {{"--no-such-option"}, "Unknown option"},
        {{"--session", ""}, "--session needs a file name"},
        {{"--sim", ""}, "no simulated devices given"},
        {{"--sim", ","}, "device 1 is empty"},
        {{"--sim", "sample:5,,,"}, "device 2 is empty"},
        {{"--sim", "sample:08,generic:8"}, "node-id 8 is given twice"},
        {{"--bus", "none", "--sim", ""}, "--sim needs the simulated bus"},
        {{"--bus", "socketcan:qvnosuch0"}, "--bus socketcan:qvnosuch0: "},
        {{"--bus", "replay:/nonexistent/trace.log"}, "/nonexistent/trace.log: No such file or directory"},
        {{"--log", ""}, "--log needs a file name"},
        {{"--log", "/nonexistent/bus.log"}, "--log /nonexistent/bus.log: No such file or directory"},
        {{"--bitrate", "9999"}, "--bitrate 9999: expected 10000 to 1000000 bit/s"},
        {{"--bitrate", "2000000"}, "--bitrate 2000000: expected 10000 to 1000000 bit/s"},
        {{"--bitrate", "500k"}, "Cannot parse integer value"},
    };
    for (const Case& c : cases) {
        Quorvel q(c.args);
        int rc = q.finish();
        // Every refused option ends the program with status 2.
        EXPECT_EQ(rc, 2) << q.err;
        EXPECT_NE(q.err.find(c.says), std::string::npos) << q.err;
    }
}

}  // namespace
