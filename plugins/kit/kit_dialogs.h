// The plug-ins' modal windows: the yes/no question before a write that changes what a
// device stores or switches high voltage on, and the file chooser. Both sit over the
// host's main window and run to their answer inside the calling handler.
//
//   if (kit_ask_yes_no("Are you sure to STORE all parameters?")) write_store();
//   constexpr KitAnswer da_net[] = {{"Да", GTK_RESPONSE_YES}, {"Нет", GTK_RESPONSE_NO}};
//   if (kit_ask("Отключить высокое напряжение всех источников", da_net)) switch_all_off();
//
//   static char dcf_name[KIT_TEXT_BUF];                 // last choice, UTF-8
//   constexpr KitChooser dcf_chooser = {"Select DCF file", GTK_FILE_CHOOSER_ACTION_OPEN,
//                                       "DCF files", "dcf", 510};
//   if (kit_choose_file(dcf_chooser, dcf_name)) {
//       gchar* local = kit_local_file_name(dcf_name, 382);   // nullptr: unusable name
//       ...
//       g_free(local);
//   }
#pragma once
#include <cstddef>
#include <gtk/gtk.h>
#include "session_keys.h"

// Asks `question` with the buttons Yes and No, centred on the screen; true for Yes. Closing
// the dialog answers No.
bool kit_ask_yes_no(const char* question);

// One button of a question, in the order given (left to right).
struct KitAnswer {
    const char* label;
    int response;
};
// Asks `question` with own buttons; true when the one answering GTK_RESPONSE_YES was chosen.
bool kit_ask(const char* question, const KitAnswer* buttons, size_t count);
template <size_t N>
bool kit_ask(const char* question, const KitAnswer (&buttons)[N]) {
    return kit_ask(question, buttons, N);
}

struct KitChooser {
    const char* title;
    GtkFileChooserAction action;  // open or save
    const char* filter_name;      // "DCF files"; nullptr: no filters, every file is shown
    const char* extension;        // "dcf": shown in any letter case (.DCF, .Dcf)
    size_t max_bytes;             // longest UTF-8 name kept (at most KIT_TEXT_BUF - 1)
};

// Runs the chooser with `name` (UTF-8) preselected, or, when `name` is empty, in the folder
// of the file last chosen in any chooser of the program (QV_LAST_FOLDER_KEY, which every
// accepted choice sets), with the buttons "gtk-cancel" and "gtk-open" (also when it saves
// a file). A named filter comes first and is active; "All
// files" is offered as the second. On accept the chosen file's name, in
// UTF-8 and cut to max_bytes without splitting a character, replaces `name` and true is
// returned; any other answer leaves `name` as it was.
bool kit_choose_file(const KitChooser& chooser, char (&name)[KIT_TEXT_BUF]);

// A UTF-8 file name in the file system's encoding, for opening the file; nullptr when it
// can not be converted or is longer than max_bytes (a cut name could name another file).
// Free with g_free.
gchar* kit_local_file_name(const char* utf8, size_t max_bytes);
