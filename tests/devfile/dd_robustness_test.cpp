// Bad and real-world input: binary junk, megabyte lines, a million sections, truncated
// files and unreadable paths give listed errors and never a crash; every file of the
// shared corpus loads in both builds with the objects and errors it should give.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "co_core.h"
#include "dd_fixture.h"

using namespace ddt;
using Errors = std::vector<std::string>;

namespace {

// Eight rounds of 64 KiB of pseudo-random bytes from a fixed seed, so every run feeds the parser
// the same junk; odd rounds put a valid [2000] header in front, so the junk is also read as the
// body of an object and not only as stray lines.
TEST(DdBadInput, BinaryJunkLoadsWithoutHarm) {
    uint32_t seed = 12345;
    for (int round = 0; round < 8; ++round) {
        std::string junk(64 * 1024, '\0');
        for (char& c : junk) {
            // Unsigned arithmetic wraps modulo 2^32, so the generator never overflows into
            // undefined behaviour.
            seed = seed * 1103515245u + 12345u;
            // Bits 16 and up are used because the low bits of this kind of generator repeat with
            // short periods; the cast keeps bits 16 to 23.
            c = static_cast<char>(seed >> 16);
        }
        if (round % 2) junk = "[2000]\nDataType=0x7\nAccessType=rw\n" + junk;
        load(junk);
        // The cap allows the listed maximum plus the single closing "Too many errors" line that
        // AMillionSections shows after the tenth error.
        EXPECT_LE(dd_error_count(), DD_MAX_ERRORS + 1);
        DdRowText t;
        // Whatever the parser kept from the junk must still render: dd_row_text returns 0 for
        // every listed row.
        for (int r = 1; r <= dd_object_count(); ++r) EXPECT_EQ(dd_row_text(&t, r), 0);
    }
}

// Three oversized lines: a value followed by 4 MiB of spaces, a 2 MiB name and a 3 MiB section
// header. The value line is built with value_key(), so the same text serves both builds.
TEST(DdBadInput, MegabyteLinesAreCut) {
    Errors e = load("[2000]\nDataType=0x0007\nAccessType=rw\n" + value_key() + "0x10" + std::string(4 << 20, ' ') +
                    "\nParameterName=" + std::string(2 << 20, 'x') + "\n[" + std::string(3 << 20, '1') + "]\n");
    // Only [2000] is listed; the oversized header gives no object.
    ASSERT_EQ(dd_object_count(), 1);
    // The 4 MiB of spaces after 0x10 do not spoil the value, which shows as eight hex digits for
    // type 0x0007.
    EXPECT_STREQ(row(1).file_value, "0x00000010");
    // The name is cut to name_size - 1 characters, which leaves room for the terminator.
    EXPECT_EQ(std::string(dd_object(1)->name), std::string(dd_cfg.name_size - 1, 'x'));
    // The header keeps 254 digits: far beyond any index.
    ASSERT_GE(e.size(), 1u);
    EXPECT_EQ(e[0], "Line 6: Invalid value");
}

// Sections alternate, so "[Section]" is on every odd line and "[2000sub1]" on every even line.
// Each "[2000sub1]" has no fields and is reported.
TEST(DdBadInput, AMillionSections) {
    std::string file;
    // 500000 lines of 10 bytes plus 500000 of 11 bytes make 10.5 MB, which fits in the 12 MiB
    // reserved, so the string is never reallocated while it is built.
    file.reserve(12u << 20);
    for (int i = 0; i < 1000000; ++i) file += (i % 2) ? "[2000sub1]\n" : "[Section]\n";
    Errors e = load(file);
    // No section defines its mandatory fields, so nothing is listed.
    EXPECT_EQ(dd_object_count(), 0);
    ASSERT_EQ(e.size(), 11u);
    EXPECT_EQ(e[0], "Line 2: NOT all mandatory fields defined");
    EXPECT_EQ(e[9], "Line 20: NOT all mandatory fields defined");
    EXPECT_EQ(e[10], "Too many errors");
}

// Three thousand generated subentries after [1000] must load without error and keep their values
// in order.
TEST(DdBadInput, TablesGrowPastTheirFirstCapacities) {
    std::string file = var("1000", "0x0007", "rw", "DefaultValue=1");
    const int n = 3000;
    for (int i = 1; i <= n; ++i) {
        char h[16];
        // For i = 1 this gives "2001sub1" and for i = 3000 it gives "2BB8sub1"; multiples of 3 get
        // type 0x0009, the others get 0x0007.
        std::snprintf(h, sizeof h, "%04Xsub1", 0x2000 + i);
        file += var(h, i % 3 ? "0x0007" : "0x0009", "rw", value_key() + std::to_string(i));
    }
    Errors e = load(file);
    EXPECT_EQ(e, Errors{});
    // The DCF build lists only the generated objects, while the EDS build also lists [1000] at row
    // 1. The first generated object is therefore at row 1 or at row 2.
    const int first = dd_dcf ? 1 : 2;
    ASSERT_EQ(dd_object_count(), n + first - 1);
    for (int i = 1; i <= n; ++i) {
        const DdRowText t = row(first + i - 1);
        char expected[16];
        // Type 0x0007 shows as eight hex digits, for example i = 1 gives "0x00000001". A 0x0009
        // string shows the text as written, for example i = 3 gives "3".
        if (i % 3)
            std::snprintf(expected, sizeof expected, "0x%08X", i);
        else
            std::snprintf(expected, sizeof expected, "%d", i);
        ASSERT_STREQ(t.file_value, expected) << i;
    }
}

// The three-object file is cut at every length from empty to whole. Each prefix may give at most
// three errors, and every row it yields must render.
TEST(DdBadInput, TruncatedFilesLoadAsFarAsTheyGo) {
    const std::string file = var("1000", "0x0007", "ro", "DefaultValue=0x191") +
                             var("2000", "0x0007", "rw", value_key() + "0x12345678") +
                             var("2001", "0x0009", "rw", value_key() + "text");
    for (size_t len = 0; len <= file.size(); ++len) {
        Errors e = load(file.substr(0, len));
        EXPECT_LE(e.size(), 3u);
        DdRowText t;
        for (int r = 1; r <= dd_object_count(); ++r) EXPECT_EQ(dd_row_text(&t, r), 0);
    }
    // Cut inside the type code: the type reads as 0 and is reported on its line.
    Errors e = load("[2000]\nDataType=0x00");
    EXPECT_EQ(e[0], "Line 2: Invalid (unsupported) data type");
}

// Before each bad path a good file is loaded, so the check sees that a failed open also drops the
// objects already listed.
TEST(DdBadInput, UnreadablePathsAreAFileOpenError) {
    const std::string dir = temp_dir() + "/a_folder";
    // If the folder already exists, mkdir fails, but the path still names a folder and still
    // cannot be opened as a file.
    mkdir(dir.c_str(), 0700);
    // The cast gives nullptr the type const char*, so the braced list deduces a single element
    // type.
    for (const char* path : {"/nonexistent/x.dcf", "", dir.c_str(), static_cast<const char*>(nullptr)}) {
        // A null path is printed as "(null)" rather than passed to the trace.
        SCOPED_TRACE(path ? path : "(null)");
        load(var("2000", "0x0007", "rw", value_key() + "1"));  // something to replace
        dd_load(path);
        // Each bad path gives exactly this one message and nothing else.
        EXPECT_EQ(errors(), Errors{"File open error"});
        EXPECT_EQ(dd_object_count(), 0);
    }
}

// Objects listed and errors reported for each file of the shared corpus.
struct CorpusFile {
    // Path relative to corpus_dir().
    const char* name;
    // Expected dd_object_count() after loading.
    int objects;
    // Expected dd_error_count() after loading.
    int errors;
};

// Counts for the DCF build. The same file lists different objects per build, for example
// co-nmt-slave.dcf gives 1 object here and 16 in corpus_eds.
constexpr CorpusFile corpus_dcf[] = {
    {"dcf/lely-industries__lely-core__co-nmt-slave.dcf", 1, 1},
    {"dcf/lely-industries__lely-core__co-sdev.dcf", 20, 4},
    {"dcf/lely-industries__lely-core__coapp-fiber-master.dcf", 1, 11},
    {"dcf/lely-industries__lely-core__coapp-fiber-slave.dcf", 1, 8},
    {"dcf/lely-industries__lely-core__cocatd.dcf", 0, 1},
    {"dcf/lely-industries__lely-core__coctl.dcf", 1, 7},
    {"dcf/lely-industries__lely-core__emcy.dcf", 0, 3},
    {"dcf/lely-industries__lely-core__gw_txt-master.dcf", 1, 1},
    {"dcf/lely-industries__lely-core__gw_txt-slave.dcf", 1, 5},
    {"dcf/lely-industries__lely-core__nmt-master.dcf", 1, 11},
    {"dcf/lely-industries__lely-core__pdo-transmit.dcf", 0, 2},
    {"dcf/lely-industries__lely-core__sdo-server.dcf", 0, 0},
    {"dcf/lely-industries__lely-core__sync.dcf", 0, 0},
    {"dcf/ros-industrial__ros_canopen__Elmo.dcf", 28, 0},
    {"dcf/ros-industrial__ros_canopen__ISD860.dcf", 61, 0},
    {"dcf/ros-industrial__ros_canopen__Schunk_0_63.dcf", 22, 0},
    {"dcf/ros-industrial__ros_canopen__Whistle_Gold_V002.dcf", 186, 0},
    {"dcf/ros-industrial__ros_canopen__concurrency.dcf", 0, 11},
    {"dcf/ros-industrial__ros_canopen__master.dcf", 0, 11},
    {"dcf/ros-industrial__ros_canopen__multi_test.dcf", 0, 11},
    {"dcf/ros-industrial__ros_canopen__pilz.dcf", 0, 11},
    {"dcf/ros-industrial__ros_canopen__simple_mc.dcf", 0, 11},
    {"dcf/ros-industrial__ros_canopen__technosoft.dcf", 0, 11},
    {"eds/CANopenNode__CANopenNode__CANopen_Sensor_s32k144.eds", 0, 0},
    {"eds/CANopenNode__CANopenNode__DS301_profile.eds", 0, 0},
    {"eds/CANopenNode__CANopenNode__IO.eds", 0, 3},
    {"eds/CANopenNode__CANopenNode__IO_oldExample.eds", 0, 1},
    {"eds/christiansandberg__canopen__all_datatypes.eds", 0, 2},
    {"eds/christiansandberg__canopen__cog.eds", 0, 0},
    {"eds/christiansandberg__canopen__datatypes.eds", 0, 2},
    {"eds/christiansandberg__canopen__e35.eds", 36, 0},
    {"eds/christiansandberg__canopen__receiver.eds", 1, 5},
    {"eds/christiansandberg__canopen__sample.eds", 1, 5},
    {"eds/christiansandberg__canopen__sender.eds", 1, 5},
    {"eds/christiansandberg__canopen__sensor.eds", 1, 2},
    {"eds/christiansandberg__canopen__sensor_master.eds", 1, 1},
    {"eds/christiansandberg__canopen__test_EMPTY.eds", 0, 0},
    {"eds/ros-industrial__ros_canopen__Elmo.eds", 0, 0},
    {"eds/ros-industrial__ros_canopen__ISD860.eds", 0, 0},
    {"eds/ros-industrial__ros_canopen__PRL120.eds", 4, 0},
    {"eds/ros-industrial__ros_canopen__Schunk.eds", 4, 2},
    {"eds/ros-industrial__ros_canopen__Schunk_0_63.eds", 0, 0},
    {"eds/ros-industrial__ros_canopen__cia402_slave.eds", 0, 0},
    {"eds/ros-industrial__ros_canopen__pilz.eds", 26, 0},
    {"eds/ros-industrial__ros_canopen__robot_control-cia402_slave.eds", 0, 0},
    {"eds/ros-industrial__ros_canopen__simple.eds", 0, 7},
    {"eds/ros-industrial__ros_canopen__slave.eds", 0, 7},
    {"eds/ros-industrial__ros_canopen__technosoft.eds", 0, 0},
    {"eds/victronenergy__dbus-canopen-motordrive__curtis_e.eds", 0, 0},
    {"eds/victronenergy__dbus-canopen-motordrive__curtis_f.eds", 0, 1},
    {"eds/victronenergy__dbus-canopen-motordrive__emsiso.eds", 1, 0},
    {"eds/victronenergy__dbus-canopen-motordrive__sevcon_gen4.eds", 0, 0},
};

// Counts for the EDS build. It lists the same 52 files in the same order as corpus_dcf.
constexpr CorpusFile corpus_eds[] = {
    {"dcf/lely-industries__lely-core__co-nmt-slave.dcf", 16, 1},
    {"dcf/lely-industries__lely-core__co-sdev.dcf", 28, 4},
    {"dcf/lely-industries__lely-core__coapp-fiber-master.dcf", 30, 11},
    {"dcf/lely-industries__lely-core__coapp-fiber-slave.dcf", 25, 9},
    {"dcf/lely-industries__lely-core__cocatd.dcf", 32, 2},
    {"dcf/lely-industries__lely-core__coctl.dcf", 42, 8},
    {"dcf/lely-industries__lely-core__emcy.dcf", 9, 4},
    {"dcf/lely-industries__lely-core__gw_txt-master.dcf", 17, 2},
    {"dcf/lely-industries__lely-core__gw_txt-slave.dcf", 30, 4},
    {"dcf/lely-industries__lely-core__nmt-master.dcf", 9, 11},
    {"dcf/lely-industries__lely-core__pdo-transmit.dcf", 12, 3},
    {"dcf/lely-industries__lely-core__sdo-server.dcf", 8, 1},
    {"dcf/lely-industries__lely-core__sync.dcf", 10, 1},
    {"dcf/ros-industrial__ros_canopen__Elmo.dcf", 458, 0},
    {"dcf/ros-industrial__ros_canopen__ISD860.dcf", 135, 0},
    {"dcf/ros-industrial__ros_canopen__Schunk_0_63.dcf", 206, 1},
    {"dcf/ros-industrial__ros_canopen__Whistle_Gold_V002.dcf", 457, 0},
    {"dcf/ros-industrial__ros_canopen__concurrency.dcf", 378, 11},
    {"dcf/ros-industrial__ros_canopen__master.dcf", 36, 11},
    {"dcf/ros-industrial__ros_canopen__multi_test.dcf", 94, 11},
    {"dcf/ros-industrial__ros_canopen__pilz.dcf", 69, 11},
    {"dcf/ros-industrial__ros_canopen__simple_mc.dcf", 69, 11},
    {"dcf/ros-industrial__ros_canopen__technosoft.dcf", 75, 11},
    {"eds/CANopenNode__CANopenNode__CANopen_Sensor_s32k144.eds", 269, 0},
    {"eds/CANopenNode__CANopenNode__DS301_profile.eds", 170, 0},
    {"eds/CANopenNode__CANopenNode__IO.eds", 306, 3},
    {"eds/CANopenNode__CANopenNode__IO_oldExample.eds", 271, 1},
    {"eds/christiansandberg__canopen__all_datatypes.eds", 26, 3},
    {"eds/christiansandberg__canopen__cog.eds", 147, 0},
    {"eds/christiansandberg__canopen__datatypes.eds", 26, 3},
    {"eds/christiansandberg__canopen__e35.eds", 995, 0},
    {"eds/christiansandberg__canopen__receiver.eds", 56, 6},
    {"eds/christiansandberg__canopen__sample.eds", 94, 6},
    {"eds/christiansandberg__canopen__sender.eds", 95, 6},
    {"eds/christiansandberg__canopen__sensor.eds", 24, 3},
    {"eds/christiansandberg__canopen__sensor_master.eds", 17, 2},
    {"eds/christiansandberg__canopen__test_EMPTY.eds", 0, 1},
    {"eds/ros-industrial__ros_canopen__Elmo.eds", 457, 0},
    {"eds/ros-industrial__ros_canopen__ISD860.eds", 135, 0},
    {"eds/ros-industrial__ros_canopen__PRL120.eds", 169, 0},
    {"eds/ros-industrial__ros_canopen__Schunk.eds", 109, 3},
    {"eds/ros-industrial__ros_canopen__Schunk_0_63.eds", 204, 1},
    {"eds/ros-industrial__ros_canopen__cia402_slave.eds", 154, 0},
    {"eds/ros-industrial__ros_canopen__pilz.eds", 210, 1},
    {"eds/ros-industrial__ros_canopen__robot_control-cia402_slave.eds", 344, 0},
    {"eds/ros-industrial__ros_canopen__simple.eds", 28, 7},
    {"eds/ros-industrial__ros_canopen__slave.eds", 26, 7},
    {"eds/ros-industrial__ros_canopen__technosoft.eds", 313, 0},
    {"eds/victronenergy__dbus-canopen-motordrive__curtis_e.eds", 11, 0},
    {"eds/victronenergy__dbus-canopen-motordrive__curtis_f.eds", 12, 1},
    {"eds/victronenergy__dbus-canopen-motordrive__emsiso.eds", 14, 1},
    {"eds/victronenergy__dbus-canopen-motordrive__sevcon_gen4.eds", 13, 0},
};

// QV_CORPUS_DIR, else the shared folder beside the project's source tree.
std::string corpus_dir() {
    const char* env = std::getenv("QV_CORPUS_DIR");
    // An unset variable falls back to QV_SHARED_CORPUS. A variable set to an empty string makes
    // stat fail, so the corpus tests skip.
    return env ? env : QV_SHARED_CORPUS;
}

TEST(DdCorpus, EveryFileLoadsWithTheExpectedObjectsAndErrors) {
    struct stat st;
    if (stat(corpus_dir().c_str(), &st) != 0) GTEST_SKIP() << "no corpus at " << corpus_dir();
    // Both tables have 52 entries, so the conditional keeps their common array type and the
    // range-for works. A table with a different count would decay to a pointer and fail to
    // compile.
    const auto& files = dd_dcf ? corpus_dcf : corpus_eds;
    for (const CorpusFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = corpus_dir() + "/" + f.name;
        // Each load replaces the previous file, so the counts belong to this file alone.
        dd_load(path.c_str());
        EXPECT_EQ(dd_object_count(), f.objects);
        EXPECT_EQ(dd_error_count(), f.errors);
        DdRowText t;
        for (int r = 1; r <= dd_object_count(); ++r) {
            ASSERT_EQ(dd_row_text(&t, r), 0);
            const DdObject* o = dd_object(r);
            // Every listed object has read or write access and a type of non-zero size. In the DCF
            // build it also carries a value.
            EXPECT_NE(o->flags & (DD_READ | DD_WRITE), 0);
            EXPECT_NE(val_type_size(o->data_type), 0);
            if (dd_dcf) {
                EXPECT_TRUE(o->flags & DD_VALUE);
            }
        }
        // Applies node 127 to every corpus file, so node substitution runs on real input; nothing
        // is asserted about its result.
        dd_apply_node(127);
    }
}

// A few objects checked value by value: types, access and node-relative values.
TEST(DdCorpus, SelectedObjectsShowTheirFileValues) {
    struct stat st;
    if (stat(corpus_dir().c_str(), &st) != 0) GTEST_SKIP() << "no corpus at " << corpus_dir();
    // Returns the first row with this index and subindex, or 0 when there is none; rows are
    // numbered from 1.
    auto find = [](int index, int sub) -> int {
        for (int r = 1; r <= dd_object_count(); ++r)
            if (dd_object(r)->index == index && dd_object(r)->subindex == sub) return r;
        return 0;
    };
    // Only the branch of the current build is compiled.
    if constexpr (dd_dcf) {
        dd_load((corpus_dir() + "/dcf/ros-industrial__ros_canopen__ISD860.dcf").c_str());
        // With node 5 the node-relative value of 0x1400 sub 1 resolves to 0x200 + 5 = 0x205.
        dd_apply_node(5);
        int r = find(0x1400, 1);
        ASSERT_NE(r, 0);
        EXPECT_STREQ(row(r).file_value, "0x00000205");  // $NODEID + 0x200
        EXPECT_STREQ(row(r).data_type, "UNSIGNED32");
        EXPECT_STREQ(row(r).access, "RW");
        // This file's identity gives a device type and a vendor only.
        EXPECT_EQ(dd_file_identity.present, DD_ID_DEVICE_TYPE | DD_ID_VENDOR);
        EXPECT_EQ(dd_file_identity.device_type, 0x00060192u);

        dd_load((corpus_dir() + "/dcf/lely-industries__lely-core__co-sdev.dcf").c_str());
        r = find(0x2009, 0);
        ASSERT_NE(r, 0);
        // In the DCF build a visible string shows in quotes; compare the unquoted "ABCD" of the
        // EDS build below.
        EXPECT_STREQ(row(r).file_value, "\"Hello, World!\"");
        EXPECT_STREQ(row(find(0x201B, 0)).file_value, "0x7FFFFFFFFFFFFFFF");
        EXPECT_STREQ(row(find(0x2001, 0)).file_value, "TRUE");
    } else {
        dd_load((corpus_dir() + "/eds/christiansandberg__canopen__datatypes.eds").c_str());
        EXPECT_STREQ(row(find(0x2010, 0)).default_value, "0xFFFFFFFF");  // INTEGER24 -1
        EXPECT_STREQ(row(find(0x2012, 0)).default_value, "0xFFFFFFFFFFFFFFD8");
        // A REAL32 default shows with trailing spaces up to a fixed width.
        EXPECT_STREQ(row(find(0x2011, 0)).default_value, "1.60000000          ");
        EXPECT_STREQ(row(find(0x200A, 0)).data_type, "Octet-string");
        EXPECT_STREQ(row(find(0x2009, 0)).default_value, "ABCD");

        dd_load((corpus_dir() + "/eds/ros-industrial__ros_canopen__Schunk_0_63.eds").c_str());
        EXPECT_FALSE(dd_device_type_defined);  // its [1000] has no DefaultValue
        dd_apply_node(127);
        EXPECT_STREQ(row(find(0x1014, 0)).default_value, "0x000000FF");  // $NodeID + 0x80

        dd_load((corpus_dir() + "/eds/victronenergy__dbus-canopen-motordrive__curtis_e.eds").c_str());
        const int last = find(0x3464, 0);  // the last section, without a final line feed
        ASSERT_EQ(last, dd_object_count());
        // The last section is read fully, including its access, even though the file has no final
        // line feed.
        EXPECT_STREQ(row(last).access, "R");
    }
}

}  // namespace
