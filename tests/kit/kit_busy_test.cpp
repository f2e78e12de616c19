// The busy bracket: lock, nesting count, controls and blocked handlers, released on every
// way out of an operation.
#include <string>
#include <gtest/gtest.h>
#include "host_api.h"
#include "kit_busy.h"
#include "test_host.h"

namespace {

std::string calls;  // "off" / "on:<depth>" in order
void controls_off() { calls += "off "; }
void controls_on() { calls += "on:" + std::to_string(kit_busy_depth()) + " "; }

int clicks = 0;
void on_clicked(GtkButton*, gpointer) { ++clicks; }

KitSignal clicked;
const KitBusyPlan plan = {controls_off, controls_on, {&clicked}};

struct BusyTest : ::testing::Test {
    GtkWidget* button = nullptr;
    void SetUp() override {
        th::reset();
        kit_busy_reset();
        calls.clear();
        clicks = 0;
        button = gtk_button_new_with_label("Read");
        g_object_ref_sink(button);
        clicked = kit_connect(button, "clicked", G_CALLBACK(on_clicked), nullptr);
    }
    void TearDown() override {
        clicked = KitSignal{};
        gtk_widget_destroy(button);
        g_object_unref(button);
    }
};

// An operation that gives up half-way still ends its bracket.
bool operation_giving_up(GtkWidget* button) {
    KitBusy busy(plan);
    gtk_button_clicked(GTK_BUTTON(button));  // blocked: not counted
    if (kit_busy_depth() > 0) return false;
    return true;
}

TEST_F(BusyTest, NestedBracketsHoldTheLockUntilTheOutermostEndsAndBlockTheirHandlers) {
    {
        KitBusy outer(plan);
        EXPECT_TRUE(th::host().load_release_disabled);
        EXPECT_EQ(kit_busy_depth(), 1);
        {
            KitBusy inner(plan);
            EXPECT_EQ(kit_busy_depth(), 2);
            gtk_button_clicked(GTK_BUTTON(button));
        }
        EXPECT_EQ(kit_busy_depth(), 1);
        EXPECT_TRUE(th::host().load_release_disabled);
        gtk_button_clicked(GTK_BUTTON(button));  // still blocked by the outer bracket
        EXPECT_EQ(clicks, 0);
    }
    EXPECT_EQ(kit_busy_depth(), 0);
    EXPECT_FALSE(th::host().load_release_disabled);
    EXPECT_EQ(th::host().enable_calls, 1);
    EXPECT_EQ(calls, "off off on:1 on:0 ");
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(clicks, 1);

    EXPECT_FALSE(operation_giving_up(button));
    EXPECT_EQ(kit_busy_depth(), 0);
    EXPECT_FALSE(th::host().load_release_disabled);
    EXPECT_EQ(th::host().disable_calls, th::host().enable_calls + 1);  // disable is a flag
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(clicks, 2);
}

int glib_complaints = 0;
void count_complaint(const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++glib_complaints; }

TEST_F(BusyTest, AHandlerWhosePageWentDuringTheOperationIsNotTouchedAgain) {
    const guint log =
        g_log_set_handler("GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          count_complaint, nullptr);
    glib_complaints = 0;
    GtkWidget* other = gtk_button_new_with_label("Write");
    g_object_ref_sink(other);
    {
        KitBusy busy(plan);
        // The page is destroyed and a new one connects its handler meanwhile.
        gtk_widget_destroy(button);
        clicked = kit_connect(other, "clicked", G_CALLBACK(on_clicked), nullptr);
    }
    gtk_button_clicked(GTK_BUTTON(other));
    EXPECT_EQ(clicks, 1);  // the new handler was never blocked, nor unblocked
    EXPECT_EQ(glib_complaints, 0);
    EXPECT_FALSE(th::host().load_release_disabled);
    g_log_remove_handler("GLib-GObject", log);
    clicked = KitSignal{};
    gtk_widget_destroy(other);
    g_object_unref(other);
}

bool stop_marked(GtkWidget* w) { return g_object_get_data(G_OBJECT(w), QV_STOP_CONTROL_KEY) != nullptr; }

TEST_F(BusyTest, TheStopControlCarriesTheHostsMarkOnlyWhileAnOperationRuns) {
    kit_stop_control(button);
    EXPECT_FALSE(stop_marked(button));
    {
        KitBusy outer(plan);
        EXPECT_TRUE(stop_marked(button));
        { KitBusy inner(plan); }
        EXPECT_TRUE(stop_marked(button));  // until the outermost operation ends
        // A rebuilt page's button takes over, marked at once; the old one loses the mark.
        GtkWidget* rebuilt = gtk_button_new_with_label("Stop");
        g_object_ref_sink(rebuilt);
        kit_stop_control(rebuilt);
        EXPECT_FALSE(stop_marked(button));
        EXPECT_TRUE(stop_marked(rebuilt));
        gtk_widget_destroy(rebuilt);  // the kit forgets it
        g_object_unref(rebuilt);
    }
    EXPECT_FALSE(stop_marked(button));
    kit_stop_control(button);
    { KitBusy busy(plan); }
    EXPECT_FALSE(stop_marked(button));
    kit_stop_control(nullptr);
}

}  // namespace
