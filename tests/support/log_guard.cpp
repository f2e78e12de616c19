// The process-wide log writer that turns GLib/GTK criticals and warnings into faults, and
// the one list of messages GTK raises from its own code, which are let through.
#include "log_guard.h"
#include <cstring>
#ifdef QV_TEST_LOG_GTK
#include <gtk/gtk.h>
#endif

namespace th {
namespace {

GThread* gtk_thread = nullptr;  // the thread that installed the guard, GTK's thread

// True while a file chooser dialog is on screen; asked on GTK's thread only. A test
// executable built without GTK has no file chooser.
bool file_chooser_shown() {
#ifdef QV_TEST_LOG_GTK
    if (g_thread_self() != gtk_thread) return false;
    GList* tops = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* l = tops; l; l = l->next) {
        if (GTK_IS_FILE_CHOOSER(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) shown = true;
    }
    g_list_free(tops);
    return shown;
#else
    return false;
#endif
}

// A message GTK raises from its own code, known by its domain, the GTK function it names
// and, in this process, the state in which GTK raises it (our own code calling that
// function wrongly stays a fault); each entry says where it is met.
struct ToolkitOwn {
    const char* domain;
    const char* function;
    bool (*raised_while)();
};
constexpr ToolkitOwn toolkit_own[] = {
    // A path typed into a file chooser's location entry: GTK's completion of that entry
    // asks a model it has not made yet for its first row.
    {"Gtk", "gtk_tree_model_get_iter_first", file_chooser_shown},
};

const ToolkitOwn* find_toolkit_own(const char* domain, const char* message) {
    if (!domain || !message) return nullptr;
    for (const ToolkitOwn& t : toolkit_own) {
        if (std::strcmp(domain, t.domain) == 0 && std::strstr(message, t.function)) return &t;
    }
    return nullptr;
}

LogFault on_fault = nullptr;

constexpr GLogLevelFlags fault_levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);

// Both the classic g_log() calls (through GLib's default handler) and structured ones
// arrive here.
GLogWriterOutput writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
    if (on_fault && (level & fault_levels)) {
        std::string domain, message;
        for (gsize i = 0; i < n_fields; ++i) {
            const char* value = static_cast<const char*>(fields[i].value);
            if (!value) continue;
            std::string text =
                fields[i].length < 0 ? std::string(value) : std::string(value, static_cast<size_t>(fields[i].length));
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text;
            if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text;
        }
        const char* d = domain.empty() ? nullptr : domain.c_str();
        const ToolkitOwn* own = find_toolkit_own(d, message.c_str());
        if (!own || !own->raised_while()) {
            on_fault(d, level, message.c_str());
            return G_LOG_WRITER_HANDLED;
        }
    }
    return g_log_writer_default(level, fields, n_fields, nullptr);
}

}  // namespace

void install_log_guard(LogFault fault) {
    gtk_thread = g_thread_self();
    on_fault = fault;
    g_log_set_writer_func(writer, nullptr, nullptr);
}

bool toolkit_own_message(const char* domain, const char* message) {
    return find_toolkit_own(domain, message) != nullptr;
}

std::string log_faults_in(const std::string& text) {
    // GLib's default writer: "(prog:123): Gtk-CRITICAL **: 10:00:00.000: message", and
    // "** (prog:123): WARNING **: ..." without a domain.
    std::string faults;
    for (size_t a = 0; a < text.size();) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos) b = text.size();
        const std::string line = text.substr(a, b - a);
        a = b + 1;
        for (const char* level : {"CRITICAL **", "WARNING **"}) {
            const size_t at = line.find(level);
            if (at == std::string::npos) continue;
            const size_t open = line.rfind("): ", at);
            std::string domain = open == std::string::npos ? "" : line.substr(open + 3, at - open - 3);
            if (!domain.empty() && domain.back() == '-') domain.pop_back();
            if (!toolkit_own_message(domain.c_str(), line.c_str() + at)) faults += line + "\n";
            break;
        }
    }
    return faults;
}

}  // namespace th
