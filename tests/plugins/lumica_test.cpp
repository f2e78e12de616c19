// Lumica loaded into the test host: its page, the four reference tables behind the
// buttons, and the shown table kept in the session.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "test_host.h"
#include "widget_find.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// `spaces` blanks followed by the pattern, where 'h' stands for one upper-case hex digit.
bool matches(const std::string& text, size_t spaces, const std::string& pattern) {
    // The length must match exactly, so a code with a trailing blank or a missing digit fails. For
    // example, 4 spaces and "hhhh hhhh" need exactly 13 characters.
    if (text.size() != spaces + pattern.size()) return false;
    for (size_t i = 0; i < spaces; ++i)
        if (text[i] != ' ') return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = text[spaces + i];
        // Only digits and upper-case A to F count as hex, so a lower-case digit in a table row
        // fails the match.
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // An 'h' accepts any hex digit, while every other pattern character, 'x' and the blank
        // included, must appear literally. So "hhxx" matches "00xx" but not "0010".
        if (pattern[i] == 'h' ? !hex : c != pattern[i]) return false;
    }
    return true;
}

// Each test starts from a freshly loaded library and a freshly built page. `view` points into that
// page, so it must be looked up again whenever the page is replaced.
struct LumicaTest : ::testing::Test {
    th::Plugin lu;
    GtkWidget* page = nullptr;
    GtkTreeView* view = nullptr;

    void SetUp() override {
        th::reset();
        lu = th::load_plugin("lumica");
        ASSERT_NE(lu.handle, nullptr) << lu.error;
        page = lu.init();
        ASSERT_NE(page, nullptr);
        view = GTK_TREE_VIEW(th::named(page, "lu-table"));
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        th::destroy_page(page);
        th::unload_plugin(lu);
    }
    // Clicks the button "lu-<name>".
    void click(const std::string& name) {
        GtkWidget* b = th::named(page, "lu-" + name);
        ASSERT_NE(b, nullptr);
        th::click(b);
    }
    // The buttons of the bar above the table, left to right.
    std::vector<GtkWidget*> bar_buttons() {
        // The bar is whichever widget holds "lu-abort", and all its buttons are read in tree
        // order. The tests take that order as left to right.
        return th::all_of_type(gtk_widget_get_parent(th::named(page, "lu-abort")), GTK_TYPE_BUTTON);
    }
    // Each row comes back as three strings: the code, the description, and a colour name or
    // "<null>".
    Rows rows() { return th::tree_rows(GTK_WIDGET(view)); }
    std::string title(int column) { return gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, column)); }
    // Lumica saves exactly one pair. If save returns nothing, the EXPECT fails and "" is returned,
    // so no out-of-range index is read.
    std::string saved_page() {
        auto pairs = lu.save();
        EXPECT_EQ(pairs.size(), 1u);
        return pairs.empty() ? "" : pairs[0].first + "=" + pairs[0].second;
    }
};

TEST_F(LumicaTest, FreshPageIsUnshownWithFourLiveButtonsAndNoTable) {
    // Unlike the five CAN plug-ins, whose page is already visible after init, Lumica's page comes
    // back hidden.
    EXPECT_FALSE(gtk_widget_get_visible(page));
    ASSERT_TRUE(GTK_IS_FRAME(page));
    EXPECT_EQ(gtk_frame_get_label(GTK_FRAME(page)), nullptr);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(page)), 5u);
    GtkWidget* vbox = gtk_bin_get_child(GTK_BIN(page));
    ASSERT_TRUE(GTK_IS_VBOX(vbox));
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(vbox)), 5);
    EXPECT_FALSE(gtk_box_get_homogeneous(GTK_BOX(vbox)));

    std::vector<std::string> labels;
    for (GtkWidget* b : bar_buttons()) {
        labels.emplace_back(th::widget_text(b));
        EXPECT_TRUE(gtk_widget_get_sensitive(b));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"SDO Abort Codes", "Emergency Codes", "CAN IDs", "CiA Bit Rate"}));
    // The model is empty, but both columns already exist with empty titles. Nothing has asked for
    // an autosave, and the saved page is 0.
    EXPECT_TRUE(rows().empty());
    GList* columns = gtk_tree_view_get_columns(view);
    EXPECT_EQ(g_list_length(columns), 2u);
    g_list_free(columns);
    EXPECT_EQ(title(0), "");
    EXPECT_EQ(title(1), "");
    EXPECT_EQ(th::host().autosave_requests, 0);
    EXPECT_EQ(saved_page(), "lumi_page=0");
}

