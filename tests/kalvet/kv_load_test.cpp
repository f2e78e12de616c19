// "Load DCF": the file chooser, the identity line, the node spin, the object table, and
// the reader's errors on the error output.
#include "kalvet_rig.h"
#include <sys/stat.h>
#include <unistd.h>

using namespace kvt;

namespace {

// Builds the path from the source tree, so these tests read the same example file as the
// simulated-device tests.
std::string sample_dcf() { return kvt::source_path("examples/sample_device.dcf"); }

// Returns the host's error list by value, so each call is a snapshot taken after whatever load
// came before it.
std::vector<std::string> errors() { return th::host().errors; }

}  // namespace

TEST(KalvetLoad, SampleDcfFillsTableIdentityLineAndNodeSpin) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    // The load goes through the kit's file chooser: exactly one dialog is recorded, with the DCF
    // filter followed by the "All files" fallback.
    b.load(sample_dcf());
    ASSERT_EQ(th::dialogs_seen().size(), 1u);
    EXPECT_EQ(th::dialogs_seen()[0].title, "Select DCF file");
    EXPECT_TRUE(th::dialogs_seen()[0].file_chooser);
    EXPECT_EQ(th::dialogs_seen()[0].filters, (std::vector<std::string>{"DCF files", "All files"}));

    // The node number takes three columns ("Node   5"); a file without a node shows "Node ---"
    // instead, as the next test checks.
    EXPECT_EQ(b.status(KV_ROW_DCF),
              "DCF:    Demo module rack 3    Node   5    Device Type 0x00030191    Vendor ID 0x000003A7"
              "    Product Code 0x00010203    Revision 0x00020001    Serial 0x12345678");
    // gray100 marks a complete identity; an incomplete one turns the same row Orange.
    EXPECT_EQ(b.status_colour(KV_ROW_DCF), "gray100");
    EXPECT_EQ(b.status(KV_ROW_NODE), "14 objects loaded");
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(b.w("node"))), 5);
    EXPECT_TRUE(errors().empty());
    // One successful load asks the host for one autosave, and the chosen path becomes the second
    // saved pair, which is kalv_dcffile_name in the page's session order.
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_EQ(b.p.save().at(1).second, sample_dcf());

    auto rows = b.table();
    ASSERT_EQ(rows.size(), size_t(SAMPLE_ROWS));
    // Num, H/D clickable, checked, radio, Index, Sub, name, denotation, type, read, parameter,
    // transaction, radix, empty.
    EXPECT_EQ(rows[SAMPLE_COB_ID_EMCY],
              (std::vector<std::string>{"1", "1", "1", "0", "0x1014", "0x00", "COB-ID EMCY", "", "UNSIGNED32",
                                        "0x00000000", "0x00000085", "", "Hex", ""}));
    // Strings, booleans and reals have no radix: the toggle can not be clicked.
    EXPECT_EQ(rows[SAMPLE_LABEL][KV_COL_INDEX], "0x2000");
    EXPECT_EQ(rows[SAMPLE_LABEL][KV_COL_TYPE], "Vis-string");
    EXPECT_EQ(rows[SAMPLE_LABEL][KV_COL_PARAMETER], "Test bench rack 3");
    EXPECT_EQ((std::vector<std::string>{rows[SAMPLE_LABEL][KV_COL_HD_ACTIVATABLE], rows[SAMPLE_LABEL][KV_COL_HD_ACTIVE],
                                        rows[SAMPLE_LABEL][KV_COL_RADIX]}),
              (std::vector<std::string>{"0", "0", "---"}));
    // The operation buttons wait for "Device node".
    EXPECT_FALSE(b.sensitive("read"));
    EXPECT_TRUE(b.sensitive("device-node"));
    EXPECT_TRUE(b.sensitive("load"));
    // No busy bracket stays open after loading, so the host's load/release lock is released again.
    EXPECT_FALSE(th::host().load_release_disabled);
    // Loading is local: no frame leaves the plug-in.
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(KalvetLoad, WithoutNodeIdTheSpinStaysAndNodeRelativeValuesUseIt) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    // Set before the load, so node-relative values are computed from 9: the value follows the
    // node, 0x85 at node 5 in the sample file and 0x89 here.
    th::set_spin(b.w("node"), 9);
    b.load(fixture("no_nodeid.dcf"));
    EXPECT_EQ(b.status(KV_ROW_DCF),
              "DCF:    No node given    Node ---    Device Type 0x00030191    Vendor ID 0x000003A7"
              "    Product Code 0x00010203    Revision 0x00020001");
    // Without a NodeId in the file, the spin keeps the user's value.
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(b.w("node"))), 9);
    auto rows = b.table();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][KV_COL_PARAMETER], "0x00000089");
    EXPECT_EQ(rows[1][KV_COL_DENOTATION], "filter");

    // The node spin alone changes nothing in the table.
    th::set_spin(b.w("node"), 20);
    // The value was fixed when the file was read, so letting the rig run after the spin change
    // must neither recompute it nor send anything.
    b.run_for(4);
    EXPECT_EQ(b.table()[0][KV_COL_PARAMETER], "0x00000089");
    EXPECT_TRUE(th::host().sent.empty());
}

