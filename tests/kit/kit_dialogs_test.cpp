// The question dialog and the file chooser of the kit, answered by the test host's dialog
// answerer as a user would.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include "dialog_answer.h"
#include "host_api.h"
#include "kit_dialogs.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

struct DialogsTest : ::testing::Test {
    void SetUp() override {
        // Each test starts with a reset host and the dialog answerer installed; a recent-files age
        // of 0 keeps GTK's recent list out of the choosers.
        th::reset();
        th::dialogs_install();
        th::dialogs_reset();
        g_object_set(gtk_settings_get_default(), "gtk-recent-files-max-age", 0, nullptr);
    }
};

TEST_F(DialogsTest, YesNoQuestionIsTrueOnlyForYes) {
    struct Case {
        int response;
        bool yes;
    };
    // A closed window (DELETE_EVENT) counts as No, just like the No button.
    const Case cases[] = {{GTK_RESPONSE_YES, true}, {GTK_RESPONSE_NO, false}, {GTK_RESPONSE_DELETE_EVENT, false}};
    for (const Case& c : cases) {
        th::answer_next_dialog(c.response);
        EXPECT_EQ(kit_ask_yes_no("Are you sure to STORE all parameters?"), c.yes) << c.response;
    }
    ASSERT_EQ(th::dialogs_seen().size(), 3u);
    EXPECT_EQ(th::dialogs_seen()[0].text, "Are you sure to STORE all parameters?");
    // The question offers No before Yes.
    EXPECT_EQ(th::dialogs_seen()[0].buttons, (std::vector<std::string>{"No", "Yes"}));
}

TEST_F(DialogsTest, OwnButtonsKeepTheirOrderAndOnlyTheYesResponseCounts) {
    // The labels and their order come from the caller; the result depends only on whether the
    // chosen response is GTK_RESPONSE_YES, not on the button's position.
    const KitAnswer net_da[] = {{"Нет", GTK_RESPONSE_NO}, {"Да", GTK_RESPONSE_YES}};
    const KitAnswer da_net[] = {{"Да", GTK_RESPONSE_YES}, {"Нет", GTK_RESPONSE_NO}};
    th::answer_next_dialog(GTK_RESPONSE_YES);
    EXPECT_TRUE(kit_ask("Включить высокое", net_da));
    th::answer_next_dialog(GTK_RESPONSE_NO);
    EXPECT_FALSE(kit_ask("Отключить высокое напряжение всех источников", da_net));
    ASSERT_EQ(th::dialogs_seen().size(), 2u);
    EXPECT_EQ(th::dialogs_seen()[0].text, "Включить высокое");
    EXPECT_EQ(th::dialogs_seen()[0].buttons, (std::vector<std::string>{"Нет", "Да"}));
    EXPECT_EQ(th::dialogs_seen()[1].buttons, (std::vector<std::string>{"Да", "Нет"}));
}

// A folder with a file of this name.
std::string file_in(const TempDir& folder, const std::string& name) {
    // Creates a real file, because the chooser is answered with an existing path.
    folder.write(name, "[x]\n");
    return folder.path(name);
}

bool shown_by(GtkFileFilter* filter, const char* display_name) {
    // The display name and the file name are filled with the same string, so the filter is tested
    // whichever of the two its patterns look at.
    GtkFileFilterInfo info{};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
    info.display_name = display_name;
    info.filename = display_name;
    return gtk_file_filter_filter(filter, &info);
}

TEST_F(DialogsTest, ChooserNamesItsFilterShowsTheExtensionInAnyCaseAndOffersAllFiles) {
    TempDir folder;
    const std::string chosen = file_in(folder, "Rack 3.Dcf");
    // The fields are the title, the action, the filter's name, the extension without its dot, and
    // the most bytes the chosen name may take.
    const KitChooser dcf = {"Select DCF file", GTK_FILE_CHOOSER_ACTION_OPEN, "DCF files", "dcf", 510};
    std::vector<std::pair<std::string, bool>> shown;
    // Runs while the dialog is open and before it is answered, so it sees the filter the chooser
    // starts with.
    th::inspect_next_dialog([&](GtkWidget* d) {
        GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(d));
        for (const char* name : {"node.dcf", "NODE.DCF", "Rack 3.Dcf", "node.eds", "dcf", ".dcf.bak", "nodedcf"})
            shown.emplace_back(name, shown_by(current, name));
    });
    th::answer_next_file(chosen);
    char name[KIT_TEXT_BUF] = "";
    ASSERT_TRUE(kit_choose_file(dcf, name));
    EXPECT_EQ(std::string(name), chosen);
    ASSERT_EQ(th::dialogs_seen().size(), 1u);
    EXPECT_EQ(th::dialogs_seen()[0].title, "Select DCF file");
    EXPECT_EQ(th::dialogs_seen()[0].filters, (std::vector<std::string>{"DCF files", "All files"}));
    // The extension matches in any case, but only as a real suffix after a dot: "dcf" alone,
    // "nodedcf" and ".dcf.bak" are hidden, as is another extension.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{{"node.dcf", true},
                                                                {"NODE.DCF", true},
                                                                {"Rack 3.Dcf", true},
                                                                {"node.eds", false},
                                                                {"dcf", false},
                                                                {".dcf.bak", false},
                                                                {"nodedcf", false}}));

    // Cancel keeps the stored name; a chooser without a filter offers none.
    th::answer_next_dialog(GTK_RESPONSE_CANCEL);
    // Cancel returns false and leaves the buffer holding the earlier choice.
    EXPECT_FALSE(kit_choose_file(dcf, name));
    EXPECT_EQ(std::string(name), chosen);
    // Without a filter name and extension, no filter is added at all, not even "All files".
    const KitChooser any = {"Select OCTET download file", GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr, 511};
    th::answer_next_dialog(GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(kit_choose_file(any, name));
    EXPECT_TRUE(th::dialogs_seen().back().filters.empty());
}