TEST_F(LumicaTest, EachButtonShowsItsTableWithTitlesAndAsksForAutosave) {
    struct Case {
        const char* button;  // "lu-<button>"
        const char* title0;
        const char* title1;
        size_t rows;
        std::vector<std::string> first, last;
        const char* saved;
    };
    // The buttons map in bar order to pages 1 to 4. Each case gives the row count, the first and
    // last rows, and both column titles with their leading blanks.
    const Case cases[] = {
        {"abort",
         " Abort Code (Hex)",
         " Description",
         31,
         {"    0503 0000", "Toggle bit not alternated", "<null>"},
         {"    0800 0024", "No data available", "<null>"},
         "lumi_page=1"},
        {"emcy",
         " Emergency Code (Hex)",
         " Description",
         59,
         {"   00xx", "Error reset or no error", "<null>"},
         {"           FF00", "Device specific - generic error", "<null>"},
         "lumi_page=2"},
        {"can-ids",
         "   CAN-IDs Dec (Hex)",
         " Configured - green.  Restricted - orange.",
         22,
         {"  0 (000h)", "NMT", "Orange"},
         {"  2021 (7E5h)", "transmitted by the LSS master device(s)", "Orange"},
         "lumi_page=3"},
        {"bit-rate",
         " Index",
         " Bit Rate",
         10,
         {"    0", "1 Mbit/s", "<null>"},
         {"    9", "Automatic bit rate detection", "<null>"},
         "lumi_page=4"},
    };
    // The host counter is not reset between cases, so every click must add exactly one autosave
    // request. That makes the expected counts 1, 2, 3 and 4.
    int autosaves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(c.button);
        Rows r = rows();
        ASSERT_EQ(r.size(), c.rows);
        EXPECT_EQ(r.front(), c.first);
        EXPECT_EQ(r.back(), c.last);
        EXPECT_EQ(title(0), c.title0);
        EXPECT_EQ(title(1), c.title1);
        EXPECT_EQ(th::host().autosave_requests, ++autosaves);
        EXPECT_EQ(saved_page(), c.saved);
        // Showing a table disables no button, so any of them can be pressed next.
        for (GtkWidget* b : bar_buttons()) EXPECT_TRUE(gtk_widget_get_sensitive(b));
    }
}

TEST_F(LumicaTest, AbortCodesAreFourSpacesAndTwoUpperCaseHexGroupsInAscendingOrder) {
    click("abort");
    std::string previous;
    for (const auto& row : rows()) {
        EXPECT_TRUE(matches(row[0], 4, "hhhh hhhh")) << row[0];
        // `previous` starts empty, so the first row always passes. Plain string order equals
        // numeric order here because every code has the same width and ASCII puts digits before A
        // to F.
        EXPECT_LT(previous, row[0]);
        previous = row[0];
    }
    Rows r = rows();
    // These spot checks pin exact positions, so inserting or reordering an abort code shifts them.
    EXPECT_EQ(r[24], (std::vector<std::string>{"    060A 0023", "Resource not available: SDO connection", "<null>"}));
    EXPECT_EQ(r[28][1],
              "Data cannot be transferred or stored to the application because of the "
              "present device state");
}

