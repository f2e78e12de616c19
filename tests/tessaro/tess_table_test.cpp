// Tessaro's object table against a simulated device: reading and writing every row type
// (bytes on the bus), write-value texts, the radix flip, selection, "Read sel", failures
// on the bus, octet strings to and from files, and reloads refused under a transfer.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <gdk/gdkkeysyms.h>
#include "tessaro_rig.h"
#include "temp_dir.h"

using tst::fixture;
using tst::TessaroRig;

namespace {

// Device at node 5 built from every_type.eds, the same EDS loaded, node 5 selected.
SimDevice* connect(TessaroRig& b) {
    // Builds the device from the same EDS that is then loaded, so the scan of 5..5 lists exactly
    // one row and colours it LightGreen. Only a green row can be selected, so activating row 0
    // selects node 5, which is what makes "Read sel" sensitive.
    SimDevice* d = b.add_device(5, fixture("every_type.eds"));
    b.load(fixture("every_type.eds"));
    b.scan(5, 5);
    b.activate_node(0);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
    // return void, and this helper returns the device.
    EXPECT_TRUE(b.sensitive("read-sel"));
    return d;
}

void set_device_bytes(SimDevice* d, uint16_t index, const std::vector<uint8_t>& bytes) {
    // Only subindex 0 of the entry is changed, and the bus is bypassed. The bytes become what the
    // device's next SDO upload returns.
    sim_od_find(d->od, index, 0)->cur = bytes;
}

// Reads the device's current bytes straight from its object dictionary, so a write can be checked
// without sending another request.
std::vector<uint8_t> device_bytes(SimDevice* d, uint16_t index) { return sim_od_find(d->od, index, 0)->cur; }

bool has(const std::vector<std::string>& frames, const std::string& f) {
    return std::find(frames.begin(), frames.end(), f) != frames.end();
}

// Writes bytes into a file of the scratch folder; returns its path.
std::string put(const TempDir& d, const std::string& name, const std::vector<uint8_t>& bytes) {
    // Going through std::string keeps zero bytes, so an empty vector gives an empty file and
    // counting_bytes data is written unchanged.
    d.write(name, std::string(bytes.begin(), bytes.end()));
    return d.path(name);
}

// A FIFO in the scratch folder, with no writer; returns its path.
std::string fifo(const TempDir& d, const std::string& name) {
    // The path exists but is not a regular file. The octet tests expect both a download from it
    // and an upload into it to end in "Err: file open error".
    mkfifo(d.path(name).c_str(), 0600);
    return d.path(name);
}

std::vector<uint8_t> read_file(const std::string& path) {
    const std::string bytes = file_bytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    // The pattern wraps modulo 256. For example, i=0 gives 1, i=1 gives 8 and i=37 gives 260,
    // stored as 4. The first byte is never zero, and because 7 and 256 share no factor, the first
    // 256 bytes are all different.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

// Every test here starts with node 5 selected, its device built from every_type.eds.
struct TessaroTable : ::testing::Test {
    TessaroRig b;
    SimDevice* d = nullptr;
    // Each test gets a fresh rig and device. An ASSERT failure here ends the test before its body
    // runs.
    void SetUp() override {
        ASSERT_TRUE(b.ok());
        d = connect(b);
        ASSERT_NE(d, nullptr);
    }
};

}  // namespace

TEST_F(TessaroTable, ReadingEachRowTypeShowsTheDeviceValue) {
    struct Case {
        uint16_t index;
        std::vector<uint8_t> device;  // the value the device holds
        const char* shown;
    };
    // Each case stores raw little-endian bytes and expects the shown text. Signed types are
    // sign-extended: the five bytes of 0x2012 end in 0x80, which gives 0xFFFFFF8000000000.
    // Unsigned types of odd size are zero-filled: the three bytes of 0x2016 show as 0x00ABCDEF.
    const Case cases[] = {
        {0x1017, {0xE8, 0x03}, "1000"},  // "Dec" radix
        {0x2001, {0x01}, "TRUE"},
        {0x2002, {0x80}, "0x80"},
        {0x2003, {0x01, 0x80}, "0x8001"},
        {0x2004, {0xFE, 0xFF, 0xFF, 0xFF}, "0xFFFFFFFE"},
        {0x2005, {0x7F}, "0x7F"},
        {0x2006, {0xEF, 0xBE}, "0xBEEF"},
        {0x2007, {0x0D, 0xF0, 0xFE, 0xCA}, "0xCAFEF00D"},
        {0x2008, {0x00, 0x00, 0x20, 0x40}, "2.50000     "},
        {0x2009, {'h', 'e', 'l', 'l', 'o'}, "hello"},
        {0x2009, {'a', 0x01, 0xFF, 'b'}, "a  b"},    // bytes GTK can not show become blanks
        {0x2010, {0xFF, 0xFF, 0xFF}, "0xFFFFFFFF"},  // INTEGER24 -1, widened
        {0x2011, {0, 0, 0, 0, 0, 0, 0xF4, 0xBF}, "-1.25000000         "},
        {0x2012, {0, 0, 0, 0, 0x80}, "0xFFFFFF8000000000"},
        {0x2016, {0xEF, 0xCD, 0xAB}, "0x00ABCDEF"},
        {0x201B, {8, 7, 6, 5, 4, 3, 2, 1}, "0x0102030405060708"},  // segmented upload
        {0x2021, {0x44, 0x33, 0x22, 0x11}, "0x11223344"},
    };
    for (const Case& c : cases) {
        char request[40];
        // Builds the expected upload request with the index low byte first. For example, 0x2005
        // gives "605: 40 05 20 00 00 00 00 00".
        std::snprintf(request, sizeof request, "605: 40 %02X %02X 00 00 00 00 00", c.index & 0xFF, c.index >> 8);
        SCOPED_TRACE(request);
        set_device_bytes(d, c.index, c.device);
        const int row = b.row_of(c.index);
        const size_t from = th::host().sent.size();
        b.cell(CELL_READ, row);
        // at(0) turns "nothing sent" into a test failure instead of undefined behaviour. Only the
        // first frame is checked, because a segmented upload such as 0x201B sends more.
        EXPECT_EQ(b.sent_since(from, true).at(0), request);
        EXPECT_EQ(b.object(row, TC_READ), c.shown);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
        // After a transfer ends, the row's R radio cell is back at "0".
        EXPECT_EQ(b.object(row, TC_R_RADIO), "0");
    }
    EXPECT_FALSE(th::host().load_release_disabled);
    // At least one call to disable host controls happened during the reads, and the load/release
    // flag is clear again once they finish.
    EXPECT_EQ(th::host().disable_calls > 0, true);
}

TEST_F(TessaroTable, EditedValuesAreWrittenWithTheirTypesBytes) {
    struct Case {
        uint16_t index;
        const char* text;  // "" leaves the write value as it is
        const char* shown;
        std::vector<std::string> frames;
        std::vector<uint8_t> device;
    };
    // The first byte of each expedited download grows with the unused bytes: 2F for one data byte,
    // 2B for two, 27 for three and 23 for four. Longer values use 21 with the size, then segments.
    // The eight bytes of 0x2011 go as one 7-byte segment plus a last one carrying 0x3F. The five
    // bytes of 0x2018 show widened to 64 bits but are stored as five bytes.
    const Case cases[] = {
        {0x1014, "", "0x00000085", {"605: 23 14 10 00 85 00 00 00"}, {0x85, 0, 0, 0}},  // $NODEID+0x80
        {0x2001, "TRUE", "TRUE", {"605: 2F 01 20 00 01 00 00 00"}, {1}},
        {0x2002, "-56", "0xC8", {"605: 2F 02 20 00 C8 00 00 00"}, {0xC8}},
        {0x2003, "-2", "0xFFFE", {"605: 2B 03 20 00 FE FF 00 00"}, {0xFE, 0xFF}},
        {0x2004, "-100000", "0xFFFE7960", {"605: 23 04 20 00 60 79 FE FF"}, {0x60, 0x79, 0xFE, 0xFF}},
        {0x2005, "0x1A", "0x1A", {"605: 2F 05 20 00 1A 00 00 00"}, {0x1A}},
        {0x2006, "032", "0x001A", {"605: 2B 06 20 00 1A 00 00 00"}, {0x1A, 0}},  // octal
        {0x2007, "0xDEADBEEF", "0xDEADBEEF", {"605: 23 07 20 00 EF BE AD DE"}, {0xEF, 0xBE, 0xAD, 0xDE}},
        {0x2008, "3,25", "3.25000     ", {"605: 23 08 20 00 00 00 50 40"}, {0, 0, 0x50, 0x40}},
        {0x2009, "xyz", "xyz", {"605: 27 09 20 00 78 79 7A 00"}, {'x', 'y', 'z'}},  // no terminating zero
        {0x2010, "-1", "0xFFFFFFFF", {"605: 27 10 20 00 FF FF FF 00"}, {0xFF, 0xFF, 0xFF}},
        {0x2011,
         "1.5",
         "1.50000000          ",
         {"605: 21 11 20 00 08 00 00 00", "605: 00 00 00 00 00 00 00 F8", "605: 1D 3F 00 00 00 00 00 00"},
         {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {0x2016, "0x123456", "0x00123456", {"605: 27 16 20 00 56 34 12 00"}, {0x56, 0x34, 0x12}},
        {0x2018,
         "0x0102030405",
         "0x0000000102030405",
         {"605: 21 18 20 00 05 00 00 00", "605: 05 05 04 03 02 01 00 00"},
         {5, 4, 3, 2, 1}},
        {0x2020, "5", "0x00000005", {"605: 23 20 20 00 05 00 00 00"}, {5, 0, 0, 0}},  // write-only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames[0]);
        const int row = b.row_of(c.index);
        const int autosaves = th::host().autosave_requests;
        size_t from = th::host().sent.size();
        // An empty text skips the edit, so the 0x1014 case writes the node-relative default 0x85
        // that selecting node 5 put there.
        if (*c.text) b.edit(row, c.text);
        EXPECT_EQ(b.object(row, TC_WRITE), c.shown);
        EXPECT_EQ(th::host().sent.size(), from);  // editing sends nothing
        b.cell(CELL_WRITE, row);
        EXPECT_EQ(b.sent_since(from, true), c.frames);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
        EXPECT_EQ(b.object(row, TC_W_RADIO), "0");
        EXPECT_EQ(device_bytes(d, c.index), c.device);
        // A write does not request an autosave, whereas a scan requests one.
        EXPECT_EQ(th::host().autosave_requests, autosaves);
    }
}

// The user's way to a write value: a click on the selected row's "Write value" cell opens
// an editor that stays when the button is released and takes the typed text. Enter, a
// click on another row and the keyboard focus leaving the table apply it; Escape drops it.
TEST_F(TessaroTable, AClickOnTheSelectedRowsWriteValueOpensAnEditorThatKeepsWhatIsTyped) {
    // The page is put on screen so that key presses, focus changes and clicks on cells reach the
    // tree view and its editor.
    th::ShownPage shown(b.page);
    GtkWidget* view = b.object_view();
    // The column is found by its header title, so the cell clicks below do not depend on the
    // column order.
    const int write_value = th::column_of(view, "Write value");
    const int row = b.row_of(0x2005), other = b.row_of(0x2006);
    const size_t from = th::host().sent.size();

    struct Case {
        const char* typed;
        std::function<void()> leave;
        const char* shown;
    };
    // The cases run in order. The Escape case expects 0x0D because the "13" case before it left
    // that value, so its typed "99" must be dropped. "77" is decimal and shows as 0x4D.
    const Case cases[] = {
        {"77", [&] { th::press_key(shown.window, GDK_Return); }, "0x4D"},
        {"0x12", [&] { gtk_widget_grab_focus(b.node_view()); }, "0x12"},
        {"13", [&] { th::click_cell(view, other, write_value); }, "0x0D"},
        {"99", [&] { th::press_key(shown.window, GDK_Escape); }, "0x0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        th::click_cell(view, row, write_value);  // selects the row
        // The second click on the already selected row is what opens the editor.
        th::click_cell(view, row, write_value);
        GtkWidget* editor = th::cell_editor(view);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(gtk_widget_has_focus(editor));
        // The editor starts with the row's current write value.
        EXPECT_EQ(th::entry_text(editor), b.object(row, TC_WRITE));
        th::select_all_then_type(shown.window, editor, c.typed);
        EXPECT_EQ(th::entry_text(editor), c.typed);
        c.leave();
        th::pump();
        // All four ways of leaving close the editor before the value is checked.
        EXPECT_EQ(th::cell_editor(view), nullptr);
        EXPECT_EQ(b.object(row, TC_WRITE), c.shown);
    }
    // The click on the other row only applied this row's edit. The other row still holds its
    // default.
    EXPECT_EQ(b.object(other, TC_WRITE), b.object(other, TC_DEFAULT));
    EXPECT_EQ(th::host().sent.size(), from);  // editing sends nothing
}

// A typed text that is no value of the row's type is reported in the row and changes
// nothing; "W" sends nothing and reports it again until a value that fits is typed.
TEST_F(TessaroTable, TypedTextsThatDoNotFitTheTypeAreReportedAndNeverWritten) {
    struct Case {
        uint16_t index;
        const char* typed;
        const char* error;
        const char* valid;  // then typed, and written
        const char* frame;
    };
    // Each invalid text is just outside its type: 200 is above the signed 8-bit maximum of 127,
    // and 70000 is above 65535. 8388608 is 2^23, one more than the INTEGER24 maximum, while
    // -8388608 is the minimum and goes out as 00 00 80.
    const Case cases[] = {
        {0x2002, "200", "Err: invalid value", "-56", "605: 2F 02 20 00 C8 00 00 00"},
        {0x2006, "70000", "Err: invalid value", "65535", "605: 2B 06 20 00 FF FF 00 00"},
        {0x2006, "12x", "Err: invalid value", "12", "605: 2B 06 20 00 0C 00 00 00"},
        {0x2005, "-1", "Err: invalid value", "0", "605: 2F 05 20 00 00 00 00 00"},
        {0x2007, "", "Err: empty data", "7", "605: 23 07 20 00 07 00 00 00"},
        {0x2001, "off", "Err: invalid value", "FALSE", "605: 2F 01 20 00 00 00 00 00"},
        {0x2008, "1.2.3", "Err: invalid value", "1.2", "605: 23 08 20 00 9A 99 99 3F"},
        {0x2010, "8388608", "Err: invalid value", "-8388608", "605: 27 10 20 00 00 00 80 00"},
        {0x2009, "   ", "Err: empty data", "hey", "605: 27 09 20 00 68 65 79 00"},
        {0x1014, "0x", "Err: invalid value", "0x181", "605: 23 14 10 00 81 01 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " then " + c.valid);
        const int row = b.row_of(c.index);
        const std::string before = b.object(row, TC_WRITE);
        const std::vector<uint8_t> device = device_bytes(d, c.index);
        const size_t from = th::host().sent.size();
        b.edit(row, c.typed);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), c.error);
        // A rejected text leaves the last fitting write value in place.
        EXPECT_EQ(b.object(row, TC_WRITE), before);
        b.cell(CELL_WRITE, row);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), c.error);
        EXPECT_EQ(b.object(row, TC_W_RADIO), "0");
        b.cell(CELL_READ, row);  // a read in between does not make the value fit
        b.cell(CELL_WRITE, row);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), c.error);
        // Only the read in between reached the bus. Neither write attempt sent anything.
        EXPECT_EQ(b.sent_since(from, true).size(), 1u);  // the read only
        EXPECT_EQ(device_bytes(d, c.index), device);