TEST(KalvetLoad, IncompleteIdentityIsOrangeAndEachMissingItemIsReportedWithItsReason) {
    // Each case gives a fixture, its expected identity line, the exact error messages in order,
    // and how many rows survive.
    struct Case {
        const char* file;
        std::string dcf_line;
        std::vector<std::string> messages;
        size_t rows;
    };
    const Case cases[] = {
        {"incomplete_identity.dcf",
         "DCF:    Half identity    Node   5    Device Type 0x00030191    Vendor ID 0x000003A7    Revision 0x00020001",
         {"Invalid DCF file: Product Code (object 0x1018 sub 2) is not defined"},
         2},
        // A section without its AccessType, a value that does not parse, a ParameterValue
        // where an identity object needs its DefaultValue.
        {"broken_identity.dcf",
         "DCF:    Broken identity    Node   5",
         {"Line 7: NOT all mandatory fields defined",
          "Line 7: Invalid DCF file: Device Type (object 0x1000): NOT all mandatory fields defined",
          "Line 14: Invalid DCF file: Vendor ID (object 0x1018 sub 1): Invalid value",
          "Line 16: Invalid DCF file: Product Code (object 0x1018 sub 2) has no DefaultValue"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        KalvetRig b;
        ASSERT_TRUE(b.ok());
        const std::string path = fixture(c.file);
        b.load(path);
        // Missing or broken identity items are dropped from the line; neither file yields a Serial
        // item.
        EXPECT_EQ(b.status(KV_ROW_DCF), c.dcf_line);
        EXPECT_EQ(b.status_colour(KV_ROW_DCF), "Orange");
        std::vector<std::string> want;
        // Every message is prefixed with "DCF file ", the full path and a colon plus three spaces;
        // messages from the reader also carry "Line N: ".
        for (const std::string& m : c.messages) want.push_back("DCF file " + path + ":   " + m);
        EXPECT_EQ(errors(), want);
        // Broken objects are left out of the table, while readable ones stay.
        EXPECT_EQ(b.table().size(), c.rows);
    }
}

TEST(KalvetLoad, ReaderErrorsGoToTheErrorOutputWithTheirLines) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    const std::string path = fixture("reader_errors.dcf");
    b.load(path);
    const std::string pre = "DCF file " + path + ":   ";
    // The three errors come in file order, and every object they name is skipped, leaving only
    // 0x2004.
    EXPECT_EQ(errors(), (std::vector<std::string>{pre + "Line 24: Invalid access type",
                                                  pre + "Line 27: NOT all mandatory fields defined",
                                                  pre + "Line 34: Invalid (unsupported) data type"}));
    auto rows = b.table();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][KV_COL_INDEX], "0x2004");
    // The count has no singular form: one object still reads "1 objects loaded".
    EXPECT_EQ(b.status(KV_ROW_NODE), "1 objects loaded");
}

TEST(KalvetLoad, JunkAndUnopenableFilesLeaveAnEmptyTableAndClearErrors) {
    char tmpl[] = "/tmp/kv_load_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created folder's path.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // A path longer than the reader takes is refused, not cut into another name.
    std::string dir = tmpl;
    // Four nested folders of 100 characters each: 19 + 4 × 101, plus 6 for "/x.dcf", gives a
    // 429-byte path.
    for (int i = 0; i < 4; ++i) {
        dir += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    const std::string long_path = dir + "/x.dcf";
    // A hard link is tried first and a symbolic link only if that fails, so the test also works
    // where links across file systems are refused.
    ASSERT_EQ(link(fixture("no_nodeid.dcf").c_str(), long_path.c_str()) == 0 ||
                  symlink(fixture("no_nodeid.dcf").c_str(), long_path.c_str()) == 0,
              true);

    struct Case {
        std::string path;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {fixture("junk.dcf"),
         {"Invalid DCF file: Device Type (object 0x1000) is not defined",
          "Invalid DCF file: Vendor ID (object 0x1018 sub 1) is not defined",
          "Invalid DCF file: Product Code (object 0x1018 sub 2) is not defined"}},
        // The file's own error says why: no reasons per item.
        {long_path, {"File open error", "Invalid DCF file"}},
    };
    // Each case first loads the full sample, so an empty table afterwards proves the bad load
    // cleared the old rows rather than leaving them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KalvetRig b;
        ASSERT_TRUE(b.ok());
        b.load(kvt::source_path("examples/sample_device.dcf"));
        ASSERT_EQ(b.table().size(), size_t(SAMPLE_ROWS));
        // Clearing here keeps the sample load's messages out of the comparison.
        th::host().errors.clear();
        b.load(c.path);
        std::vector<std::string> want;
        for (const auto& m : c.messages) want.push_back("DCF file " + c.path + ":   " + m);
        EXPECT_EQ(errors(), want);
        EXPECT_TRUE(b.table().empty());
        EXPECT_EQ(b.status(KV_ROW_NODE), "0 objects loaded");
        EXPECT_EQ(b.status_colour(KV_ROW_DCF), "Orange");
        EXPECT_TRUE(b.sensitive("load"));
        EXPECT_TRUE(b.sensitive("device-node"));
        EXPECT_FALSE(b.sensitive("read"));
        EXPECT_FALSE(th::host().load_release_disabled);
    }
    // The file goes first, then the folders from the deepest up; rfind cuts off the last component
    // each time, so after four steps dir is back at tmpl.
    unlink(long_path.c_str());
    for (int i = 0; i < 4; ++i) {
        rmdir(dir.c_str());
        dir = dir.substr(0, dir.rfind('/'));
    }
    rmdir(tmpl);
}

TEST(KalvetLoad, CancelKeepsTheLoadedFile) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    b.load(fixture("no_nodeid.dcf"));
    // Queues the answer for the next dialog, which is the one the Load button opens.
    th::answer_next_dialog(GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(b.click("load"));
    EXPECT_EQ(b.table().size(), 2u);
    EXPECT_EQ(b.status(KV_ROW_DCF).substr(0, 21), "DCF:    No node given");
    // The first load asked for one autosave and the cancelled choice asks for another, yet the
    // table and identity line stay those of the loaded file.
    EXPECT_EQ(th::host().autosave_requests, 2);
    EXPECT_TRUE(b.sensitive("load"));
}
