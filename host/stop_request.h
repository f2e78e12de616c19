// Stop requests: SIGTERM, SIGINT, SIGHUP, the Quit menu and closing the window all end up
// here. A request is never forgotten. When nothing runs, the main loop ends at once (main
// then saves and releases). While a plug-in runs an operation (a nested main loop, or the
// load/release lock held), the session is saved at once, the running operation's own stop
// control is pressed where its plug-in marks one, every open dialog is answered Cancel/No
// so nothing the user did not confirm is written, and the main loop ends as soon as the
// operation has finished. A second request saves again and ends the process at once,
// without releasing a plug-in that is still busy.
//
//   g_unix_signal_add(SIGTERM, [](gpointer) { stop_request("SIGTERM"); return G_SOURCE_CONTINUE; }, nullptr);
//   gtk_main();                            // returns once a stop was granted
//   if (stop_granted_early()) ...          // granted before gtk_main ran
#pragma once

// Asks quorvel to stop; `why` names the source in the log ("SIGTERM", "Quit menu").
void stop_request(const char* why);
// True while a request waits for a running operation to finish.
bool stop_pending();
// True when a stop was granted before gtk_main ran (during start-up).
bool stop_granted_early();

// Answers every shown dialog as a user declining it: No, else Cancel, else Reject, else
// Close, else as if its window were closed. Returns how many were answered.
int stop_answer_open_dialogs();

// Clicks every sensitive button that a plug-in page marks as the stop control of its
// running operation (QV_STOP_CONTROL_KEY), so that operation ends early; each click is
// logged. Returns how many were clicked.
int stop_press_stop_controls();

// What a second request does after saving: by default flush stderr and _exit(status).
// Tests replace it.
void stop_set_exit(void (*exit_fn)(int status));
// Forgets every request (tests, and a host started again in one process).
void stop_reset();