        b.edit(row, c.valid);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");  // the read's again
        b.cell(CELL_WRITE, row);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
        EXPECT_EQ(b.sent_since(from, true).back(), c.frame);
    }
    EXPECT_FALSE(th::host().load_release_disabled);

    // Selecting the node again puts the node-relative default into the write value, which
    // fits, so "W" sends it.
    const int cob_id = b.row_of(0x1014);
    b.edit(cob_id, "12x");
    // Reselecting the node replaces the rejected text with $NODEID+0x80. For node 5 that is 0x85.
    b.activate_node(0);
    EXPECT_EQ(b.object(cob_id, TC_WRITE), "0x00000085");
    const size_t from = th::host().sent.size();
    b.cell(CELL_WRITE, cob_id);
    EXPECT_EQ(b.sent_since(from, true), std::vector<std::string>{"605: 23 14 10 00 85 00 00 00"});
}

// Texts that are values: blanks around them are dropped; a visible string keeps inner and
// trailing blanks and its first 83 characters.
TEST_F(TessaroTable, TypedValuesLoseOnlyTheBlanksAroundThem) {
    // The visible string keeps 83 of the 100 characters. The 90 leading zeros make "017" octal, as
    // "032" is elsewhere, so the value is 15 and shows as 0x0F.
    const std::string hundred_q(100, 'q');
    const struct {
        uint16_t index;
        std::string typed;
        std::string shown;
    } cases[] = {
        {0x2005, " 0x1A ", "0x1A"},
        {0x2001, "true", "TRUE"},
        {0x2008, ".5", "0.50000     "},
        {0x2009, "   two words  ", "two words  "},
        {0x2009, hundred_q, std::string(83, 'q')},
        {0x2007, std::string(90, '0') + "17", "0x0000000F"},  // a number is never cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int row = b.row_of(c.index);
        b.edit(row, c.typed);
        EXPECT_EQ(b.object(row, TC_WRITE), c.shown);
        // An accepted text clears any earlier error in the row.
        EXPECT_EQ(b.object(row, TC_TRANSACTION), "");
    }
}

