// Answers modal dialogs in tests: an emission hook on "map" notices a dialog being shown
// and an idle source, which runs inside gtk_dialog_run's nested loop, gives it its answer.
#include "dialog_answer.h"
#include <deque>
#include "widget_find.h"

namespace th {
namespace {

struct Answer {
    int response;
    bool is_file;
    std::string path;
    bool leave_open = false;
};

struct State {
    bool installed = false;
    std::deque<Answer> queue;
    std::function<void(GtkWidget*)> inspect;
    std::vector<SeenDialog> seen;
    int default_response = GTK_RESPONSE_DELETE_EVENT;
};

State& state() {
    static State s;
    return s;
}

// A pending answer for one mapped dialog; holds a reference so a dialog destroyed
// meanwhile is noticed instead of touched.
struct Pending {
    GtkWidget* dialog;
    Answer answer;
    size_t seen_index;
    int polls;
};

std::string string_prop(GObject* obj, const char* name) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(obj), name)) return {};
    gchar* s = nullptr;
    g_object_get(obj, name, &s, nullptr);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Texts of the answer buttons as they stand, left to right: the buttons packed at the start
// of the action area in order, then those packed at its end from the innermost outwards.
std::vector<std::string> button_texts(GtkWidget* dialog) {
    std::vector<std::string> start, end;
    GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* l = buttons; l; l = l->next) {
        GtkPackType pack = GTK_PACK_START;
        gtk_box_query_child_packing(GTK_BOX(area), GTK_WIDGET(l->data), nullptr, nullptr, nullptr, &pack);
        (pack == GTK_PACK_START ? start : end).push_back(widget_text(GTK_WIDGET(l->data)));
    }
    g_list_free(buttons);
    start.insert(start.end(), end.rbegin(), end.rend());
    return start;
}

std::vector<std::string> filter_names(GtkFileChooser* fc) {
    std::vector<std::string> out;
    GSList* filters = gtk_file_chooser_list_filters(fc);
    for (GSList* l = filters; l; l = l->next) {
        const char* name = gtk_file_filter_get_name(GTK_FILE_FILTER(l->data));
        out.emplace_back(name ? name : "");
    }
    g_slist_free(filters);
    return out;
}

bool file_choice_ready(Pending* p) {
    gchar* now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(p->dialog));
    bool ok = now && p->answer.path == now;
    g_free(now);
    return ok;
}

gboolean deliver(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    // Not mapped any more (closed by the code under test) or destroyed: nothing to answer.
    if (!gtk_widget_get_mapped(p->dialog)) {
        g_object_unref(p->dialog);
        delete p;
        return G_SOURCE_REMOVE;
    }
    // An open dialog loads its folder asynchronously; wait for the selection to settle
    // (bounded, so a wrong path can not hang the test).
    if (p->answer.is_file && GTK_IS_FILE_CHOOSER(p->dialog) && !file_choice_ready(p) && ++p->polls < 300) {
        if (p->polls % 20 == 0) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(p->dialog), p->answer.path.c_str());
        return G_SOURCE_CONTINUE;
    }
    state().seen[p->seen_index].response = p->answer.response;
    gtk_dialog_response(GTK_DIALOG(p->dialog), p->answer.response);
    g_object_unref(p->dialog);
    delete p;
    return G_SOURCE_REMOVE;
}

void prepare_file(GtkFileChooser* fc, const std::string& path) {
    GtkFileChooserAction action = gtk_file_chooser_get_action(fc);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE || action == GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER) {
        gchar* dir = g_path_get_dirname(path.c_str());
        gchar* base = g_path_get_basename(path.c_str());
        gtk_file_chooser_set_current_folder(fc, dir);
        gtk_file_chooser_set_current_name(fc, base);
        g_free(dir);
        g_free(base);
    } else {
        gtk_file_chooser_set_filename(fc, path.c_str());
    }
}

gboolean on_map(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
    if (n < 1) return TRUE;
    GObject* obj = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_DIALOG(obj)) return TRUE;
    GtkWidget* dialog = GTK_WIDGET(obj);
    State& s = state();

    SeenDialog seen;
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    seen.title = title ? title : "";
    seen.text = string_prop(obj, "text");
    seen.secondary = string_prop(obj, "secondary-text");
    seen.file_chooser = GTK_IS_FILE_CHOOSER(obj);
    seen.buttons = button_texts(dialog);
    if (seen.file_chooser) seen.filters = filter_names(GTK_FILE_CHOOSER(obj));
    if (s.inspect) {
        auto inspect = std::move(s.inspect);
        s.inspect = nullptr;
        inspect(dialog);
    }

    Answer a{s.default_response, false, {}};
    if (!s.queue.empty()) {
        a = s.queue.front();
        s.queue.pop_front();
        seen.answered = true;
    }
    if (a.is_file && seen.file_chooser) prepare_file(GTK_FILE_CHOOSER(obj), a.path);
    s.seen.push_back(seen);
    if (a.leave_open) return TRUE;

    auto* p = new Pending{dialog, a, s.seen.size() - 1, 0};
    g_object_ref(dialog);
    g_timeout_add_full(G_PRIORITY_DEFAULT, 10, deliver, p, nullptr);
    return TRUE;  // keep the hook
}

}  // namespace

void dialogs_install() {
    State& s = state();
    if (s.installed) return;
    // The signal exists once the widget class is initialised; keep the class alive.
    g_type_class_ref(GTK_TYPE_WIDGET);
    guint sig = g_signal_lookup("map", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(sig, 0, on_map, nullptr, nullptr);
    s.installed = true;
}

void dialogs_reset() {
    State& s = state();
    s.queue.clear();
    s.seen.clear();
    s.inspect = nullptr;
    s.default_response = GTK_RESPONSE_DELETE_EVENT;
}

void answer_next_dialog(int response) {
    dialogs_install();
    state().queue.push_back(Answer{response, false, {}});
}

void answer_next_file(const std::string& path, int response) {
    dialogs_install();
    state().queue.push_back(Answer{response, true, path});
}

void leave_next_dialog_open() {
    dialogs_install();
    state().queue.push_back(Answer{GTK_RESPONSE_NONE, false, {}, true});
}

void set_default_dialog_response(int response) { state().default_response = response; }

void inspect_next_dialog(std::function<void(GtkWidget*)> inspect) {
    dialogs_install();
    state().inspect = std::move(inspect);
}

int dialog_answers_pending() { return static_cast<int>(state().queue.size()); }

const std::vector<SeenDialog>& dialogs_seen() { return state().seen; }

}  // namespace th