TEST_F(LumicaTest, EmergencyOutlineKeepsItsIndentation) {
    click("emcy");
    Rows r = rows();
    // The first column is an indented outline: the number of leading blanks gives the level. Row 3
    // is the one code that breaks the pattern.
    const std::vector<std::pair<size_t, std::string>> spots = {
        {3, "          1000"},  // the generic error code sits one space further left
        {5, "       21xx"},
        {41, "           8110"},
        {50, "           8230"},
    };
    for (const auto& s : spots) EXPECT_EQ(r[s.first][0], s.second) << s.first;
    EXPECT_EQ(r[50][1], "DAM MPDO not processed, destination object not available");
    // The exact-length check keeps the two levels apart. "   00xx" is a group (3 blanks), and "
    // 21xx" is a subgroup (7 blanks). Codes with no 'x' count as neither.
    size_t groups = 0, subgroups = 0;
    for (const auto& row : r) {
        if (matches(row[0], 3, "hhxx")) ++groups;
        if (matches(row[0], 7, "hhxx")) ++subgroups;
    }
    EXPECT_EQ(groups, 12u);
    EXPECT_EQ(subgroups, 13u);
}

TEST_F(LumicaTest, CanIdRowsAreColouredConfiguredOrRestricted) {
    click("can-ids");
    Rows r = rows();
    // Only these eleven descriptions are green. Every other row, NMT and the reserved ranges
    // included, must be "Orange", compared by exact description text.
    const std::vector<std::string> configured = {"SYNC",      "EMCY",      "TIME",      "PDO1 (tx)",
                                                 "PDO1 (rx)", "PDO2 (tx)", "PDO2 (rx)", "PDO3 (tx)",
                                                 "PDO3 (rx)", "PDO4 (tx)", "PDO4 (rx)"};
    for (const auto& row : r) {
        bool is_configured = std::find(configured.begin(), configured.end(), row[1]) != configured.end();
        EXPECT_EQ(row[2], is_configured ? "LightGreen" : "Orange") << row[1];
    }
    // A range row keeps its trailing blanks, so this comparison is whitespace-exact.
    EXPECT_EQ(r[19], (std::vector<std::string>{"  1920 (780h) - 2047 (7FFh)     ", "reserved", "Orange"}));
    EXPECT_EQ(r[6][1], "SR data, EN50325-5");
}

// Clicking the same button twice must give the same rows, not a doubled list. After the bit-rate
// table, whose colour column is all "<null>", returning to CAN IDs must bring every colour back.
TEST_F(LumicaTest, SameButtonTwiceRebuildsWithoutDuplicatesAndColoursSurviveSwitching) {
    click("can-ids");
    Rows first = rows();
    click("can-ids");
    EXPECT_EQ(rows(), first);
    click("bit-rate");
    for (const auto& row : rows()) EXPECT_EQ(row[2], "<null>");
    click("can-ids");
    EXPECT_EQ(rows(), first);
}

TEST_F(LumicaTest, CodeColumnDoesNotInheritTheDescriptionBackground) {
    click("can-ids");
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter orange_row, next_row;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &orange_row));
    next_row = orange_row;
    ASSERT_TRUE(gtk_tree_model_iter_next(model, &next_row));
    GtkTreeViewColumn* code = gtk_tree_view_get_column(view, 0);
    GtkTreeViewColumn* text = gtk_tree_view_get_column(view, 1);
    // Draw order of a view: description cell of one row, then the code cell of the next.
    gtk_tree_view_column_cell_set_cell_data(text, model, &orange_row, FALSE, FALSE);
    // Only the description column's data has been set so far, yet the code column's first renderer
    // is read here.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(code));
    ASSERT_NE(cells, nullptr);
    GtkCellRenderer* cell = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    gboolean background_set = FALSE;
    g_object_get(cell, "cell-background-set", &background_set, NULL);
    // After the orange first row's description is set up, the code column's renderer already
    // reports a background.
    EXPECT_TRUE(background_set);
    gtk_tree_view_column_cell_set_cell_data(code, model, &next_row, FALSE, FALSE);
    g_object_get(cell, "cell-background-set", &background_set, NULL);
    // Setting the code cell for the following row must clear that background again, so a code
    // never shows the colour left over from the previous description.
    EXPECT_FALSE(background_set);
}

