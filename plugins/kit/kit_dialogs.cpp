// The plug-ins' modal question dialog and file chooser.
#include "kit_dialogs.h"
#include <cstring>
#include "host_api.h"

namespace {

GtkWindow* host_window() {
    return (qv_mainwin != nullptr && GTK_IS_WINDOW(qv_mainwin)) ? GTK_WINDOW(qv_mainwin) : nullptr;
}

GtkWidget* question_dialog(const char* question, GtkButtonsType buttons) {
    GtkWidget* d = gtk_message_dialog_new(
        host_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, buttons, "%s", question);
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    return d;
}

bool answered_yes(GtkWidget* d) {
    const gint answer = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    return answer == GTK_RESPONSE_YES;
}

// Shows a file whose name ends in "." + the extension, in any letter case.
gboolean has_extension(const GtkFileFilterInfo* info, gpointer extension) {
    const char* name = info->display_name;
    const char* ext = static_cast<const char*>(extension);
    if (name == nullptr) return FALSE;
    const size_t n = std::strlen(name), e = std::strlen(ext);
    return n > e && name[n - e - 1] == '.' && g_ascii_strcasecmp(name + n - e, ext) == 0;
}

void add_filters(GtkFileChooser* fc, const KitChooser& c) {
    if (c.filter_name == nullptr || c.extension == nullptr) return;
    GtkFileFilter* own = gtk_file_filter_new();
    gtk_file_filter_set_name(own, c.filter_name);
    gtk_file_filter_add_custom(own, GTK_FILE_FILTER_DISPLAY_NAME, has_extension, const_cast<char*>(c.extension),
                               nullptr);
    gtk_file_chooser_add_filter(fc, own);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(fc, all);
    gtk_file_chooser_set_filter(fc, own);
}

// The folder of the file last chosen in any chooser of the program, kept on the host's
// window; nullptr when there is none.
const char* last_folder() {
    GtkWindow* w = host_window();
    return w ? static_cast<const char*>(g_object_get_data(G_OBJECT(w), QV_LAST_FOLDER_KEY)) : nullptr;
}

void remember_folder(const char* chosen) {
    if (GtkWindow* w = host_window())
        g_object_set_data_full(G_OBJECT(w), QV_LAST_FOLDER_KEY, g_path_get_dirname(chosen), g_free);
}

// A stored name is preselected (its folder opens); without one the chooser opens in the
// folder of the last file chosen.
void preselect(GtkFileChooser* fc, GtkFileChooserAction action, const char* utf8) {
    if (utf8[0] == '\0') {
        if (const char* folder = last_folder()) gtk_file_chooser_set_current_folder(fc, folder);
        return;
    }
    gchar* local = g_filename_from_utf8(utf8, -1, nullptr, nullptr, nullptr);
    if (local == nullptr) return;
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !g_file_test(local, G_FILE_TEST_EXISTS)) {
        // A file to be written need not exist yet: its folder and name are preset.
        gchar* dir = g_path_get_dirname(local);
        gchar* base = g_path_get_basename(utf8);
        gtk_file_chooser_set_current_folder(fc, dir);
        gtk_file_chooser_set_current_name(fc, base);
        g_free(dir);
        g_free(base);
    } else {
        gtk_file_chooser_set_filename(fc, local);
    }
    g_free(local);
}

// Copies a UTF-8 text cut to at most max bytes, never in the middle of a character.
void copy_cut(char (&out)[KIT_TEXT_BUF], const char* text, size_t max) {
    if (max > KIT_TEXT_BUF - 1) max = KIT_TEXT_BUF - 1;
    size_t n = std::strlen(text);
    if (n > max) {
        const char* end = g_utf8_find_prev_char(text, text + max + 1);
        n = end ? static_cast<size_t>(end - text) : 0;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

bool kit_ask_yes_no(const char* question) { return answered_yes(question_dialog(question, GTK_BUTTONS_YES_NO)); }

bool kit_ask(const char* question, const KitAnswer* buttons, size_t count) {
    GtkWidget* d = question_dialog(question, GTK_BUTTONS_NONE);
    for (size_t i = 0; i < count; ++i) gtk_dialog_add_button(GTK_DIALOG(d), buttons[i].label, buttons[i].response);
    return answered_yes(d);
}

bool kit_choose_file(const KitChooser& c, char (&name)[KIT_TEXT_BUF]) {
    // Every chooser of the plug-ins offers the same two buttons, a save chooser too.
    GtkWidget* d = gtk_file_chooser_dialog_new(c.title, host_window(), c.action, "gtk-cancel", GTK_RESPONSE_CANCEL,
                                               "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    add_filters(fc, c);
    preselect(fc, c.action, name);
    gchar* chosen = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) chosen = gtk_file_chooser_get_filename(fc);
    gtk_widget_destroy(d);
    if (chosen == nullptr) return false;
    remember_folder(chosen);
    gchar* utf8 = g_filename_to_utf8(chosen, -1, nullptr, nullptr, nullptr);
    // A name the file system encodes differently than the locale says is kept readable.
    if (utf8 == nullptr) utf8 = g_filename_display_name(chosen);
    copy_cut(name, utf8, c.max_bytes);
    g_free(utf8);
    g_free(chosen);
    return true;
}

gchar* kit_local_file_name(const char* utf8, size_t max_bytes) {
    gchar* local = g_filename_from_utf8(utf8, -1, nullptr, nullptr, nullptr);
    if (local != nullptr && std::strlen(local) > max_bytes) {
        g_free(local);
        return nullptr;
    }
    return local;
}