TEST_F(TessaroTable, EmptyStringsAndUnselectedNodesSendNothing) {
    const int row = b.row_of(0x2009);
    // An empty text is accepted as an edit but refused at "W", with nothing sent.
    b.edit(row, "");
    size_t from = th::host().sent.size();
    b.cell(CELL_WRITE, row);
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "Err: empty data");
    EXPECT_EQ(th::host().sent.size(), from);

    // After a scan no node is selected.
    b.scan(4, 4);
    from = th::host().sent.size();
    const int u8 = b.row_of(0x2005);
    b.cell(CELL_WRITE, u8);
    EXPECT_EQ(b.object(u8, TC_TRANSACTION), "Err: invalid node");
    b.cell(CELL_WRITE, b.row_of(0x200A));  // no file dialog either
    EXPECT_EQ(b.object(b.row_of(0x200A), TC_TRANSACTION), "Err: invalid node");
    EXPECT_EQ(th::host().sent.size(), from);
    EXPECT_TRUE(th::dialogs_seen().size() == 1u);  // only the EDS dialog
}

TEST_F(TessaroTable, FailuresOnTheBusShowInTheRowAndLeaveTheTableUsable) {
    struct Case {
        const char* name;
        uint16_t index;
        TsCell cell;
        std::function<void(SimDevice&)> fault;
        const char* transaction;
        const char* read;  // nullptr: not checked
    };
    const Case cases[] = {
        {"abort", 0x2005, CELL_READ,
         [](SimDevice& s) {
             s.hooks.on_sdo_read = [](SimDevice&, SimOdEntry&) -> uint32_t { return SIM_ABORT_NO_OBJECT; };
         },
         "SDO abort code 0x06020000", nullptr},
        {"no answer", 0x2006, CELL_READ, [](SimDevice& s) { s.faults.drop_every = 1; }, "SDO transaction timeout",
         "0x0000"},
        {"late answer", 0x2007, CELL_READ, [](SimDevice& s) { s.faults.answer_delay_ms = 900; },
         "SDO transaction timeout", "0x00000000"},
        {"nonsense answer", 0x2004, CELL_READ, [](SimDevice& s) { s.faults.wrong_cs = true; }, "Invalid server command",
         nullptr},
        {"string too long", 0x2009, CELL_READ, [](SimDevice& s) { sim_od_find(s.od, 0x2009, 0)->cur.assign(90, 'z'); },
         "Invalid server data size", nullptr},
        {"write refused", 0x2003, CELL_WRITE,
         [](SimDevice& s) {
             s.hooks.on_sdo_write = [](SimDevice&, SimOdEntry&) -> uint32_t { return SIM_ABORT_VALUE_RANGE; };
         },
         "SDO abort code 0x06090030", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are applied to the fixture's one device, so each case must undo them below.
        c.fault(*d);
        const int row = b.row_of(c.index);
        b.cell(c.cell, row);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), c.transaction);
        if (c.read) {
            EXPECT_EQ(b.object(row, TC_READ), c.read);
        }
        // Resetting the faults, both hooks and the 0x2009 bytes keeps a case from leaking into the
        // next one. The "string too long" case left 90 bytes in 0x2009.
        d->faults = SimFaults{};
        d->hooks.on_sdo_read = nullptr;
        d->hooks.on_sdo_write = nullptr;
        set_device_bytes(d, 0x2009, {'a', 'b', 'c'});
        // The row works again at once.
        b.run_for(10);
        b.cell(CELL_READ, row);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
        EXPECT_FALSE(th::host().load_release_disabled);
    }
}