TEST_F(LumicaTest, SessionRestoresTheStoredTable) {
    struct Case {
        const char* value;  // nullptr: no "lumi_page" stored
        size_t rows;
        int autosaves;
        const char* saved;
    };
    // The value is kept in 16 bits unsigned. "-1" becomes 65535, and "65539" wraps to 3 (65539 −
    // 65536), which shows the CAN-ID table. Out-of-range pages such as 5 are kept but build no
    // table, and a non-number counts as 0. Only a page that builds a table asks for one autosave.
    const Case cases[] = {
        {nullptr, 0, 0, "lumi_page=0"},  {"0", 0, 0, "lumi_page=0"},    {"2", 59, 1, "lumi_page=2"},
        {"4", 10, 1, "lumi_page=4"},     {"5", 0, 0, "lumi_page=5"},    {"-1", 0, 0, "lumi_page=65535"},
        {"65539", 22, 1, "lumi_page=3"}, {"page", 0, 0, "lumi_page=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        // Each case runs on a fresh library and page, so rows and autosave counts start from zero.
        // The TearDown run by the test framework afterwards then closes the last case's setup.
        TearDown();
        SetUp();
        // A foreign key is always present, so every case also checks that restore ignores keys it
        // does not own.
        th::SessionPairs pairs = {{"other_key", "3"}};
        if (c.value) pairs.emplace_back("lumi_page", c.value);
        lu.restore(pairs);
        EXPECT_EQ(rows().size(), c.rows);
        EXPECT_EQ(th::host().autosave_requests, c.autosaves);
        EXPECT_EQ(saved_page(), c.saved);
    }
}

TEST_F(LumicaTest, IgnoresFramesSendsNothingAndReleaseIsTheSameEmptyFunction) {
    // All four callback slots and release hold one and the same function address.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(reinterpret_cast<void*>(lu.ops[slot]), reinterpret_cast<void*>(lu.release));
    std::vector<CanMsg> frames = {th::frame(0x181, {1, 2}), th::frame(0x701, {0})};
    // A length of 12 is above the 8-byte frame limit. The CAN plug-ins' handler would change it,
    // so an unchanged value shows that nothing read the frames.
    frames[1].len = 12;
    for (int slot = 0; slot < 4; ++slot) lu.ops[slot](frames.data(), 2);
    EXPECT_EQ(frames[1].len, 12);  // not even normalised: Lumica does not look at frames
    th::pump();
    EXPECT_TRUE(th::host().sent.empty());
    EXPECT_EQ(saved_page(), "lumi_page=0");
}

TEST_F(LumicaTest, RestoreAfterTheHostDestroyedThePageDoesNotTouchIt) {
    lu.release();
    th::destroy_page(page);
    // The widget is already destroyed, so TearDown gets nullptr instead of it.
    page = nullptr;
    lu.restore({{"lumi_page", "1"}});
    EXPECT_EQ(th::host().autosave_requests, 0);
    // With the page gone, restore still stores the value, as save shows, but builds no table and
    // asks for no autosave.
    EXPECT_EQ(saved_page(), "lumi_page=1");
}

TEST_F(LumicaTest, AnOlderPageDestroyedAfterANewInitLeavesTheNewPageWorking) {
    lu.release();
    // The older page is destroyed only after the new init. The new page, and its freshly looked-up
    // view, must keep working.
    GtkWidget* older = page;
    page = lu.init();
    ASSERT_NE(page, nullptr);
    th::destroy_page(older);
    view = GTK_TREE_VIEW(th::named(page, "lu-table"));
    ASSERT_NE(view, nullptr);
    click("bit-rate");
    EXPECT_EQ(rows().size(), 10u);
    EXPECT_EQ(title(1), " Bit Rate");
    EXPECT_EQ(saved_page(), "lumi_page=4");
}

}  // namespace