TEST_F(DialogsTest, ChosenNamesAreUtf8AndCutAtACharacterBoundary) {
    TempDir folder;
    const std::string chosen = file_in(folder, "Стенд 3.dcf");  // two bytes per Cyrillic letter
    // The folder's name and "/" come first; cut inside the second letter of the file name.
    const size_t max = folder.dir.size() + 1 + 3;
    const KitChooser dcf = {"Select DCF file", GTK_FILE_CHOOSER_ACTION_OPEN, "DCF files", "dcf", max};
    th::answer_next_file(chosen);
    char name[KIT_TEXT_BUF] = "";
    ASSERT_TRUE(kit_choose_file(dcf, name));
    EXPECT_EQ(std::string(name), folder.dir + "/С");
    EXPECT_TRUE(g_utf8_validate(name, -1, nullptr));

    // A file to be written need not exist yet.
    const std::string fresh = folder.dir + "/выгрузка.bin";
    // Preloads the buffer with a path that does not exist yet, which a save chooser accepts.
    kit_copy_text(name, fresh.c_str());
    const KitChooser save = {"Select OCTET upload file", GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr, 511};
    th::answer_next_file(fresh);
    ASSERT_TRUE(kit_choose_file(save, name));
    EXPECT_EQ(std::string(name), fresh);
    // The save chooser's accept button is labelled Open as well.
    EXPECT_EQ(th::dialogs_seen().back().buttons, (std::vector<std::string>{"Cancel", "Open"}));
}

// The folder a chooser opens in, once it has looked the folder up (which it does in the
// background).
std::string folder_opened(GtkWidget* chooser) {
    // Polls up to 2000 times with 1 ms sleeps, about two seconds, iterating the main context so
    // the background lookup can finish; returns "" if it never does.
    for (int i = 0; i < 2000; ++i) {
        if (gchar* f = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser))) {
            std::string out = f;
            g_free(f);
            return out;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return "";
}

TEST_F(DialogsTest, WithNothingToPreselectAChooserOpensInTheFolderOfTheLastFileChosen) {
    GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The kit keeps the last folder as data on qv_mainwin, so a window has to be set for the
    // folder to be remembered.
    qv_mainwin = main_window;
    TempDir a, b;
    const KitChooser dcf = {"Select DCF file", GTK_FILE_CHOOSER_ACTION_OPEN, "DCF files", "dcf", 510};
    const KitChooser eds = {"Select EDS file", GTK_FILE_CHOOSER_ACTION_OPEN, "EDS files", "eds", 510};
    char dcf_name[KIT_TEXT_BUF] = "";
    th::answer_next_file(file_in(a, "rack.dcf"));
    ASSERT_TRUE(kit_choose_file(dcf, dcf_name));

    // Another chooser, with no name of its own: the folder of the DCF.
    std::string opened;
    th::inspect_next_dialog([&](GtkWidget* d) { opened = folder_opened(d); });
    th::answer_next_file(file_in(b, "node.eds"));
    char eds_name[KIT_TEXT_BUF] = "";
    ASSERT_TRUE(kit_choose_file(eds, eds_name));
    // The EDS chooser had no name to preselect, so it opened in the folder where the DCF was
    // chosen.
    EXPECT_EQ(opened, a.dir);

    // A chooser with a name preselects it, in its own folder; a cancel changes nothing.
    th::inspect_next_dialog([&](GtkWidget* d) { opened = folder_opened(d); });
    th::answer_next_dialog(GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(kit_choose_file(dcf, dcf_name));
    // The DCF chooser preselects its stored name and so opens in that name's folder; the cancel
    // leaves the remembered folder at the EDS choice's folder.
    EXPECT_EQ(opened, a.dir);
    EXPECT_STREQ(static_cast<const char*>(g_object_get_data(G_OBJECT(main_window), QV_LAST_FOLDER_KEY)), b.dir.c_str());

    // Cleared before the window is destroyed, so the global never points at a destroyed widget.
    qv_mainwin = nullptr;
    gtk_widget_destroy(main_window);
}

TEST(LocalFileName, LongerThanAllowedOrUnconvertibleNamesAreRefusedNotCut) {
    // "/tmp/a.dcf" is exactly 10 bytes and passes, while "/tmp/ab.dcf" is 11 bytes and gives
    // nullptr rather than a shortened name; a returned name is freed with g_free.
    gchar* ok = kit_local_file_name("/tmp/a.dcf", 10);
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(ok, "/tmp/a.dcf");
    g_free(ok);
    EXPECT_EQ(kit_local_file_name("/tmp/ab.dcf", 10), nullptr);
}

}  // namespace
