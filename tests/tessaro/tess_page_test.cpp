// Tessaro's page: the widget tree and its initial state, session restore, and "Load EDS"
// with good, faulty and unusable files.
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include "tessaro_rig.h"
#include "temp_dir.h"

using tst::fixture;
using tst::TessaroRig;

namespace {

// The bar's widgets left to right as a user sees them (a box lists its start-packed
// children first, then its end-packed ones from the left): texts, "<spin>" for a spin.
std::vector<std::string> bar_texts(TessaroRig& b) {
    // The bar is taken to be the container that holds the button named "load". Spins appear as
    // "<spin>" because their text is a number, and a combo box contributes its active text.
    GtkWidget* bar = gtk_widget_get_parent(b.w("load"));
    std::vector<std::string> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        out.push_back(GTK_IS_SPIN_BUTTON(w) ? "<spin>" : GTK_IS_COMBO_BOX(w) ? th::combo_text(w) : th::widget_text(w));
    }
    g_list_free(children);
    return out;
}

// A link to `target` whose path is longer than a local file name may be: 4 folders of 100
// characters inside the scratch folder.
std::string long_path(const TempDir& d, const std::string& target) {
    // Each loop step adds "/" and 100 characters, so the link's path is 410 characters longer than
    // the scratch folder's. mkdir results are not checked; if symlink fails, "" is returned.
    std::string dir = d.dir;
    for (int i = 0; i < 4; ++i) {
        dir += "/" + std::string(100, 'd');
        mkdir(dir.c_str(), 0700);
    }
    const std::string path = dir + "/x.eds";
    return symlink(target.c_str(), path.c_str()) == 0 ? path : "";
}

// Rounds the spin's value to an int.
int spin_value(GtkWidget* spin) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)); }

}  // namespace

// The expected lists follow the bar's left-to-right order and the views' column order. The last
// object column has an empty title.
TEST(TessaroPage, FreshPageHasTheBarTheTwoTablesAndOnlyLoadScanAndTheRangeEnabled) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(bar_texts(b), (std::vector<std::string>{"Load EDS", "Read sel", "H/D", "Sel all", "Desel all", "NMT",
                                                      "Scan Network", "Node-ID", "min", "<spin>", "max", "<spin>",
                                                      "Delay", "<spin>", "ms", "Cancel", "  NO reset  "}));
    EXPECT_EQ(th::column_titles(b.object_view()),
              (std::vector<std::string>{"Node", "Index", "Sub", "Parameter name", "Data type", "RW", "Read value", "R",
                                        "Write value", "W", "Transaction", "Default value", "PDO", "Radix", "H/D",
                                        "Sel", ""}));
    EXPECT_EQ(th::column_titles(b.node_view()),
              (std::vector<std::string>{"Node", "  Device type     Vendor ID       Prod. code       Revision"}));
    EXPECT_EQ(spin_value(b.spin_min()), 1);
    EXPECT_EQ(spin_value(b.spin_max()), 127);
    EXPECT_EQ(spin_value(b.spin_delay()), 500);
    // Only load, scan, cancel and reset start sensitive. The buttons that act on rows stay off
    // until a table exists.
    for (const char* on : {"load", "scan", "cancel", "reset"}) EXPECT_TRUE(b.sensitive(on)) << on;
    for (const char* off : {"read-sel", "hd", "sel-all", "desel-all"}) EXPECT_FALSE(b.sensitive(off)) << off;
    EXPECT_FALSE(gtk_widget_is_sensitive(b.nmt_combo()));
    for (GtkWidget* s : {b.spin_min(), b.spin_max(), b.spin_delay()}) EXPECT_TRUE(gtk_widget_is_sensitive(s));
    EXPECT_TRUE(b.objects().empty());
    EXPECT_TRUE(b.nodes().empty());
    // Building the page alone must not ask the host to autosave.
    EXPECT_EQ(th::host().autosave_requests, 0);
}

// Each click flips the toggle's state, and its label must flip with it.
TEST(TessaroPage, ResetToggleLabelFollowsItsState) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    GtkWidget* t = b.reset_toggle();
    th::click(t);
    EXPECT_EQ(th::widget_text(t), "Reset Node");
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(t)));
    th::click(t);
    EXPECT_EQ(th::widget_text(t), "  NO reset  ");
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(t)));
}

