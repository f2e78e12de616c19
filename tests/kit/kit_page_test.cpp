// The page scaffolding of the kit: the current page and its kept stores, rows of a store,
// operation buttons
// that act only while the page is live, spin buttons bound to a setting, and the life cycle
// a declaration with reset, library, settings and release steps runs.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kit_page.h"
#include "kit_plugin.h"
#include "widget_find.h"

namespace {

// Drives the page helpers through their life cycle. kit_page_new builds a page and registers a
// forget callback, kit_page_keep ties a store slot to the current page, and kit_page_release ends
// the live state. The free functions record into calls and forgotten, so each test can check which
// callbacks ran and in what order. The fixture clears both records before each test and releases
// after it, so a page left live by one test does not carry into the next. The last test feeds a
// KitPlugin declaration to kit_init, kit_load_session and kit_release and checks the order of its
// steps.
std::vector<std::string> calls;
int forgotten = 0;
// Slot handed to kit_page_keep; the tests read it back to see whether the page helpers have
// cleared it.
GtkListStore* kept = nullptr;

void forget() { ++forgotten; }
void op() { calls.push_back("op"); }
void op_with(int arg) { calls.push_back("op " + std::to_string(arg)); }

// Destroys a page the way the host does.
void destroy(GtkWidget* page) {
    // Sinking first gives the test its own reference, so the object outlives gtk_widget_destroy
    // and its destroy handlers until the final unref.
    g_object_ref_sink(page);
    gtk_widget_destroy(page);
    g_object_unref(page);
}

struct KitPageTest : ::testing::Test {
    void SetUp() override {
        calls.clear();
        forgotten = 0;
    }
    // Two tests release explicitly, so TearDown then runs on a page already released.
    void TearDown() override { kit_page_release(); }
};

TEST_F(KitPageTest, OnlyTheCurrentPagesDestroyIsForgottenAndKeptStoresLastUntilTheRelease) {
    GtkWidget* vbox = nullptr;
    GtkWidget* older = kit_page_new(&vbox, forget);
    ASSERT_NE(vbox, nullptr);
    kit_page_keep(&kept, gtk_list_store_new(1, G_TYPE_STRING));
    // A page built again lets go of the older page's store and forgets its widgets.
    GtkWidget* page = kit_page_new(&vbox, forget);
    // Building the new page cleared the older store's slot and ran the older page's forget once,
    // so forgotten goes from 0 to 1.
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(forgotten, 1);
    GtkListStore* store = kit_page_keep(&kept, gtk_list_store_new(1, G_TYPE_STRING));
    // The weak pointer turns store to null once the store is finalized; the end of the test relies
    // on this to see that release dropped the last reference.
    g_object_add_weak_pointer(G_OBJECT(store), reinterpret_cast<gpointer*>(&store));

    destroy(older);
    // Destroying the older page after it was replaced runs no forget, so the count stays at 1.
    EXPECT_EQ(forgotten, 1);
    destroy(page);
    // Destroying the current page forgets its widgets, so the count goes to 2. The page stays live
    // and the kept store stays in place; only kit_page_release ends both.
    EXPECT_EQ(forgotten, 2);
    EXPECT_TRUE(kit_page_live());
    ASSERT_NE(store, nullptr);  // the operations still find their rows
    EXPECT_EQ(kept, store);

    kit_page_release();
    EXPECT_FALSE(kit_page_live());
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(store, nullptr);
}

TEST_F(KitPageTest, StoreRowsByPositionAndByPathText) {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_INT);
    // The rows hold 0, 10 and 20, so row 1 carries the 10 read below.
    for (int i = 0; i < 3; ++i) gtk_list_store_insert_with_values(store, nullptr, -1, 0, 10 * i, -1);
    EXPECT_EQ(kit_store_rows(store), 3);
    EXPECT_EQ(kit_store_row(store, "2"), 2);
    // Path text that is outside 0..2, negative, non-numeric, empty or has a child part gives -1.
    for (const char* bad : {"3", "-1", "x", "", "0:1"}) EXPECT_EQ(kit_store_row(store, bad), -1) << bad;
    GtkTreeIter it;
    ASSERT_TRUE(kit_store_iter(store, 1, &it));
    gint v = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(store), &it, 0, &v, -1);
    EXPECT_EQ(v, 10);
    EXPECT_FALSE(kit_store_iter(store, 3, &it));
    EXPECT_FALSE(kit_store_iter(store, -1, &it));
    // A store the release let go of: no rows.
    EXPECT_EQ(kit_store_rows(nullptr), 0);
    EXPECT_EQ(kit_store_row(nullptr, "0"), -1);
    EXPECT_FALSE(kit_store_iter(nullptr, 0, &it));
    g_object_unref(store);
}

