// The host interface: functions and one variable that quorvel (or the test host) exports
// and every plug-in calls. Plug-ins never link against the host; these symbols are
// resolved from the loading executable, which links with -rdynamic. The part without
// widgets is in host_io.h.
#pragma once
#include <gtk/gtk.h>
#include "host_io.h"

// Object data key (g_object_set_data, any non-null value) that a plug-in sets on the button
// that stops its running operation early, for as long as that operation runs. A stop
// request (window closed, SIGTERM, Quit) clicks such a button when it is sensitive instead
// of waiting for the operation's natural end.
#define QV_STOP_CONTROL_KEY "qv-stop-control"

// Object data key on qv_mainwin: the folder (file system encoding, a g_malloc'ed string the
// object owns) of the file last chosen in a file chooser of the host or a plug-in. A chooser
// with no file of its own to preselect opens there, and every accepted choice sets it; the
// host keeps it in its session.
#define QV_LAST_FOLDER_KEY "qv-last-folder"

extern "C" {
// Transient parent for the plug-ins' modal dialogs.
QV_HOST_API extern GtkWidget* qv_mainwin;
// Ask the host to save its session soon (it calls qvpg_save_session).
QV_HOST_API void qvpg_autosave(void);
// Convert a session value text to an int; the result is always written.
QV_HOST_API int qvpg_keyval_get_int(const char* value, int* out);
// Store one key/value pair into the session handle given to qvpg_save_session.
QV_HOST_API void qvpg_save_key(void* session, const char* key, const char* value);
// Load/release lock: a flag, not a count. Disable may come several times before enable.
QV_HOST_API void qvpg_loadrelease_disable(void);
QV_HOST_API void qvpg_loadrelease_enable(void);
}