// Each case gives the stored strings, the values the spins should show and the strings save should
// return. For example "200".."128" shows 127..127, because both bounds are clamped into 1..127.
TEST(TessaroPage, SessionRestoreShowsTheValuesAndClampsTheNodeRange) {
    struct Case {
        const char* min;
        const char* max;
        const char* delay;
        int shown_min, shown_max, shown_delay;
        const char* saved_min;
        const char* saved_max;
    };
    const Case cases[] = {
        {"5", "20", "2000", 5, 20, 2000, "5", "20"},
        // A range outside 1..127 would let the node counter run past 127.
        {"0", "300", "500", 1, 127, 500, "1", "127"},
        {"-1", "255", "500", 1, 127, 500, "1", "127"},
        {"200", "128", "500", 127, 127, 500, "127", "127"},
        // The scan waits the delay it shows: a stored delay outside the spin's range is
        // brought into it (a negative one would otherwise wait 65 s per node).
        {"5", "20", "-5", 5, 20, 100, "5", "20"},
        {"5", "20", "50000", 5, 20, 10000, "5", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.min) + ".." + c.max);
        TessaroRig b;
        ASSERT_TRUE(b.ok());
        // The stored EDS name points nowhere; restore must keep it without loading it.
        b.p.restore({{"tess_nodeidmin", c.min},
                     {"tess_nodeidmax", c.max},
                     {"tess_delay_scan", c.delay},
                     {"tess_edsfile_name", "/nowhere/dev.eds"}});
        EXPECT_EQ(spin_value(b.spin_min()), c.shown_min);
        EXPECT_EQ(spin_value(b.spin_max()), c.shown_max);
        EXPECT_EQ(spin_value(b.spin_delay()), c.shown_delay);
        EXPECT_EQ(th::host().autosave_requests, 0);  // handlers blocked meanwhile
        EXPECT_TRUE(b.objects().empty());            // the EDS is not loaded at restore
        const th::SessionPairs saved = b.p.save();
        // Save lists the EDS name at position 0, min and max at 3 and 4, and the delay at 5.
        EXPECT_EQ(saved[0].second, "/nowhere/dev.eds");
        EXPECT_EQ(saved[3].second, c.saved_min);
        EXPECT_EQ(saved[4].second, c.saved_max);
        EXPECT_EQ(saved[5].second, std::to_string(c.shown_delay));
    }
}

// Loading goes through exactly one file chooser, and every object of the fixture becomes one of 29
// rows.
TEST(TessaroLoad, EveryObjectOfTheEdsBecomesARowWithItsTextsAndToggles) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    const std::string path = fixture("every_type.eds");
    b.load(path);
    ASSERT_EQ(th::dialogs_seen().size(), 1u);
    EXPECT_EQ(th::dialogs_seen()[0].title, "Select EDS file");
    EXPECT_TRUE(th::host().errors.empty());
    const auto rows = b.objects();
    ASSERT_EQ(rows.size(), 29u);
    using Row = std::vector<std::string>;
    // Picks 13 text columns in table order, so position 11 is the PDO column and position 12 the
    // radix column.
    auto pick = [](const Row& r) {
        return Row{r[TC_NUM],  r[TC_NODE],  r[TC_INDEX],       r[TC_SUB],     r[TC_NAME], r[TC_TYPE_NAME], r[TC_ACCESS],
                   r[TC_READ], r[TC_WRITE], r[TC_TRANSACTION], r[TC_DEFAULT], r[TC_PDO],  r[TC_RADIX]};
    };
    EXPECT_EQ(pick(rows[0]), (Row{"1", "0", "0x1000", "0x00", "Device type", "UNSIGNED32", "R", "0x00000000",
                                  "- NO data -", "", "0x000A0191", "No", "Hex"}));
    EXPECT_EQ(pick(rows[1]), (Row{"2", "0", "0x1014", "0x00", "COB-ID EMCY", "UNSIGNED32", "RW", "0x00000000",
                                  "0x00000080", "", "0x00000080", "No", "Hex"}));
    // The third row must show a decimal radix, and the ninth must be mapped to a PDO.
    EXPECT_EQ(pick(rows[2])[12], "Dec");
    EXPECT_EQ(pick(rows[8])[11], "Yes");
    const int octets = b.row_of(0x200A);
    EXPECT_EQ(pick(rows[octets]), (Row{"16", "0", "0x200A", "0x00", "Octet string", "Octet-string", "RW", "", "", "",
                                       "- NO data -", "No", "---"}));
    EXPECT_EQ(rows[b.row_of(0x2020)][TC_READ], "- NO data -");
    // Toggles: R for readable, W for writable, the write value editable unless octets,
    // H/D where there is a radix, every row selected.
    struct Flags {
        uint16_t index;
        const char* r;
        const char* w;
        const char* editable;
        const char* hd;
    };
    // Each entry gives an index with its expected R, W, editable and H/D flags. The activatable
    // and active columns of R and W must agree.
    for (const Flags& f :
         {Flags{0x1000, "1", "0", "0", "1"}, Flags{0x2001, "1", "1", "1", "0"}, Flags{0x2009, "1", "1", "1", "0"},
          Flags{0x200A, "1", "1", "0", "0"}, Flags{0x2020, "0", "1", "1", "1"}}) {
        const Row& r = rows[b.row_of(f.index)];
        SCOPED_TRACE(r[TC_INDEX]);
        EXPECT_EQ(r[TC_R_ACTIVATABLE], f.r);
        EXPECT_EQ(r[TC_R_ACTIVE], f.r);
        EXPECT_EQ(r[TC_W_ACTIVATABLE], f.w);
        EXPECT_EQ(r[TC_W_ACTIVE], f.w);
        EXPECT_EQ(r[TC_W_EDITABLE], f.editable);
        EXPECT_EQ(r[TC_HD_ACTIVATABLE], f.hd);
        EXPECT_EQ(r[TC_SEL], "1");
        EXPECT_EQ(r[TC_SEL_ACTIVATABLE], "1");
    }
    // After a load, H/D and the selection buttons are on. Read sel stays off.
    for (const char* on : {"hd", "sel-all", "desel-all", "load"}) EXPECT_TRUE(b.sensitive(on)) << on;
    EXPECT_FALSE(b.sensitive("read-sel"));
    // A successful load requests exactly one autosave, and the chosen path becomes the stored EDS
    // name.
    EXPECT_EQ(th::host().autosave_requests, 1);
    EXPECT_EQ(b.p.save()[0].second, path);
    EXPECT_FALSE(th::host().load_release_disabled);
}

