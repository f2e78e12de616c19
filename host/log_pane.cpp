// Host log: stderr, bounded history, and the text view at the bottom of the main window.
#include "log_pane.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t HISTORY_LINES = 500;
constexpr int PANE_LINES = 2000;  // older lines leave the text view beyond this
// A message is one line for a person to read; longer texts are cut so a runaway message
// can not flood the pane, the terminal or memory.
constexpr size_t MAX_LINE_BYTES = 4000;

std::deque<std::string> g_history;
GtkTextBuffer* g_buffer = nullptr;  // set while the pane exists

void append_to_pane(const std::string& text) {
    if (!g_buffer) return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(g_buffer, &end);
    gtk_text_buffer_insert(g_buffer, &end, text.c_str(), -1);
    gtk_text_buffer_insert(g_buffer, &end, "\n", 1);
    int excess = gtk_text_buffer_get_line_count(g_buffer) - PANE_LINES;
    if (excess > 0) {
        GtkTextIter a, b;
        gtk_text_buffer_get_start_iter(g_buffer, &a);
        gtk_text_buffer_get_iter_at_line(g_buffer, &b, excess);
        gtk_text_buffer_delete(g_buffer, &a, &b);
    }
}

void scroll_to_end(GtkTextView* view) {
    GtkTextBuffer* buf = gtk_text_view_get_buffer(view);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    GtkTextMark* mark = gtk_text_buffer_create_mark(buf, nullptr, &end, FALSE);
    gtk_text_view_scroll_mark_onscreen(view, mark);
    gtk_text_buffer_delete_mark(buf, mark);
}

GtkTextView* g_view = nullptr;

}  // namespace

void log_line(const char* line) {
    // Plug-ins pass texts taken from files; the text view accepts only UTF-8.
    const char* in = line ? line : "(null)";
    size_t len = std::strlen(in);
    size_t keep = len;
    if (len > MAX_LINE_BYTES) {
        keep = MAX_LINE_BYTES;
        while (keep > 0 && (static_cast<unsigned char>(in[keep]) & 0xC0) == 0x80) --keep;  // whole characters
    }
    gchar* valid = g_utf8_make_valid(in, static_cast<gssize>(keep));
    std::string text(valid);
    g_free(valid);
    if (keep < len) text += " ... (" + std::to_string(len - keep) + " more bytes not shown)";
    std::fprintf(stderr, "%s\n", text.c_str());
    g_history.push_back(text);
    while (g_history.size() > HISTORY_LINES) g_history.pop_front();
    append_to_pane(text);
    if (g_view) scroll_to_end(g_view);
}

void log_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    gchar* s = g_strdup_vprintf(fmt, ap);
    va_end(ap);
    log_line(s);
    g_free(s);
}

GtkWidget* log_pane_new() {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_widget_set_size_request(scroll, -1, 100);

    g_buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    g_view = GTK_TEXT_VIEW(view);
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         g_buffer = nullptr;
                         g_view = nullptr;
                     }),
                     nullptr);
    for (const std::string& l : g_history) append_to_pane(l);
    return scroll;
}

void log_pane_detach() {
    g_buffer = nullptr;
    g_view = nullptr;
}

const std::deque<std::string>& log_history() { return g_history; }

void log_history_clear() { g_history.clear(); }

bool log_contains(const std::string& part) {
    for (const std::string& l : g_history)
        if (l.find(part) != std::string::npos) return true;
    return false;
}
