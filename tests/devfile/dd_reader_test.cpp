// Reader rules on small fixture files: section headers, key matching, every listed error
// with its line, line handling (cut, final line, zero bytes), the error limit, the keep
// rules of each build, identity and device type, and $NODEID values. Built once per build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "co_core.h"
#include "dd_fixture.h"

using namespace ddt;
using Errors = std::vector<std::string>;

namespace {

// Index and sub-index of every listed object.
std::vector<std::pair<int, int>> listed() {
    std::vector<std::pair<int, int>> out;
    for (int r = 1; r <= dd_object_count(); ++r) out.push_back({dd_object(r)->index, dd_object(r)->subindex});
    return out;
}

// The EDS build ends with a file-level error when a file lists nothing or has no 0x1000;
// the line-level errors are the same in both builds.
Errors without_device_type(Errors e) {
    if (dd_eds && !e.empty() &&
        (e.back() == "Device Type (object 0x1000) is not defined" || e.back() == "Invalid EDS file"))
        e.pop_back();
    return e;
}

const std::string body = "DataType=0x0007\nAccessType=rw\n" + value_key() + "5\n";

TEST(DdLoad, SectionHeaderForms) {
    const struct {
        const char* header;
        int index, subindex;  // -1: not listed
        const char* error;    // expected error text, "" for none
    } cases[] = {
        {"[2018sub1]", 0x2018, 1, ""},
        {"[2018SUB1]", 0x2018, 1, ""},
        {"[1F00sub0A]", 0x1F00, 0x0A, ""},
        {"[2000]", 0x2000, 0, ""},
        {"[abcd]", 0xABCD, 0, ""},
        {"[2000sUb]", -1, -1, "Line 1: Invalid value"},
        {"[0x2000]", -1, -1, ""},
        {"[DeviceInfo]", -1, -1, ""},
        {"[Comments]", -1, -1, ""},
        {"[100]", -1, -1, ""},
        {"[20001]", -1, -1, "Line 1: Invalid value"},
        {"[0000]", -1, -1, "Line 1: Invalid value"},
        {"[2000 ]", -1, -1, "Line 1: Invalid value"},
        {"[2000sub100]", -1, -1, "Line 1: Invalid value"},
        {"[2000Name]", -1, -1, "Line 1: Invalid value"},
        {"[2000sub-1]", -1, -1, "Line 1: Invalid value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Errors e = without_device_type(load(std::string(c.header) + "\n" + body));
        if (c.index < 0) {
            EXPECT_EQ(dd_object_count(), 0);
        } else {
            ASSERT_EQ(dd_object_count(), 1);
            EXPECT_EQ(dd_object(1)->index, c.index);
            EXPECT_EQ(dd_object(1)->subindex, c.subindex);
        }
        EXPECT_EQ(e, c.error[0] ? Errors{c.error} : Errors{});
    }
}

TEST(DdLoad, KeysMatchInAnyCaseOnlyAtLineStartWithEqualsSign) {
    load("[2000]\ndatatype=0x0007\nACCESSTYPE=rw\n" + value_key() +
         "0x11\n"
         "[2001]\nDataType=0x0007\nAccessType=rw\n" +
         value_key() + "0x12\n");
    ASSERT_EQ(dd_object_count(), 2);
    EXPECT_STREQ(row(1).file_value, "0x00000011");

    for (const char* bad : {" DataType=0x0007", "DataType =0x0007", "DataType:0x0007"}) {
        SCOPED_TRACE(bad);
        Errors e = load("; comment\n[2000]\n" + std::string(bad) + "\nAccessType=rw\n" + value_key() + "1\n");
        EXPECT_EQ(without_device_type(e), Errors{"Line 2: NOT all mandatory fields defined"});
    }
}

TEST(DdLoad, EveryErrorWithItsLine) {
    std::string file =
        "[2001]\n"                // 1
        "DataType=0x0040\n"       // 2  unsupported type
        "AccessType=rw\n"         // 3
        "[2002]\n"                // 4
        "DataType=0x0007\n"       // 5
        "AccessType=xx\n"         // 6  bad access
        "[2003]\n"                // 7  object type 9 -> reported on the header line
        "ObjectType=0x9\n"        // 8
        "DataType=0x0007\n"       // 9
        "AccessType=rw\n"         // 10
        "[2004]\n"                // 11 no AccessType
        "DataType=0x0007\n"       // 12
        "[2005]\n"                // 13 DataType twice, no AccessType
        "DataType=0x0007\n"       // 14
        "DataType=0x0007\n"       // 15
        "[2006sub]\n"             // 16 bad header
        "DataType=0x0007\n"       // 17
        "[2007]\n"                // 18
        "DataType=\n"             // 19 empty type
        "[2008]\n"                // 20
        "ObjectType=\n"           // 21 no object type: dropped silently
        "DataType=0x0040\n"       // 22 ignored with the rest of the section
        "[DeviceComissioning]\n"  // 23
        "NodeID=200\n"            // 24 DCF: bad node
        "[2009]\n"                // 25
        "DataType=0x0007\n"       // 26
        "AccessType=rw\n"         // 27
        "PDOMapping=2\n";         // 28 EDS: bad mapping flag
    Errors expected = {"Line 2: Invalid (unsupported) data type",
                       "Line 6: Invalid access type",
                       "Line 7: Invalid object type",
                       "Line 11: NOT all mandatory fields defined",
                       "Line 13: NOT all mandatory fields defined",
                       "Line 16: Invalid value",
                       "Line 19: Invalid (unsupported) data type"};
    if (dd_dcf) expected.push_back("Line 24: Invalid DCF node");
    if (dd_eds) {
        expected.push_back("Line 28: Invalid value");
        expected.push_back("Invalid EDS file");
    }
    EXPECT_EQ(load(file), expected);

    EXPECT_EQ(load(""), dd_eds ? Errors{"Invalid EDS file"} : Errors{});
    // Missing paths and anything that is not a regular file; /dev/zero would never end,
    // and a FIFO without a writer would block the open.
    char dir[] = "/tmp/dd_fifo_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/pipe.eds";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* path : {"/nonexistent/dir/file", "/dev/zero", "/", fifo.c_str()}) {
        dd_load(path);
        EXPECT_EQ(errors(), Errors{"File open error"}) << path;
    }
    unlink(fifo.c_str());
    rmdir(dir);
}

// The same bytes from memory: zero bytes and line feeds end lines, the last line needs no
// line end, and the node selection is left alone.
TEST(DdLoadText, ParsesLikeTheFileAndLeavesTheNodeSelectionAlone) {
    static const char zero_ended[] = "[2002]\0DataType=0x0005\nAccessType=zz\n";
    const std::string text = var("1000", "0x0007", "ro", "DefaultValue=0x191") +
                             "[2001]\r\nDataType=0x0007\r\nAccessType=rw\r\n" + value_key() + "$NODEID+0x10\r\n" +
                             std::string(zero_ended, sizeof zero_ended - 1) +
                             "[2003]\nDataType=0x0009\nAccessType=rw\n" + value_key() + "Text";
    const Errors from_file = load(text);
    std::vector<std::string> rows_from_file;
    for (int r = 1; r <= dd_object_count(); ++r) rows_from_file.push_back(row(r).file_value);
    ASSERT_FALSE(from_file.empty());
    ASSERT_GE(rows_from_file.size(), 2u);
    EXPECT_EQ(rows_from_file.back(), "Text");  // the last line has no line feed

    co_node_id = 7;
    EXPECT_EQ(dd_load_text(text.data(), text.size()), 0);
    EXPECT_EQ(errors(), from_file);
    std::vector<std::string> rows_from_text;
    for (int r = 1; r <= dd_object_count(); ++r) rows_from_text.push_back(row(r).file_value);
    EXPECT_EQ(rows_from_text, rows_from_file);
    EXPECT_EQ(co_node_id, 7);

    // Nothing at all reads like an empty file.
    EXPECT_EQ(dd_load_text(nullptr, 0), 0);
    EXPECT_EQ(dd_object_count(), 0);
    EXPECT_EQ(errors(), dd_eds ? Errors{"Invalid EDS file"} : Errors{});
    co_node_id = 0;
}

TEST(DdErrorText, NumbersOutsideTheListAndUnknownCodes) {
    load("[2000]\nAccessType=zz\n");
    char text[DD_ERROR_TEXT_SIZE];
    dd_error_text(0, text);
    EXPECT_STREQ(text, "Invalid error number");
    dd_error_text(dd_error_count() + 1, text);
    EXPECT_STREQ(text, "Invalid error number");
    dd_add_error(-77, 0);
    dd_error_text(dd_error_count(), text);
    EXPECT_STREQ(text, "Error  -77");
    dd_add_error(-1234, 9);
    dd_error_text(dd_error_count(), text);
    EXPECT_STREQ(text, "Line 9: Error -1234");
}

TEST(DdLoad, TwelveFaultyLinesGiveTenErrorsAndTooManyErrors) {
    std::string file;
    for (int i = 1; i <= 12; ++i) file += "[2000sub" + std::to_string(i) + "]\nAccessType=bad\n";
    Errors e = load(file);
    ASSERT_EQ(e.size(), 11u);
    EXPECT_EQ(e[0], "Line 2: Invalid access type");
    EXPECT_EQ(e[9], "Line 20: Invalid access type");
    EXPECT_EQ(e[10], "Too many errors");
    EXPECT_EQ(dd_error(11)->line, 0);
}

TEST(DdLoad, FinalLineWithoutLineFeedIsProcessedAndCounted) {
    EXPECT_EQ(without_device_type(load("[2000]\nDataType=0x0007\nAccessType=xx")),
              Errors{"Line 3: Invalid access type"});
    load("[2000]\nDataType=0x0007\nAccessType=rw\n" + value_key() + "0x42");
    ASSERT_EQ(dd_object_count(), 1);
    EXPECT_STREQ(row(1).file_value, "0x00000042");
}

TEST(DdLoad, LinesEndAtZeroBytesAndControlCharactersBecomeBlanks) {
    Errors e = load(std::string("[2000]\r\nDataType=0x0007\r\nAccessType=rw\r\n") + value_key() +
                    "0x10\r\nParameterName=A\tB\x01"
                    "C\xC3\xA9\r\n" +
                    std::string("x\0AccessType=q\n", 16));
    EXPECT_EQ(without_device_type(e), Errors{"Line 7: Invalid access type"});
    EXPECT_EQ(dd_object_count(), 0);
    load("[2000]\r\nDataType=0x0007\r\nAccessType=rw\r\n" + value_key() +
         "0x10\r\nParameterName=A\tB\x01"
         "C\xC3\xA9\r\n");
    ASSERT_EQ(dd_object_count(), 1);
    EXPECT_STREQ(dd_object(1)->name, "A B C   ");
}

TEST(DdLoad, OnlyTheFirst255CharactersOfALineTakePart) {
    // The value starts at column 16; only "1" of "12345" lies within the first 255.
    const std::string key = value_key();
    std::string line = key + std::string(255 - key.size() - 1, ' ') + "12345";
    load("[2000]\nDataType=0x0007\nAccessType=rw\n" + line + "\nParameterName=" + std::string(300, 'n') + "\n");
    ASSERT_EQ(dd_object_count(), 1);
    EXPECT_STREQ(row(1).file_value, "0x00000001");
    EXPECT_EQ(std::string(dd_object(1)->name), std::string(dd_cfg.name_size - 1, 'n'));
}

TEST(DdLoad, NodeRelativeValuesFollowTheSelectedNode) {
    load(var("1000", "0x0007", "ro", "DefaultValue=0x00020192") +
         var("1400sub1", "0x0007", "rw", value_key() + "$NODEID+0x200") +
         var("1800sub1", "0x0007", "rw", value_key() + "0x180+$nodeid") +
         var("1200sub1", "0x0007", "rw", value_key() + "$NodeID"));
    const int first = dd_dcf ? 1 : 2;  // the DCF build does not list 0x1000
    ASSERT_EQ(dd_object_count(), first + 2);
    EXPECT_EQ(co_node_id, 0);
    for (int r = first; r < first + 3; ++r) EXPECT_TRUE(dd_object(r)->flags & DD_NODEREL) << r;
    auto values = [&] {
        std::vector<std::string> v;
        for (int r = first; r <= dd_object_count(); ++r) v.push_back(row(r).file_value);
        return v;
    };
    EXPECT_EQ(values(), (std::vector<std::string>{"0x00000200", "0x00000000", "0x00000000"}));
    dd_apply_node(5);
    EXPECT_EQ(co_node_id, 5);
    EXPECT_EQ(values(), (std::vector<std::string>{"0x00000205", "0x00000005", "0x00000005"}));
    dd_apply_node(7);
    EXPECT_EQ(values()[0], "0x00000207");
    dd_apply_node(200);  // not a node-id: nothing changes
    EXPECT_EQ(co_node_id, 7);
    EXPECT_EQ(values()[0], "0x00000207");
    if (dd_eds) {
        EXPECT_STREQ(row(first).default_value, "0x00000207");
    }
    // Loading again deselects the node, so the next selection adds the full node-id.
    load(var("1400sub1", "0x0007", "rw", value_key() + "$NODEID+0x200") +
         var("1000", "0x0007", "ro", "DefaultValue=1"));
    EXPECT_EQ(co_node_id, 0);
    dd_apply_node(3);
    EXPECT_STREQ(row(1).file_value, "0x00000203");
}

TEST(DdLoad, KeepRulesOfEachBuild) {
    Errors e = load(
        "[DeviceComissioning]\nNodeID=0x05\nNodeName=  Drive A \n"
        "[1018]\nSubNumber=4\nObjectType=0x9\n" +
        var("1000", "0x0007", "ro", "DefaultValue=0x00020192") +
        var("1018sub1", "0x0007", "ro", "DefaultValue=0x0000ABCD") +
        var("1018sub2", "0x0007", "ro", "DefaultValue=0x1234") + var("1018sub3", "0x0007", "ro", "ParameterValue=7") +
        var("1018sub4", "0x0007", "rw", "DefaultValue=$NODEID+1") +
        var("2001", "0x0005", "ro", "ParameterValue=1\nDefaultValue=1") + var("2002", "0x0005", "rw", "") +
        var("2003", "0x0005", "rw", "ParameterValue=0x1FF\nDefaultValue=1") +
        var("2004", "0x0005", "rw", "DefaultValue=2") +
        var("2005", "0x0005", "rw", "ParameterValue=3\nDefaultValue=4") +
        var("2006", "0x0009", "rw", "ParameterValue=  Hello \nDefaultValue=Bye") +
        var("2007", "0x000A", "rw", "ParameterValue=$NODEID\nDefaultValue=$NODEID") +
        var("2008", "0x0005", "wo", "ParameterValue=5\nDefaultValue=5\nPDOMapping=1") +
        var("2009", "0x0001", "const", "ParameterValue=t\nDefaultValue=t"));
    EXPECT_EQ(e, Errors{});
    if constexpr (dd_dcf) {
        // Only read-write parameters with a value, never the identity objects.
        EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0x2005, 0}, {0x2006, 0}, {0x2007, 0}}));
        EXPECT_STREQ(row(1).file_value, "0x03");
        EXPECT_STREQ(row(2).file_value, "Hello ");
        EXPECT_STREQ(row(2).data_type, "Vis-string");
        EXPECT_STREQ(row(3).data_type, "");  // OCTET_STRING has no text form here
        const DdIdentity& id = dd_file_identity;
        EXPECT_EQ(id.node_id, 5);
        EXPECT_STREQ(id.name, "Drive A ");
        EXPECT_EQ(id.present, DD_ID_DEVICE_TYPE | DD_ID_VENDOR | DD_ID_PRODUCT | DD_ID_SERIAL);
        EXPECT_EQ(id.device_type, 0x00020192u);
        EXPECT_EQ(id.vendor_id, 0xABCDu);
        EXPECT_EQ(id.product_code, 0x1234u);
        EXPECT_EQ(id.serial, 1u);  // node-relative value, node 0 at load time
        // A new load clears the identity.
        load(var("2005", "0x0005", "rw", "ParameterValue=3"));
        EXPECT_EQ(dd_file_identity.present, 0);
        EXPECT_EQ(dd_file_identity.node_id, 0);
    } else {
        // Every VAR object; values from DefaultValue.
        EXPECT_EQ(listed().size(), 14u);
        EXPECT_TRUE(dd_device_type_defined);
        EXPECT_EQ(dd_device_type, 0x00020192u);
        // Rows: 0x1000, 0x1018 sub 1..4, then 0x2001..0x2009 as rows 6..14.
        EXPECT_STREQ(row(7).default_value, "- NO data -");  // no DefaultValue line
        EXPECT_STREQ(row(7).file_value, "0x00");            // write value of a writable object
        EXPECT_STREQ(row(8).default_value, "0x01");         // DefaultValue, not ParameterValue
        const DdRowText r2008 = row(13), r2009 = row(14);
        EXPECT_STREQ(r2008.access, "W");
        EXPECT_STREQ(r2008.pdo, "Yes");
        EXPECT_STREQ(r2008.read_value, "- NO data -");
        EXPECT_STREQ(r2008.file_value, "0x05");
        EXPECT_STREQ(r2009.access, "R");
        EXPECT_STREQ(r2009.pdo, "No");
        EXPECT_STREQ(r2009.default_value, "TRUE");
        EXPECT_STREQ(r2009.file_value, "- NO data -");
        EXPECT_STREQ(row(11).default_value, "Bye");
        EXPECT_STREQ(row(11).file_value, "Bye");
        EXPECT_STREQ(row(12).data_type, "Octet-string");
        EXPECT_STREQ(row(12).default_value, "- NO data -");
        EXPECT_STREQ(row(12).read_value, "");
        EXPECT_FALSE(dd_object(12)->flags & DD_NODEREL);
        EXPECT_EQ(dd_error_count(), 0);
    }
}

