// Test helper that answers modal dialogs as a user would. A plug-in that asks a yes/no
// question or opens a file chooser with gtk_dialog_run gets the next queued answer; a
// dialog with no queued answer is closed (GTK_RESPONSE_DELETE_EVENT unless set otherwise)
// so a test never hangs, and every dialog shown is recorded.
//
//   th::dialogs_install();                         // once, after gtk_init
//   th::answer_next_dialog(GTK_RESPONSE_YES);
//   th::answer_next_file("/tmp/x/node.dcf");       // file chooser: choose this file
//   th::click(page, "Write");                      // plug-in runs its dialogs
//   EXPECT_EQ(th::dialogs_seen().at(0).text, "Write the values into the device?");
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <gtk/gtk.h>

namespace th {

struct SeenDialog {
    std::string title;
    std::string text;       // a message dialog's primary text ("" for others)
    std::string secondary;  // a message dialog's secondary text
    bool file_chooser = false;
    std::vector<std::string> buttons;  // texts of the answer buttons, left to right
    std::vector<std::string> filters;  // a file chooser's filter names, in order
    int response = 0;                  // the response it was given
    bool answered = false;             // false: no answer was queued, the default response was used
};

// Hooks dialog mapping. Safe to call more than once.
void dialogs_install();
// Forgets queued answers and the record of dialogs seen; restores the default response.
void dialogs_reset();

// The next dialog that is shown gets `response`.
void answer_next_dialog(int response);
// The next file chooser gets `path` chosen and then `response`. For a save dialog the
// folder and name are set; for an open dialog the file is selected.
void answer_next_file(const std::string& path, int response = GTK_RESPONSE_ACCEPT);
// The next dialog that is shown gets no answer from here: the code under test (or the
// test itself) has to close it.
void leave_next_dialog_open();
// Response for dialogs that find no queued answer.
void set_default_dialog_response(int response);
// Runs `inspect` on the next dialog when it is shown, before it is answered (for looking at
// what a file chooser's filters let through, for example).
void inspect_next_dialog(std::function<void(GtkWidget* dialog)> inspect);

int dialog_answers_pending();
const std::vector<SeenDialog>& dialogs_seen();

}  // namespace th
