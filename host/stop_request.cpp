// Stop requests: remembered, the session saved at once while an operation runs, open
// dialogs declined, and the main loop ended as soon as the operation has finished.
#include "stop_request.h"
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>
#include <gtk/gtk.h>
#include "host_api.h"
#include "log_pane.h"
#include "plugin_host.h"

namespace {

// How often a pending stop looks whether the running operation has finished.
constexpr guint WATCH_MS = 20;

struct StopState {
    int requests = 0;
    bool granted = false;
    bool early = false;
    guint watch = 0;
    guint answer_idle = 0;
    gulong map_hook = 0;
    guint map_signal = 0;
    void (*exit_fn)(int) = nullptr;
};

StopState g;

void default_exit(int status) {
    std::fflush(stderr);
    _exit(status);
}

// A plug-in is inside an operation: a nested main loop (a wait on the bus, a modal
// dialog) or the load/release lock taken.
bool operation_running() { return g_main_depth() > 1 || ph_locked(); }

void grant() {
    g.granted = true;
    if (g.watch) g_source_remove(g.watch);
    g.watch = 0;
    if (gtk_main_level() > 0)
        gtk_main_quit();
    else
        g.early = true;  // start-up still runs; main() looks before it enters gtk_main
}

gboolean watch_due(gpointer) {
    if (operation_running()) return G_SOURCE_CONTINUE;
    g.watch = 0;
    log_line("The running operation has finished; quorvel stops");
    grant();
    return G_SOURCE_REMOVE;
}

gboolean answer_due(gpointer) {
    g.answer_idle = 0;
    stop_answer_open_dialogs();
    return G_SOURCE_REMOVE;
}

// Answers come from an idle source, never from inside "map": gtk_dialog_run maps the
// dialog before it starts its loop, and a response given then would be lost.
void schedule_answers() {
    if (!g.answer_idle) g.answer_idle = g_idle_add_full(G_PRIORITY_HIGH, answer_due, nullptr, nullptr);
}

gboolean on_map(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
    if (n >= 1 && g.requests > 0 && !g.granted && GTK_IS_DIALOG(g_value_get_object(&params[0]))) schedule_answers();
    return TRUE;
}

void watch_dialogs() {
    if (g.map_hook) return;
    g_type_class_ref(GTK_TYPE_WIDGET);
    g.map_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    g.map_hook = g_signal_add_emission_hook(g.map_signal, 0, on_map, nullptr, nullptr);
}

struct Decline {
    int response;
    const char* name;
};
constexpr std::array<Decline, 4> DECLINES = {{{GTK_RESPONSE_NO, "No"},
                                              {GTK_RESPONSE_CANCEL, "Cancel"},
                                              {GTK_RESPONSE_REJECT, "Reject"},
                                              {GTK_RESPONSE_CLOSE, "Close"}}};

// What the log calls a dialog: its title, else a message dialog's text, kept short.
std::string dialog_label(GtkWidget* w) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w));
    std::string out = title ? title : "";
    if (out.empty() && g_object_class_find_property(G_OBJECT_GET_CLASS(w), "text")) {
        gchar* text = nullptr;
        g_object_get(w, "text", &text, nullptr);
        out = text ? text : "";
        g_free(text);
    }
    constexpr glong MAX_CHARS = 60;
    if (g_utf8_validate(out.c_str(), -1, nullptr) && g_utf8_strlen(out.c_str(), -1) > MAX_CHARS)
        out = std::string(out.c_str(), g_utf8_offset_to_pointer(out.c_str(), MAX_CHARS) - out.c_str()) + "...";
    return out;
}

// The buttons below `w` that a plug-in marks as the stop control of its running operation.
void collect_stop_controls(GtkWidget* w, std::vector<GtkWidget*>* out) {
    if (GTK_IS_BUTTON(w) && g_object_get_data(G_OBJECT(w), QV_STOP_CONTROL_KEY)) out->push_back(w);
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer data) {
                collect_stop_controls(child, static_cast<std::vector<GtkWidget*>*>(data));
            },
            out);
}

}  // namespace

int stop_press_stop_controls() {
    // Collected first and held: a click handler may change the pages.
    std::vector<std::pair<std::string, GtkWidget*>> controls;
    for (const LoadedPlugin& p : ph_plugins()) {
        if (!p.page) continue;
        std::vector<GtkWidget*> found;
        collect_stop_controls(p.page, &found);
        for (GtkWidget* b : found) controls.emplace_back(p.name ? p.name : p.file, GTK_WIDGET(g_object_ref(b)));
    }
    int pressed = 0;
    for (auto& [plugin, b] : controls) {
        if (gtk_widget_is_sensitive(b) && g_object_get_data(G_OBJECT(b), QV_STOP_CONTROL_KEY)) {
            const char* label = gtk_button_get_label(GTK_BUTTON(b));
            log_printf("%s: \"%s\" pressed to end the running operation: quorvel is stopping", plugin.c_str(),
                       label ? label : "");
            gtk_button_clicked(GTK_BUTTON(b));
            ++pressed;
        }
        g_object_unref(b);
    }
    return pressed;
}

void stop_request(const char* why) {
    if (g.granted) return;  // the main loop is already ending
    ++g.requests;
    if (g.requests == 1) {
        if (!operation_running()) {
            log_printf("Stop requested (%s)", why);
            grant();
            return;
        }
        int saved = ph_save();
        log_printf(
            "Stop requested (%s) while a plug-in is busy: %s; open dialogs are answered Cancel/No and "
            "quorvel stops when the operation has finished (stop again to end at once)",
            why, saved == 0 ? "session saved" : "the session could not be saved");
        stop_press_stop_controls();
        watch_dialogs();
        schedule_answers();
        if (!g.watch) g.watch = g_timeout_add(WATCH_MS, watch_due, nullptr);
        return;
    }
    int saved = ph_save();
    log_printf("Second stop request (%s): %s; quorvel ends now without waiting for the operation", why,
               saved == 0 ? "session saved" : "the session could not be saved");
    (g.exit_fn ? g.exit_fn : default_exit)(1);
}

bool stop_pending() { return g.requests > 0 && !g.granted; }

bool stop_granted_early() { return g.early; }

int stop_answer_open_dialogs() {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
    int answered = 0;
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!GTK_IS_DIALOG(w) || !gtk_widget_get_mapped(w)) continue;
        Decline d{GTK_RESPONSE_DELETE_EVENT, "as closed"};
        for (const Decline& c : DECLINES) {
            if (gtk_dialog_get_widget_for_response(GTK_DIALOG(w), c.response)) {
                d = c;
                break;
            }
        }
        log_printf("Dialog \"%s\" answered %s: quorvel is stopping", dialog_label(w).c_str(), d.name);
        gtk_dialog_response(GTK_DIALOG(w), d.response);
        ++answered;
    }
    for (GList* l = tops; l; l = l->next) g_object_unref(l->data);
    g_list_free(tops);
    return answered;
}

void stop_set_exit(void (*exit_fn)(int status)) { g.exit_fn = exit_fn; }

void stop_reset() {
    if (g.watch) g_source_remove(g.watch);
    if (g.answer_idle) g_source_remove(g.answer_idle);
    if (g.map_hook) g_signal_remove_emission_hook(g.map_signal, g.map_hook);
    void (*exit_fn)(int) = g.exit_fn;
    g = StopState{};
    g.exit_fn = exit_fn;
}