TEST_F(KitPageTest, ReleasedPageDestroyedLaterRunsNothingOfThePlugin) {
    GtkWidget* vbox = nullptr;
    GtkWidget* page = kit_page_new(&vbox, forget);
    GtkWidget* row = kit_row(vbox);
    GtkWidget* plain = kit_op_button(row, "Read", op);
    GtkWidget* with_arg = kit_op_button(row, "Row 3", op_with, 3, KitPack::End);
    // Both buttons run their callback while the page is live; the one with an argument passes 3 on
    // to op_with.
    th::click(plain);
    th::click(with_arg);
    EXPECT_EQ(calls, (std::vector<std::string>{"op", "op 3"}));
    EXPECT_EQ(th::widget_text(with_arg), "Row 3");

    kit_page_release();
    // Release ran the page's forget once.
    EXPECT_EQ(forgotten, 1);
    th::click(plain);
    th::click(with_arg);
    destroy(page);
    // Later clicks and the destroy run neither an operation nor forget again: calls keeps two
    // entries and forgotten stays at 1.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(forgotten, 1);
}

TEST_F(KitPageTest, SpinSettingStoresEachChangeNarrowedAndAQuietSetNothing) {
    // No page is built here; the settings are packed into a bare box that the test sinks and
    // destroys itself.
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    g_object_ref_sink(box);
    uint8_t node = 5;
    uint16_t delay = 500;
    uint32_t timeout = 600;
    KitSignal node_changed;
    // Each spin takes its range and step and a pointer to the integer it writes. node_changed is
    // passed so that kit_spin_set_quiet can use it later.
    GtkWidget* node_spin = kit_spin_setting(box, 1, 300, 1, &node, &node_changed);
    GtkWidget* delay_spin = kit_spin_setting(box, 100, 70000, 10, &delay);
    GtkWidget* timeout_spin = kit_spin_setting(box, 500, 10000, 100, &timeout, nullptr, KitPack::End);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(node_spin)), 5);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(timeout_spin)), 600);

    th::set_spin(node_spin, 9);
    th::set_spin(delay_spin, 2000);
    th::set_spin(timeout_spin, 1200);
    EXPECT_EQ(node, 9);
    EXPECT_EQ(delay, 2000);
    EXPECT_EQ(timeout, 1200u);
    th::set_spin(node_spin, 300);  // the low 8 bits
    // 300 fits the spin's 1..300 range but not a uint8_t: 300 - 256 = 44.
    EXPECT_EQ(node, 44);
    th::set_spin(delay_spin, 70000);  // the low 16 bits
    EXPECT_EQ(delay, 70000 - 65536);

    // Setting through node_changed moves the spin to 7 while node keeps 44, so the write-back did
    // not run.
    kit_spin_set_quiet(node_spin, node_changed, 7);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(node_spin)), 7);
    EXPECT_EQ(node, 44);
    gtk_widget_destroy(box);
    g_object_unref(box);
}

// The steps of a declaration, each recording its call.
uint32_t library_start(void (*hook)()) {
    // Records whether a hook was passed; the test checks only the recorded text, not the returned
    // 1.
    calls.push_back(hook != nullptr ? "start with hook" : "start");
    return 1;
}
void library_hook() {}
void library_stop() { calls.push_back("stop"); }
void reset() { calls.push_back("reset"); }
void settings() { calls.push_back("settings"); }
void release() { calls.push_back("release"); }
void forget_recorded() { calls.push_back("forget"); }
GtkWidget* build() {
    calls.push_back("build");
    GtkWidget* vbox = nullptr;
    return kit_page_new(&vbox, forget_recorded);
}

// Chains reset, library start with hook and stop, settings and release onto the build function and
// a key table with no keys, all at compile time.
constexpr KitPlugin declared = KitPlugin{KitKeys{nullptr, 0}, build}
                                   .with_reset(reset)
                                   .with_library(library_start, library_hook, library_stop)
                                   .with_settings(settings)
                                   .with_release(release);

TEST_F(KitPageTest, DeclaredLifeCycleRunsItsStepsInOrder) {
    static_assert(!kit_ignores_bus(declared), "a plug-in with a library takes part in the bus");
    GtkWidget* page = kit_init(declared);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(page));
    // kit_init runs reset, starts the library with its hook, builds the page, loads the settings,
    // and returns the page already shown.
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "start with hook", "build", "settings"}));

    calls.clear();
    // Loading with 2 and a null key and value runs only the settings step.
    kit_load_session(declared, 2, nullptr, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"settings"});

    calls.clear();
    kit_release(declared);
    // Release stops the library before the declared release step, and the page's forget runs last;
    // after this the page is no longer live.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "release", "forget"}));
    EXPECT_FALSE(kit_page_live());
    destroy(page);
    // The later destroy adds nothing, because the page was released.
    EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
