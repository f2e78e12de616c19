// The test host's widget and dialog helpers against a small hand-built page.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <glib/gstdio.h>
#include "dialog_answer.h"
#include "log_guard.h"
#include "test_host.h"
#include "widget_find.h"

namespace {

// Widget handles filled in by build, plus counters that signal handlers update; clicks goes up
// once per activation of the Read button.
struct Page {
    GtkWidget* root;
    GtkWidget* spin;
    GtkWidget* entry;
    GtkWidget* combo;
    GtkWidget* tree;
    int clicks = 0;
    int last_response = 0;
    std::string chosen;
};

// Packs a frame holding a mnemonic button, a stock Open button, a "Node-ID" label with the spin
// button (range 1 to 127) packed right after it, an entry, a two-item combo and a one-row tree
// view. The packing order matters because find_after_label locates the spin by its position after
// the label.
GtkWidget* build(Page* p) {
    GtkWidget* frame = gtk_frame_new("Node");
    GtkWidget* box = gtk_vbox_new(FALSE, 5);
    gtk_container_add(GTK_CONTAINER(frame), box);
    GtkWidget* read = gtk_button_new_with_mnemonic("_Read");
    g_signal_connect(read, "clicked", G_CALLBACK(+[](GtkButton*, gpointer d) { ++static_cast<Page*>(d)->clicks; }), p);
    gtk_box_pack_start(GTK_BOX(box), read, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_from_stock(GTK_STOCK_OPEN), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Node-ID"), FALSE, FALSE, 0);
    p->spin = gtk_spin_button_new_with_range(1, 127, 1);
    gtk_box_pack_start(GTK_BOX(box), p->spin, FALSE, FALSE, 0);
    p->entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), p->entry, FALSE, FALSE, 0);
    p->combo = gtk_combo_box_text_new();
    for (const char* t : {"125 kbit/s", "250 kbit/s"}) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(p->combo), t);
    gtk_box_pack_start(GTK_BOX(box), p->combo, FALSE, FALSE, 0);
    // Three columns (string, boolean, int), which tree_rows renders as text in the test below.
    GtkListStore* store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_INT);
    GtkTreeIter it;
    gtk_list_store_insert_with_values(store, &it, -1, 0, "0x1000", 1, TRUE, 2, 7, -1);
    p->tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The tree view holds its own reference to the model, so dropping this one leaves the view as
    // the store's only owner.
    g_object_unref(store);
    gtk_box_pack_start(GTK_BOX(box), p->tree, FALSE, FALSE, 0);
    p->root = frame;
    return frame;
}

class WidgetsDialogs : public ::testing::Test {
  protected:
    // Dialog handling is installed and its queue and record cleared before the window exists, so
    // dialogs_seen indexes start at zero in every test.
    void SetUp() override {
        th::dialogs_install();
        th::dialogs_reset();
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), build(&page));
        gtk_widget_show_all(window);
    }
    // Pumping after destroy lets pending destruction work finish before the next test builds its
    // window.
    void TearDown() override {
        gtk_widget_destroy(window);
        th::pump();
    }
    GtkWidget* window = nullptr;
    Page page;
};

TEST_F(WidgetsDialogs, FindsWidgetsByVisibleTextAndDrivesThem) {
    EXPECT_EQ(th::find_frame(window, "Node"), page.root);
    // The underscore in "_Read" only marks the mnemonic, so the visible text "Read" matches.
    ASSERT_TRUE(th::click(window, "Read"));  // mnemonic underscore is not part of the text
    EXPECT_EQ(page.clicks, 1);
    EXPECT_NE(th::find_button(window, "Open"), nullptr);  // stock label text as shown
    // click returns false both for a label no button has and, below, for an insensitive button,
    // and no handler runs, so clicks stays at 1.
    EXPECT_FALSE(th::click(window, "Write"));
    gtk_widget_set_sensitive(th::find_button(window, "Read"), FALSE);
    EXPECT_FALSE(th::click(window, "Read"));
    EXPECT_EQ(page.clicks, 1);

    EXPECT_EQ(th::find_after_label(window, "Node-ID", GTK_TYPE_SPIN_BUTTON), page.spin);
    th::set_spin(page.spin, 42);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(page.spin)), 42);
    th::set_entry(page.entry, "abc");
    EXPECT_EQ(th::entry_text(page.entry), "abc");
    EXPECT_TRUE(th::select_combo(page.combo, "250 kbit/s"));
    EXPECT_EQ(th::combo_text(page.combo), "250 kbit/s");
    EXPECT_FALSE(th::select_combo(page.combo, "1 Mbit/s"));
    auto rows = th::tree_rows(page.tree);
    ASSERT_EQ(rows.size(), 1u);
    // TRUE comes back as "1" and the int column as its decimal text.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0x1000", "1", "7"}));
}

TEST_F(WidgetsDialogs, AnswersQueuedQuestionsInOrderAndClosesUnexpectedOnes) {
    auto ask = [&](const char* text) {
        GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                              GTK_BUTTONS_YES_NO, "%s", text);
        int r = gtk_dialog_run(GTK_DIALOG(d));
        gtk_widget_destroy(d);
        return r;
    };
    // Queued answers are used in the order they were queued. The third dialog finds the queue
    // empty, so it is closed with DELETE_EVENT and recorded as not answered.
    th::answer_next_dialog(GTK_RESPONSE_YES);
    th::answer_next_dialog(GTK_RESPONSE_NO);
    EXPECT_EQ(ask("First?"), GTK_RESPONSE_YES);
    EXPECT_EQ(ask("Second?"), GTK_RESPONSE_NO);
    EXPECT_EQ(ask("Unexpected?"), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_EQ(th::dialogs_seen().size(), 3u);
    EXPECT_EQ(th::dialogs_seen()[0].text, "First?");
    EXPECT_TRUE(th::dialogs_seen()[1].answered);
    EXPECT_FALSE(th::dialogs_seen()[2].answered);
    EXPECT_EQ(th::dialog_answers_pending(), 0);
}