TEST_F(TessaroTable, RadixFlipsPerRowAndForSelectedRows) {
    const int i8 = b.row_of(0x2002), u8 = b.row_of(0x2005), flag = b.row_of(0x2001);
    b.edit(i8, "-56");
    b.cell(CELL_HD, i8);
    EXPECT_EQ(b.object(i8, TC_RADIX), "Dec");
    EXPECT_EQ(b.object(i8, TC_WRITE), "-56");
    EXPECT_EQ(b.object(i8, TC_DEFAULT), "-3");
    EXPECT_EQ(b.object(i8, TC_HD_RADIO), "0");
    b.cell(CELL_HD, i8);
    EXPECT_EQ(b.object(i8, TC_WRITE), "0xC8");
    b.cell(CELL_HD, flag);  // no radix: nothing changes
    EXPECT_EQ(b.object(flag, TC_RADIX), "---");

    // "H/D" flips the selected rows that have a radix.
    ASSERT_TRUE(b.click("desel-all"));
    for (const auto& r : b.objects()) EXPECT_EQ(r[TC_SEL], "0");
    b.cell(CELL_SEL, u8);
    b.cell(CELL_SEL, flag);
    EXPECT_EQ(b.object(u8, TC_SEL), "1");
    ASSERT_TRUE(b.click("hd"));
    const auto rows = b.objects();
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r][TC_INDEX]);
        // Only u8 is both selected and flippable, so it becomes Dec. The selected flag has no
        // radix and stays "---". The other rows keep their radix: Hex, except 0x1017, whose radix
        // is "Dec". i8 was flipped twice, so it is back at Hex.
        const char* expect = int(r) == u8                   ? "Dec"
                             : rows[r][TC_HD_ACTIVE] == "1" ? (rows[r][TC_INDEX] == "0x1017" ? "Dec" : "Hex")
                                                            : "---";
        EXPECT_EQ(rows[r][TC_RADIX], expect);
    }
    // The u8 default shown as 0xFE in Hex is 254 in Dec.
    EXPECT_EQ(b.object(u8, TC_DEFAULT), "254");
    ASSERT_TRUE(b.click("sel-all"));
    for (const auto& r : b.objects()) EXPECT_EQ(r[TC_SEL], "1");
    EXPECT_TRUE(b.sensitive("hd"));
}

