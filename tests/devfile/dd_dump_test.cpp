// dd-dump as a user runs it: object lines, identity and error lines for each file kind,
// exit code 0 even for faulty files, and 2 with one message line for missing arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct DumpRun {
    int status;
    std::vector<std::string> lines;  // stdout and stderr together
};

// The command runs through the shell with 2>&1, so stderr lines arrive mixed with stdout in write
// order. Each line loses its trailing newline, and a line longer than 4095 characters is split
// across entries. The status is -1 when popen fails or the program did not exit normally.
DumpRun run(const std::string& args) {
    DumpRun r;
    FILE* p = popen((std::string(DD_DUMP_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return {-1, {}};
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l = buf;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        r.lines.push_back(l);
    }
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Returns the path for the command line; writing the same name again replaces the earlier file.
std::string write(const std::string& name, const std::string& text) {
    const std::string path = "/tmp/dd_dump_test_" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

// One text serves both tests. Its last line, number 24, carries the bad access type.
const char* file_text =
    "[DeviceComissioning]\nNodeID=4\nNodeName=Pump\n"
    "[1000]\nParameterName=Device type\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x191\n"
    "[1018sub1]\nParameterName=Vendor\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x5A\n"
    "[1400sub1]\nParameterName=COB-ID\nDenotation=Rx\nDataType=0x0007\nAccessType=rw\n"
    "DefaultValue=$NODEID+0x200\nParameterValue=$NODEID+0x200\nPDOMapping=0\n"
    "[2000]\nDataType=0x0007\nAccessType=bad\n";

TEST(DdDump, DcfObjectsIdentityAndErrors) {
    // With --node 5 the $NODEID+0x200 value comes out as 0x205. Only the read-write 0x1400 sub 1
    // is listed, followed by an identity line built from the node ID, 0x1000, 0x1018 sub 1 and the
    // node name.
    DumpRun r = run("--dcf " + write("a.dcf", file_text) + " --node 5");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines,
              (std::vector<std::string>{"0x1400\t0x01\tCOB-ID\tRx\tUNSIGNED32\tHex\tRW\t0x00000000\t0x00000205\t",
                                        "identity\t0x00000004\t0x00000191\t0x0000005A\t-\t-\t-\tPump",
                                        "error\tLine 24: Invalid access type"}));
}

TEST(DdDump, EdsObjectsAndErrors) {
    // Without --node the node-relative value resolves with node 0, giving 0x200. Row 1 is not
    // checked.
    DumpRun r = run("--eds " + write("a.eds", file_text));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], "0x1000\t0x00\tDevice type\tUNSIGNED32\tHex\tR\tNo\t0x00000191\t0x00000000\t- NO data -\t");
    EXPECT_EQ(r.lines[2], "0x1400\t0x01\tCOB-ID\tUNSIGNED32\tHex\tRW\tNo\t0x00000200\t0x00000000\t0x00000200\t");
    EXPECT_EQ(r.lines[3], "error\tLine 24: Invalid access type");
}

TEST(DdDump, MissingArgumentsAndFiles) {
    // Each case leaves an option without its value or gives a node that is not a number.
    for (const char* args : {"", "--dcf", "--eds", "--dcf x --node", "--eds x --node abc"}) {
        SCOPED_TRACE(args);
        DumpRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.lines.size(), 1u);
    }
    // A file that cannot be opened is reported as an error line, yet the exit code stays 0.
    DumpRun r = run("--eds /nonexistent/file.eds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"error\tFile open error"});
}

}  // namespace