TEST_F(WidgetsDialogs, FileChooserGetsThePresetFile) {
    gchar* dir = g_dir_make_tmp("qvdlg-XXXXXX", nullptr);
    std::string existing = std::string(dir) + "/node.dcf";
    ASSERT_TRUE(g_file_set_contents(existing.c_str(), "[x]\n", -1, nullptr));
    auto choose = [&](GtkFileChooserAction action, std::string* out) {
        GtkWidget* d = gtk_file_chooser_dialog_new("Pick", GTK_WINDOW(window), action, GTK_STOCK_CANCEL,
                                                   GTK_RESPONSE_CANCEL, GTK_STOCK_OK, GTK_RESPONSE_ACCEPT, nullptr);
        int r = gtk_dialog_run(GTK_DIALOG(d));
        // The filename may be null, which becomes an empty string here.
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
        *out = f ? f : "";
        g_free(f);
        gtk_widget_destroy(d);
        return r;
    };
    std::string got;
    th::answer_next_file(existing);
    EXPECT_EQ(choose(GTK_FILE_CHOOSER_ACTION_OPEN, &got), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(got, existing);
    std::string fresh = std::string(dir) + "/out.bin";
    th::answer_next_file(fresh);
    EXPECT_EQ(choose(GTK_FILE_CHOOSER_ACTION_SAVE, &got), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(got, fresh);
    // A preset file can carry its own response; here the chooser returns Cancel even though a file
    // is preset.
    th::answer_next_file(existing, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(choose(GTK_FILE_CHOOSER_ACTION_OPEN, &got), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(th::dialogs_seen().at(0).file_chooser);
    g_unlink(existing.c_str());
    g_rmdir(dir);
    g_free(dir);
}

// Every test executable links the log guard: a critical or warning fails the test with its
// domain and text, whichever API raised it. GTK's own file chooser completion critical
// passes while a file chooser is shown, and only then.
TEST(LogGuard, CriticalsAndWarningsFailTheTestThatRaisedThem) {
    // EXPECT_NONFATAL_FAILURE passes only if the statement raises exactly one nonfatal failure
    // whose message contains the given text, so the guard must report each critical or warning
    // exactly once.
    EXPECT_NONFATAL_FAILURE(gtk_widget_show(nullptr),
                            "Gtk-CRITICAL: IA__gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed");
    EXPECT_NONFATAL_FAILURE(g_object_set_data(nullptr, "k", nullptr), "GLib-GObject-CRITICAL: ");
    EXPECT_NONFATAL_FAILURE(g_warning("no %s", "domain"), "WARNING: no domain");
    EXPECT_NONFATAL_FAILURE(g_log_structured("Pango", G_LOG_LEVEL_WARNING, "MESSAGE", "structured %d", 1),
                            "Pango-WARNING: structured 1");
    // Called outside any expectation, so a guard that failed on messages would fail this test.
    g_message("a message is no fault");

    auto completion_critical = [] {
        g_log("Gtk", G_LOG_LEVEL_CRITICAL,
              "IA__gtk_tree_model_get_iter_first: assertion 'GTK_IS_TREE_MODEL (tree_model)' failed");
    };
    // With no file chooser shown, the completion critical is reported like any other.
    EXPECT_NONFATAL_FAILURE(completion_critical(), "Gtk-CRITICAL: IA__gtk_tree_model_get_iter_first");
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Pick", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
                                                     GTK_RESPONSE_CANCEL, nullptr);
    // While this chooser is shown, the same critical passes without a failure.
    gtk_widget_show(chooser);
    completion_critical();
    gtk_widget_destroy(chooser);
    th::pump();
}

TEST(LogGuard, FindsCriticalsAndWarningsInAChildsStderr) {
    // GTK's completion critical carries no IA__ prefix, unlike the critical from the other call.
    // Only the prefixed one counts as a fault.
    const std::string own = "(quorvel:7): Gtk-CRITICAL **: 10:00:00.000: gtk_tree_model_get_iter_first: assertion\n";
    const std::string ours = "(quorvel:7): Gtk-CRITICAL **: 10:00:00.000: IA__gtk_widget_get_state: assertion\n";
    const std::string plain = "** (quorvel:7): WARNING **: 10:00:00.000: no domain\n";
    // Ordinary output lines are ignored, even one that contains the word CRITICAL, and so is the
    // completion critical.
    EXPECT_EQ(th::log_faults_in("1 plug-in(s) loaded\n" + own + "Node 5: CRITICAL error text\n"), "");
    EXPECT_EQ(th::log_faults_in(own + ours + "release\n" + plain), ours + plain);
    // A fault line without a trailing newline is returned with one added.
    EXPECT_EQ(th::log_faults_in("(quorvel:7): GLib-GObject-WARNING **: x"),
              "(quorvel:7): GLib-GObject-WARNING **: x\n");
}

}  // namespace

// GTK is initialised once for all tests, before gtest parses the command line; gtk_init removes
// the options it handles from argv.
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