TEST_F(TessaroTable, ReadSelReadsTheSelectedReadableRowsButNoOctetStrings) {
    // CELL_SEL toggles the row, and after the fixture's setup this click clears 0x2005's
    // selection.
    b.cell(CELL_SEL, b.row_of(0x2005));  // deselected
    size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("read-sel"));
    const auto sent = b.sent_since(from, true);
    const auto rows = b.objects();
    int reads = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r[TC_INDEX]);
        // A row is read only if it is readable, selected and not the octet-string row 0x200A,
        // which would need a file dialog.
        const bool expected = r[TC_R_ACTIVE] == "1" && r[TC_SEL] == "1" && r[TC_INDEX] != "0x200A";
        EXPECT_EQ(r[TC_TRANSACTION], expected ? "O'K" : "");
        reads += expected;
    }
    // The count of 26 depends on the contents of every_type.eds.
    EXPECT_EQ(reads, 26);
    EXPECT_FALSE(has(sent, "605: 40 05 20 00 00 00 00 00"));
    EXPECT_FALSE(has(sent, "605: 40 0A 20 00 00 00 00 00"));
    // 0x2020 is write-only, so "Read sel" sends it no request.
    EXPECT_FALSE(has(sent, "605: 40 20 20 00 00 00 00 00"));
    // The device answers with its node-relative COB-ID, 0x80 + 5.
    EXPECT_EQ(b.object(b.row_of(0x1014), TC_READ), "0x00000085");
    EXPECT_TRUE(b.sensitive("read-sel"));
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST_F(TessaroTable, OctetStringsGoFromAFileToTheDeviceAndBackToAFile) {
    TempDir dir;
    const int row = b.row_of(0x200A);
    const std::vector<uint8_t> data = counting_bytes(300);

    // A 300-byte file: its first 252 bytes go to the device in one segmented download.
    th::answer_next_file(put(dir, "down.bin", data));
    size_t from = th::host().sent.size();
    b.cell(CELL_WRITE, row);
    EXPECT_EQ(th::dialogs_seen().back().title, "Select OCTET download file");
    const auto sent = b.sent_since(from, true);
    ASSERT_FALSE(sent.empty());
    // The initiate frame announces 0xFC bytes, which is 252. This is the part of the 300-byte file
    // that reaches the device.
    EXPECT_EQ(sent[0], "605: 21 0A 20 00 FC 00 00 00");
    // 252 bytes at seven per segment make 36 segments after the one initiate frame.
    EXPECT_EQ(sent.size(), 1u + 36u);
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
    EXPECT_EQ(b.object(row, TC_WRITE), "252 byte(s) processed");
    EXPECT_EQ(device_bytes(d, 0x200A), std::vector<uint8_t>(data.begin(), data.begin() + 252));
    // The session keeps the last download file in entry 2. Entry 1 below holds the last upload
    // file.
    EXPECT_EQ(b.p.save()[2].second, dir.path("down.bin"));

    // Read back into another file.
    const std::string up = dir.path("up.bin");
    th::answer_next_file(up);
    b.cell(CELL_READ, row);
    EXPECT_EQ(th::dialogs_seen().back().title, "Select OCTET upload file");
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
    EXPECT_EQ(b.object(row, TC_READ), "252 byte(s) processed");
    EXPECT_EQ(read_file(up), std::vector<uint8_t>(data.begin(), data.begin() + 252));
    EXPECT_EQ(b.p.save()[1].second, up);
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST_F(TessaroTable, OctetFilesThatAreEmptyUnusableOrCancelledWriteNothing) {
    TempDir dir;
    const int row = b.row_of(0x200A);
    set_device_bytes(d, 0x200A, {1, 2, 3});
    struct Case {
        const char* name;
        std::function<void()> answer;
        const char* transaction;
    };
    const Case cases[] = {
        {"empty file", [&] { th::answer_next_file(put(dir, "empty.bin", {})); }, "Err: empty data"},
        {"a pipe", [&] { th::answer_next_file(fifo(dir, "pipe.bin")); }, "Err: file open error"},
        {"cancelled", [] { th::answer_next_dialog(GTK_RESPONSE_CANCEL); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        const size_t from = th::host().sent.size();
        // None of the three answers reaches the bus. A cancelled dialog leaves the transaction
        // cell empty rather than showing an error.
        b.cell(CELL_WRITE, row);
        EXPECT_EQ(b.object(row, TC_TRANSACTION), c.transaction);
        EXPECT_EQ(th::host().sent.size(), from);
        EXPECT_EQ(device_bytes(d, 0x200A), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_FALSE(th::host().load_release_disabled);
    }

    // Saving into a pipe is refused; a cancelled save writes no file.
    th::answer_next_file(fifo(dir, "out.pipe"));
    b.cell(CELL_READ, row);
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "Err: file open error");
    const std::string never = dir.path("never.bin");
    // A cancelled save still performs the upload and reports its three bytes, but creates no file.
    th::answer_next_dialog(GTK_RESPONSE_CANCEL);
    b.cell(CELL_READ, row);
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
    EXPECT_EQ(b.object(row, TC_READ), "3 byte(s) processed");
    EXPECT_NE(access(never.c_str(), F_OK), 0);

    // A read of no bytes asks for no file.
    set_device_bytes(d, 0x200A, {});
    const size_t dialogs = th::dialogs_seen().size();
    // With zero bytes read, no file dialog opens and the Read cell stays empty.
    b.cell(CELL_READ, row);
    EXPECT_EQ(th::dialogs_seen().size(), dialogs);
    EXPECT_EQ(b.object(row, TC_READ), "");
}

TEST_F(TessaroTable, LoadEdsAndScanAreRefusedWhileARowTransferWaits) {
    const auto before = b.objects();
    const int row = b.row_of(0x2007);
    bool tried = false;
    // Each frame is still forwarded to the bus. The first request to node 5 also schedules an idle
    // callback, which runs while the read waits for its answer, so "Load EDS" and "Scan" are
    // clicked mid-transfer.
    th::host().on_send = [&](const CanMsg& m) {
        sim_bus_send(b.bus, m);
        if (tried || m.id != 0x605) return;
        tried = true;
        g_idle_add(
            [](gpointer p) -> gboolean {
                auto* rig = static_cast<TessaroRig*>(p);
                EXPECT_TRUE(rig->click("load"));
                EXPECT_TRUE(rig->click("scan"));
                return G_SOURCE_REMOVE;
            },
            &b);
    };
    const size_t dialogs = th::dialogs_seen().size();
    const size_t from = th::host().sent.size();
    b.cell(CELL_READ, row);
    EXPECT_TRUE(tried);
    EXPECT_EQ(th::dialogs_seen().size(), dialogs);  // no file dialog
    // Each refusal reports one error and leaves the transfer to finish.
    EXPECT_EQ(th::host().errors,
              (std::vector<std::string>{
                  "Tessaro: Load EDS refused while an object transfer waits on the bus; try again when it has finished",
                  "Tessaro: Scan Network refused while an object transfer waits on the bus; try again when it has "
                  "finished"}));
    EXPECT_EQ(b.sent_since(from, true), std::vector<std::string>{"605: 40 07 20 00 00 00 00 00"});
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "O'K");
    // No reload happened, so the table keeps its row count.
    EXPECT_EQ(b.objects().size(), before.size());
    EXPECT_TRUE(b.sensitive("read-sel"));  // the node stays selected
    EXPECT_FALSE(th::host().load_release_disabled);
}