// Each reader error becomes one line of the host's error output, prefixed with "EDS file", the
// path and three spaces. Rows that parsed before an error still appear.
TEST(TessaroLoad, ReaderErrorsGoToTheErrorOutputOneLineEach) {
    struct Case {
        const char* file;
        std::vector<std::string> errors;  // after "EDS file <path>:   "
        size_t rows;
    };
    const Case cases[] = {
        {"three_errors.eds",
         {"Line 11: Invalid access type", "Line 14: Invalid object type", "Line 20: NOT all mandatory fields defined"},
         2},
        {"junk.eds", {"Invalid EDS file"}, 0},
        {"no_device_type.eds", {"Device Type (object 0x1000) is not defined"}, 2},
        {"", {"File open error"}, 0},   // a path too long to hand to the system
        {"|", {"File open error"}, 0},  // a pipe: nothing to read, and no wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TessaroRig b;
        ASSERT_TRUE(b.ok());
        TempDir scratch;
        // A fifo is made in every case but only used when the case names "|". An empty name stands
        // for the overlong link to a readable fixture.
        const std::string pipe = scratch.path("pipe.eds");
        mkfifo(pipe.c_str(), 0600);
        const std::string path = std::string(c.file) == "|" ? pipe
                                 : *c.file                  ? fixture(c.file)
                                                            : long_path(scratch, fixture("every_type.eds"));
        b.load(path);
        std::vector<std::string> expected;
        for (const std::string& e : c.errors) expected.push_back("EDS file " + path + ":   " + e);
        EXPECT_EQ(th::host().errors, expected);
        EXPECT_EQ(b.objects().size(), c.rows);
        // Even when the file gives no rows, Sel all and Load stay sensitive after a load attempt.
        EXPECT_TRUE(b.sensitive("sel-all"));
        EXPECT_TRUE(b.sensitive("load"));
    }
}

// Cancelling the second chooser must leave the rows, the autosave count and the stored name
// exactly as the first load left them.
TEST(TessaroLoad, CancelKeepsTheTableAndTheStoredName) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.load(fixture("every_type.eds"));
    const auto before = b.objects();
    const int autosaves = th::host().autosave_requests;
    th::answer_next_dialog(GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(b.click("load"));
    EXPECT_EQ(b.objects(), before);
    EXPECT_EQ(th::host().autosave_requests, autosaves);
    EXPECT_EQ(b.p.save()[0].second, fixture("every_type.eds"));
    EXPECT_TRUE(b.sensitive("load"));
}
