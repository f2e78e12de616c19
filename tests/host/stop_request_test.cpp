// Stop requests while a plug-in is busy: the session is saved at once, the operation runs
// to its end (its dialogs declined, nothing written that was not confirmed), and only then
// does the main loop end, with the plug-in still loaded.
#include <algorithm>
#include <string>
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include "dialog_answer.h"
#include "fake_plugins.h"
#include "host_bus.h"
#include "log_pane.h"
#include "main_window.h"
#include "plugin_host.h"
#include "session_store.h"
#include "session_text.h"
#include "stop_request.h"
#include "temp_dir.h"
#include "test_host.h"
#include "widget_find.h"

namespace {

class StopRequest : public ::testing::Test {
  public:
    void SetUp() override {
        th::reset();
        th::host().save_key = ss_save_key;
        th::dialogs_reset();
        // Should the test helper ever answer before the host, the operation would write.
        th::set_default_dialog_response(GTK_RESPONSE_YES);
        log_history_clear();
        stop_reset();
        Fake<0>::reset();
        Fake<0>::to_save = {{"k", "1"}};
        ph_start(tmp.dir, tmp.path("session.ini"));
        ASSERT_EQ(ph_add(Fake<0>::make("Alpha")), 0);
    }
    void TearDown() override {
        ph_stop();
        stop_reset();
        th::dialogs_reset();
        th::pump();
    }
    // Runs `operation` as a button handler would, from the main loop, and runs the main
    // loop until the host ends it (a guard ends a hung test).
    void run_main_loop_with(GSourceFunc operation) {
        g_idle_add(operation, this);
        guint guard = g_timeout_add_seconds(
            30,
            [](gpointer) {
                ADD_FAILURE() << "the main loop did not end";
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
        gtk_main();
        g_source_remove(guard);
    }
    TempDir tmp;
    // What the fake operation saw.
    int ticks = 0;
    bool quit_seen_during_wait = false;
    std::string session_after_request;
    bool operation_done = false;
    int chooser_answer = 0;
    int question_answer = 0;
    bool written = false;
};

constexpr int WAIT_TICKS = 10;
constexpr int REQUEST_AT_TICK = 3;

TEST_F(StopRequest, DuringABusWaitTheSessionIsSavedAtOnceAndTheLoopEndsAfterTheWait) {
    run_main_loop_with([](gpointer data) {
        auto* t = static_cast<StopRequest*>(data);
        ph_set_locked(true);  // qvpg_loadrelease_disable
        guint tick = g_timeout_add(
            2,
            [](gpointer d) -> gboolean {
                auto* t = static_cast<StopRequest*>(d);
                if (++t->ticks == REQUEST_AT_TICK) {
                    stop_request("SIGTERM");
                    t->session_after_request = t->tmp.read("session.ini");
                }
                return G_SOURCE_CONTINUE;
            },
            t);
        // The wait of a plug-in: nested iterations until the tick has counted down.
        while (t->ticks < WAIT_TICKS) {
            if (gtk_main_iteration_do(TRUE)) t->quit_seen_during_wait = true;
            EXPECT_EQ(Fake<0>::calls.back(), "load 2");  // not released meanwhile
        }
        g_source_remove(tick);
        ph_set_locked(false);  // qvpg_loadrelease_enable
        t->operation_done = true;
        return G_SOURCE_REMOVE;
    });
    EXPECT_TRUE(operation_done);
    EXPECT_EQ(ticks, WAIT_TICKS);
    EXPECT_FALSE(quit_seen_during_wait);
    EXPECT_EQ(session_after_request, "[Alpha]\nk=1\n");
    EXPECT_TRUE(log_contains("Stop requested (SIGTERM) while a plug-in is busy: session saved"));
    EXPECT_TRUE(log_contains("The running operation has finished; quorvel stops"));
    ASSERT_EQ(ph_plugins().size(), 1u);  // main() releases after the loop has ended
    EXPECT_FALSE(stop_pending());
}

TEST_F(StopRequest, OpenChooserAndLaterQuestionAreDeclinedSoNothingIsWritten) {
    run_main_loop_with([](gpointer data) {
        auto* t = static_cast<StopRequest*>(data);
        ph_set_locked(true);
        // The request arrives while the chooser is open.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer) {
                stop_request("SIGINT");
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
        GtkWidget* chooser =
            gtk_file_chooser_dialog_new("Select DCF file", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-cancel",
                                        GTK_RESPONSE_CANCEL, "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
        t->chooser_answer = gtk_dialog_run(GTK_DIALOG(chooser));
        gtk_widget_destroy(chooser);
        // A question the operation asks after the request is declined as well.
        GtkWidget* question = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                     GTK_BUTTONS_YES_NO, "Store all parameters?");
        t->question_answer = gtk_dialog_run(GTK_DIALOG(question));
        gtk_widget_destroy(question);
        t->written = t->chooser_answer == GTK_RESPONSE_ACCEPT || t->question_answer == GTK_RESPONSE_YES;
        ph_set_locked(false);
        t->operation_done = true;
        return G_SOURCE_REMOVE;
    });
    EXPECT_TRUE(operation_done);
    EXPECT_EQ(chooser_answer, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(question_answer, GTK_RESPONSE_NO);
    EXPECT_FALSE(written);
    EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Alpha]\nk=1\n");
    EXPECT_TRUE(log_contains("Dialog \"Select DCF file\" answered Cancel: quorvel is stopping"));
    EXPECT_TRUE(log_contains("Dialog \"Store all parameters?\" answered No: quorvel is stopping"));
}

TEST_F(StopRequest, WhenNothingRunsTheLoopEndsAtOnceWithoutAnEarlySave) {
    run_main_loop_with([](gpointer) {
        stop_request("Quit menu");
        return G_SOURCE_REMOVE;
    });
    EXPECT_TRUE(log_contains("Stop requested (Quit menu)"));
    EXPECT_FALSE(tmp.exists("session.ini"));  // main() saves once, after the loop
    EXPECT_FALSE(stop_pending());
}

// A stop request while a plug-in probes node after node presses the operation's own stop
// control: the operation ends after the node being probed, and the main loop right after.
struct ProbeCase {
    const char* plugin;
    const char* from_label;  // the range spins follow these labels
    const char* to_label;
    const char* start;  // the button that starts the search or scan
    const char* logged;
};

TEST_F(StopRequest, DuringASearchOrScanTheOperationsStopControlEndsItAfterTheNodeBeingProbed) {
    constexpr ProbeCase cases[] = {
        {"mirsk", "от", "до", "            Найти            ",
         "Mirsk: \"Остановить\" pressed to end the running operation: quorvel is stopping"},
        {"tessaro", "min", "max", "Scan Network",
         "Tessaro: \"Cancel\" pressed to end the running operation: quorvel is stopping"},
    };
    constexpr int REQUEST_AT_NODE = 2;  // nodes 1..5 are probed; a supply answers at node 3
    const char* dir = getenv("QV_PLUGIN_DIR");
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string lib = std::string(dir ? dir : "") + "/lib" + c.plugin + ".so";
        if (!g_file_test(lib.c_str(), G_FILE_TEST_EXISTS)) GTEST_SKIP() << lib << " not built";
        ph_stop();
        stop_reset();
        log_history_clear();
        const std::string plugins = tmp.path(c.plugin);
        ASSERT_EQ(g_mkdir(plugins.c_str(), 0700), 0);
        tmp.write(std::string(c.plugin) + "/lib" + c.plugin + ".so", file_bytes(lib));
        ph_start(plugins, tmp.path("session.ini"));
        ASSERT_EQ(ph_load_all(), 1);
        std::string why;
        Bus* bus = bus_open("sim", "psu:3", host_bus_hooks(), &why);
        ASSERT_NE(bus, nullptr) << why;
        host_bus_start(bus, 5, nullptr);

        // Each SDO request names the node being probed; the request comes while node 2 is.
        static int highest_after_request;
        static bool requested;
        highest_after_request = 0;
        requested = false;
        th::host().on_send = [](const CanMsg& m) {
            host_bus_send(m);
            if ((m.id & 0x780) != 0x600) return;
            const int node = static_cast<int>(m.id & 0x7F);
            if (requested) highest_after_request = std::max(highest_after_request, node);
            if (node == REQUEST_AT_NODE && !requested) {
                requested = true;
                g_idle_add(
                    [](gpointer) {
                        stop_request("SIGTERM");
                        return G_SOURCE_REMOVE;
                    },
                    nullptr);
            }
        };
        static const ProbeCase* current;
        current = &c;
        run_main_loop_with([](gpointer) {
            GtkWidget* page = ph_plugins().at(0).page;
            th::set_spin(th::find_after_label(page, current->from_label, GTK_TYPE_SPIN_BUTTON), 1);
            th::set_spin(th::find_after_label(page, current->to_label, GTK_TYPE_SPIN_BUTTON), 5);
            EXPECT_TRUE(th::click(page, current->start));  // returns when the operation has ended
            return G_SOURCE_REMOVE;
        });
        th::host().on_send = nullptr;
        host_bus_stop();
        EXPECT_TRUE(requested);
        EXPECT_EQ(highest_after_request, REQUEST_AT_NODE);
        EXPECT_TRUE(log_contains(c.logged));
        EXPECT_TRUE(log_contains("The running operation has finished; quorvel stops"));
        EXPECT_FALSE(stop_pending());
    }
}

TEST_F(StopRequest, DialogsWithoutNoOrCancelAreClosed) {
    GtkWidget* info = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "Done");
    GtkWidget* choice = gtk_dialog_new_with_buttons("Pick", nullptr, GTK_DIALOG_MODAL, "gtk-ok", GTK_RESPONSE_OK,
                                                    "gtk-cancel", GTK_RESPONSE_CANCEL, nullptr);
    int info_answer = 0, choice_answer = 0;
    g_signal_connect(info, "response", G_CALLBACK(+[](GtkDialog*, int r, gpointer p) { *static_cast<int*>(p) = r; }),
                     &info_answer);
    g_signal_connect(choice, "response", G_CALLBACK(+[](GtkDialog*, int r, gpointer p) { *static_cast<int*>(p) = r; }),
                     &choice_answer);
    gtk_widget_show(info);
    gtk_widget_show(choice);
    EXPECT_EQ(stop_answer_open_dialogs(), 2);
    EXPECT_EQ(info_answer, GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(choice_answer, GTK_RESPONSE_CANCEL);
    gtk_widget_destroy(info);
    gtk_widget_destroy(choice);
}

// The window manager's close of the main window: a WM_DELETE_WINDOW message through the X
// server, as a window manager sends it, with or without a modal dialog holding the grab.
class WindowClose : public StopRequest {
  public:
    void SetUp() override {
        StopRequest::SetUp();
        win = mw_create("none");
        gtk_widget_show(win);
    }
    void TearDown() override {
        gtk_widget_destroy(win);
        ph_set_view(PluginHostView{});
        StopRequest::TearDown();
    }
    // Sends the close and waits (in the server) until it has reached this client's queue.
    void send_close() {
        GdkDisplay* display = gtk_widget_get_display(win);
        GdkEvent* msg = gdk_event_new(GDK_CLIENT_EVENT);
        msg->client.message_type = gdk_atom_intern_static_string("WM_PROTOCOLS");
        msg->client.data_format = 32;
        msg->client.data.l[0] = static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW"));
        msg->client.data.l[1] = GDK_CURRENT_TIME;
        EXPECT_TRUE(
            gdk_event_send_client_message_for_display(display, msg, GDK_WINDOW_XID(gtk_widget_get_window(win))));
        gdk_event_free(msg);
        gdk_display_sync(display);
    }
    // Runs once the close has been handled: every source of higher priority, GDK's event
    // source among them while the close waits in its queue, goes first. A dialog still open
    // then was not answered by the host; the test answers it so that the operation ends.
    static gboolean after_close(gpointer data) {
        auto* t = static_cast<WindowClose*>(data);
        t->after_close_idle = 0;
        if (t->dialog) {
            ADD_FAILURE() << "the close left the dialog open";
            gtk_dialog_response(GTK_DIALOG(t->dialog), GTK_RESPONSE_DELETE_EVENT);
        }
        return G_SOURCE_REMOVE;
    }
    void close_now() {
        send_close();
        after_close_idle = g_idle_add_full(G_PRIORITY_LOW, after_close, this, nullptr);
    }
    GtkWidget* win = nullptr;
    guint after_close_idle = 0;
    GtkWidget* dialog = nullptr;
    int answer = 0;
};

struct CloseCase {
    const char* what;
    GtkWidget* (*open)(GtkWidget* parent);  // nullptr: no dialog, nothing runs
    int answer;
    const char* logged;
};

GtkWidget* open_question(GtkWidget* parent) {
    return gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                  "Are you sure to STORE all parameters?");
}

GtkWidget* open_chooser(GtkWidget* parent) {
    return gtk_file_chooser_dialog_new("Select DCF file", GTK_WINDOW(parent), GTK_FILE_CHOOSER_ACTION_OPEN,
                                       "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
}

TEST_F(WindowClose, IsAStopRequestAlsoWhileAModalDialogHoldsTheGrab) {
    constexpr CloseCase cases[] = {
        {"nothing open", nullptr, 0, "Stop requested (window closed)"},
        {"question", open_question, GTK_RESPONSE_NO,
         "Dialog \"Are you sure to STORE all parameters?\" answered No: quorvel is stopping"},
        {"file chooser", open_chooser, GTK_RESPONSE_CANCEL,
         "Dialog \"Select DCF file\" answered Cancel: quorvel is stopping"},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        stop_reset();
        log_history_clear();
        operation_done = false;
        answer = 0;
        static const CloseCase* current;
        current = &c;
        run_main_loop_with([](gpointer data) {
            auto* t = static_cast<WindowClose*>(data);
            if (!current->open) {
                t->close_now();
                return G_SOURCE_REMOVE;
            }
            // The operation of a plug-in: a modal question or chooser over the main window,
            // closed by the window manager while it waits for its answer.
            t->dialog = current->open(t->win);
            th::leave_next_dialog_open();
            g_idle_add_full(
                G_PRIORITY_HIGH,
                [](gpointer d) {
                    static_cast<WindowClose*>(d)->close_now();
                    return G_SOURCE_REMOVE;
                },
                t, nullptr);
            t->answer = gtk_dialog_run(GTK_DIALOG(t->dialog));
            gtk_widget_destroy(t->dialog);
            t->dialog = nullptr;
            t->operation_done = true;
            if (!stop_pending()) {
                ADD_FAILURE() << "no stop request is waiting for the operation";
                gtk_main_quit();
            }
            return G_SOURCE_REMOVE;
        });
        if (after_close_idle) g_source_remove(after_close_idle);  // the loop ended first
        after_close_idle = 0;
        EXPECT_TRUE(log_contains("Stop requested (window closed)"));
        EXPECT_TRUE(log_contains(c.logged));
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(stop_pending());
        EXPECT_TRUE(gtk_widget_get_visible(win));  // main() takes the window down after the loop
        if (c.open) {
            EXPECT_TRUE(operation_done);
            EXPECT_TRUE(log_contains("The running operation has finished; quorvel stops"));
            EXPECT_EQ(plugin_groups(tmp.read("session.ini")), "[Alpha]\nk=1\n");  // saved at the close
        }
    }
}

}  // namespace