// Each way a DCF's section can fail to give the vendor ID, as the identity check reports
// it after the reader's own errors. A later section that gives the item makes it whole.
TEST(DdLoad, DcfIdentityCheckNamesTheMissingItemWithLineAndReason) {
    if constexpr (dd_eds) {
        const Errors before = load("[2000]\n");
        EXPECT_TRUE(dd_check_identity(DD_ID_VENDOR));  // an EDS has no identity to check
        EXPECT_EQ(errors(), before);
        return;
    }
    const std::string head = var("1000", "0x0007", "ro", "DefaultValue=0x191") +
                             var("1018sub2", "0x0007", "ro", "DefaultValue=2");  // lines 1..14
    struct Case {
        std::string vendor;  // the vendor ID's section, from line 15
        Errors errors;
    };
    const Case cases[] = {
        {"", {"Invalid DCF file: Vendor ID (object 0x1018 sub 1) is not defined"}},
        {var("1018sub1", "0x0007", "ro", "ParameterValue=0x3A7"),
         {"Line 15: Invalid DCF file: Vendor ID (object 0x1018 sub 1) has no DefaultValue"}},
        {var("1018sub1", "0x0007", "ro", "DefaultValue=0x1000003A7"),
         {"Line 20: Invalid DCF file: Vendor ID (object 0x1018 sub 1): Invalid value"}},
        {var("1018sub1", "0x0007", "xx", "DefaultValue=0x3A7"),
         {"Line 19: Invalid access type",
          "Line 19: Invalid DCF file: Vendor ID (object 0x1018 sub 1): Invalid access type"}},
        {var("1018sub1", "0x0009", "ro", "DefaultValue=0x3A7"),
         {"Line 18: Invalid DCF file: Vendor ID (object 0x1018 sub 1): Invalid (unsupported) data type"}},
        {"[1018sub1]\nObjectType=0x9\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x3A7\n",
         {"Line 15: Invalid object type",
          "Line 15: Invalid DCF file: Vendor ID (object 0x1018 sub 1): Invalid object type"}},
        {"[1018sub1]\nSubNumber=2\n",
         {"Line 16: Invalid DCF file: Vendor ID (object 0x1018 sub 1): Invalid object type"}},
        {var("1018sub1", "0x0007", "ro", "DefaultValue=0x1000003A7") +
             var("1018sub1", "0x0007", "ro", "DefaultValue=0x3A7"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        load(head + c.vendor);
        EXPECT_EQ(dd_check_identity(DD_ID_DEVICE_TYPE | DD_ID_VENDOR | DD_ID_PRODUCT), c.errors.empty());
        EXPECT_EQ(errors(), c.errors);
    }
    // A file that could not be read: its open error is the reason.
    dd_load("/nonexistent/x.dcf");
    EXPECT_FALSE(dd_check_identity(DD_ID_VENDOR));
    EXPECT_EQ(errors(), (Errors{"File open error", "Invalid DCF file"}));
}

TEST(DdLoad, EdsSubNumberAndDeviceType) {
    if constexpr (dd_eds) {
        Errors e = load("[1000]\nSubNumber=0\n" + body.substr(0, body.find("Default")) +
                        "[1008]\nSubNumber=3\nObjectType=0x7\nDataType=0x0009\nAccessType=ro\n");
        EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0x1000, 0}}));
        EXPECT_EQ(e, Errors{"Device Type (object 0x1000) is not defined"});
        EXPECT_FALSE(dd_device_type_defined);
        // A scan keeps the selected node while a file loads.
        co_node_id = 9;
        scan_running = true;
        load(var("1000", "0x0007", "ro", "DefaultValue=0x191"));
        EXPECT_EQ(co_node_id, 9);
        scan_running = false;
        load(var("1000", "0x0007", "ro", "DefaultValue=0x191"));
        EXPECT_EQ(co_node_id, 0);
        EXPECT_EQ(dd_device_type, 0x191u);
    }
}

}  // namespace
