// Finding widgets by visible text and driving them like a user, for plug-in page tests.
#include "widget_find.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include "test_host.h"

namespace th {
namespace {

// Pre-order, depth first: each widget comes before its children, so index positions and "after"
// searches follow the tree from the top down.
void collect(GtkWidget* w, std::vector<GtkWidget*>* out) {
    out->push_back(w);
    if (!GTK_IS_CONTAINER(w)) return;
    // forall, not foreach: frame label widgets and notebook tabs are internal children.
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer data) { collect(child, static_cast<std::vector<GtkWidget*>*>(data)); }, out);
}

// The widget itself is skipped, even when it is a label, and the first label in pre-order below it
// wins.
std::string first_label_below(GtkWidget* w) {
    for (GtkWidget* c : all_widgets(w)) {
        if (c != w && GTK_IS_LABEL(c)) return gtk_label_get_text(GTK_LABEL(c));
    }
    return {};
}

// Underscores mark mnemonics and are dropped, while a doubled one stands for a literal underscore:
// "_Write" gives "Write" and "a__b" gives "a_b".
std::string strip_mnemonic(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '_') {
            // The second underscore of a pair is consumed here, so it is not read again as a
            // mnemonic mark.
            if (p[1] == '_') out += '_', ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

bool is_button_kind(GtkWidget* w) { return GTK_IS_BUTTON(w); }

}  // namespace

std::vector<GtkWidget*> all_widgets(GtkWidget* root) {
    std::vector<GtkWidget*> out;
    // A null root gives an empty list.
    if (root) collect(root, &out);
    return out;
}

std::vector<GtkWidget*> all_of_type(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : all_widgets(root))
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) out.push_back(w);
    return out;
}

GtkWidget* find_by_type(GtkWidget* root, GType type, int index) {
    std::vector<GtkWidget*> all = all_of_type(root, type);
    // An index out of range, negative or past the count, gives null rather than a failure.
    if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
    return all[static_cast<size_t>(index)];
}

std::string widget_text(GtkWidget* w) {
    if (!w) return {};
    // A label's text is read without its markup or mnemonic marks.
    if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
    if (GTK_IS_BUTTON(w)) {
        // Stock and image buttons hold their visible text in a label below them.
        std::string below = first_label_below(w);
        // A label found below a button wins over the button's own label property.
        if (!below.empty()) return below;
        const char* l = gtk_button_get_label(GTK_BUTTON(w));
        if (!l) return {};
        // The mnemonic underscores are stripped only when the button uses them, so a plain label
        // keeps its underscores.
        return gtk_button_get_use_underline(GTK_BUTTON(w)) ? strip_mnemonic(l) : std::string(l);
    }
    if (GTK_IS_FRAME(w)) {
        const char* l = gtk_frame_get_label(GTK_FRAME(w));
        if (l) return l;
        GtkWidget* lw = gtk_frame_get_label_widget(GTK_FRAME(w));
        // A frame with neither a label string nor a label widget gives "".
        return lw ? widget_text(lw) : std::string();
    }
    return {};
}

GtkWidget* find_button(GtkWidget* root, const std::string& text, int nth) {
    for (GtkWidget* w : all_widgets(root)) {
        // Buttons whose parent is a combo box are left out; the combo's own internal button would
        // otherwise count as a match.
        if (!is_button_kind(w) || GTK_IS_COMBO_BOX(gtk_widget_get_parent(w))) continue;
        // nth counts matches in pre-order, so nth 1 skips the first button with that text and
        // returns the second.
        if (widget_text(w) == text && nth-- == 0) return w;
    }
    return nullptr;
}

bool button_sensitive(GtkWidget* root, const std::string& text, int nth) {
    GtkWidget* b = find_button(root, text, nth);
    // gtk_widget_is_sensitive also counts insensitive parents, and a button that is not found is
    // reported as not sensitive.
    return b && gtk_widget_is_sensitive(b);
}

GtkWidget* find_label(GtkWidget* root, const std::string& text, bool contains) {
    for (GtkWidget* w : all_widgets(root)) {
        if (!GTK_IS_LABEL(w)) continue;
        std::string t = widget_text(w);
        // With contains set, any label whose text holds the given text matches; the first in
        // pre-order is returned.
        if (contains ? t.find(text) != std::string::npos : t == text) return w;
    }
    return nullptr;
}

GtkWidget* find_frame(GtkWidget* root, const std::string& text) {
    for (GtkWidget* w : all_widgets(root))
        if (GTK_IS_FRAME(w) && widget_text(w) == text) return w;
    return nullptr;
}

GtkWidget* find_by_name(GtkWidget* root, const std::string& name) {
    GtkWidget* found = nullptr;
    for (GtkWidget* w : all_widgets(root)) {
        if (name != gtk_widget_get_name(w)) continue;
        // A second widget with the same name gives null, with no test failure; named() below
        // reports that case instead.
        if (found) return nullptr;
        found = w;
    }
    return found;
}

GtkWidget* named(GtkWidget* root, const std::string& name) {
    int count = 0;
    GtkWidget* found = nullptr;
    for (GtkWidget* w : all_widgets(root)) {
        if (name != gtk_widget_get_name(w)) continue;
        ++count;
        found = w;
    }
    if (count != 1) {
        // Zero or several matches both record a test failure and return null, so a test that uses
        // the result should check it.
        ADD_FAILURE() << (count == 0 ? "no widget named \"" : "more than one widget named \"") << name << "\"";
        return nullptr;
    }
    return found;
}

GtkWidget* find_widget(GtkWidget* root, const std::string& text) {
    for (GtkWidget* w : all_widgets(root))
        if ((GTK_IS_BUTTON(w) || GTK_IS_LABEL(w) || GTK_IS_FRAME(w)) && widget_text(w) == text) return w;
    return nullptr;
}

GtkWidget* find_after_label(GtkWidget* root, const std::string& label_text, GType type) {
    bool seen = false;
    for (GtkWidget* w : all_widgets(root)) {
        if (!seen) {
            // Only the first matching label counts, and the label itself is never returned, even
            // when it has the wanted type.
            seen = GTK_IS_LABEL(w) && widget_text(w) == label_text;
            continue;
        }
        // The widget returned is the first of that type after the label in pre-order, which can
        // lie outside the label's container.
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return w;
    }
    return nullptr;
}

GtkWidget* find_in_toplevels(const std::string& text) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    // Toplevels are searched in list order, and the first one that holds a match ends the search.
    for (GList* l = tops; l && !found; l = l->next) found = find_widget(GTK_WIDGET(l->data), text);
    g_list_free(tops);
    return found;
}

// False when no such button exists or it is insensitive; a click then has no effect.
bool click(GtkWidget* root, const std::string& text, int nth) { return click_sensitive(find_button(root, text, nth)); }

// Emits "clicked" directly, with no pointer events and no sensitivity check.
void click(GtkWidget* button) { gtk_button_clicked(GTK_BUTTON(button)); }

bool click_sensitive(GtkWidget* button) {
    if (!sensitive(button)) return false;
    click(button);
    return true;
}

void set_spin(GtkWidget* spin, double value) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value); }

void set_entry(GtkWidget* entry, const std::string& text, bool activate) {
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    // Activation emits the entry's "activate" signal, as pressing Enter would.
    if (activate) gtk_widget_activate(entry);
}

void set_toggle(GtkWidget* toggle, bool active) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), active ? TRUE : FALSE);
}

bool select_combo(GtkWidget* combo, const std::string& text) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    // Only models whose column 0 holds strings are searched; any other kind of model gives false.
    if (!model || gtk_tree_model_get_column_type(model, 0) != G_TYPE_STRING) return false;
    GtkTreeIter it;
    int index = 0;
    // Only top-level rows are walked; index counts them to match the position
    // gtk_combo_box_set_active expects.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), ++index) {
        gchar* s = nullptr;
        gtk_tree_model_get(model, &it, 0, &s, -1);
        bool match = s && text == s;
        g_free(s);
        if (match) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
            return true;
        }
    }
    return false;
}

std::string combo_text(GtkWidget* combo) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    // "" when the model is missing, does not keep strings in column 0, or no row is active.
    if (!model || gtk_tree_model_get_column_type(model, 0) != G_TYPE_STRING ||
        !gtk_combo_box_get_active_iter(GTK_COMBO_BOX(combo), &it))
        return {};
    gchar* s = nullptr;
    gtk_tree_model_get(model, &it, 0, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

std::string entry_text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

std::string label_text(GtkWidget* label) { return widget_text(label); }

std::vector<std::string> column_titles(GtkWidget* tree_view) {
    std::vector<std::string> out;
    GList* cols = gtk_tree_view_get_columns(GTK_TREE_VIEW(tree_view));
    for (GList* l = cols; l; l = l->next) out.push_back(gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(l->data)));
    g_list_free(cols);
    return out;
}

int column_of(GtkWidget* tree_view, const std::string& title) {
    const std::vector<std::string> titles = tree_view ? column_titles(tree_view) : std::vector<std::string>{};
    // Titles must be unique: a missing or repeated title records a failure and gives -1. A null
    // tree view counts as having no columns.
    const auto n = std::count(titles.begin(), titles.end(), title);
    if (n != 1) {
        ADD_FAILURE() << (n == 0 ? "no column titled \"" : "more than one column titled \"") << title << "\"";
        return -1;
    }
    return static_cast<int>(std::find(titles.begin(), titles.end(), title) - titles.begin());
}

GtkCellRenderer* column_cell(GtkWidget* tree_view, const std::string& title) {
    const int column = column_of(tree_view, title);
    if (column < 0) return nullptr;
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(tree_view), column);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    // Only the column's first cell renderer is returned; null when it has none.
    GtkCellRenderer* r = cells ? GTK_CELL_RENDERER(cells->data) : nullptr;
    g_list_free(cells);
    return r;
}

std::vector<std::vector<std::string>> tree_rows(GtkWidget* tree_view) {
    std::vector<std::vector<std::string>> rows;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree_view));
    if (!model) return rows;
    const int n = gtk_tree_model_get_n_columns(model);
    GtkTreeIter it;
    // Only top-level rows are walked; child rows of a tree store are not listed.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        std::vector<std::string> row;
        for (int c = 0; c < n; ++c) {
            GValue v = G_VALUE_INIT;
            gtk_tree_model_get_value(model, &it, c, &v);
            std::string cell;
            // Strings, booleans and the integer kinds are turned into text. Values of any other
            // fundamental type become an empty cell, and a null string becomes "<null>".
            switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(&v))) {
            case G_TYPE_STRING:
                cell = g_value_get_string(&v) ? g_value_get_string(&v) : "<null>";
                break;
            case G_TYPE_BOOLEAN:
                cell = g_value_get_boolean(&v) ? "1" : "0";
                break;
            case G_TYPE_INT:
                cell = std::to_string(g_value_get_int(&v));
                break;
            case G_TYPE_UINT:
                cell = std::to_string(g_value_get_uint(&v));
                break;
            case G_TYPE_LONG:
                cell = std::to_string(g_value_get_long(&v));
                break;
            case G_TYPE_ULONG:
                cell = std::to_string(g_value_get_ulong(&v));
                break;
            case G_TYPE_INT64:
                cell = std::to_string(g_value_get_int64(&v));
                break;
            case G_TYPE_UINT64:
                cell = std::to_string(g_value_get_uint64(&v));
                break;
            default:
                break;
            }
            g_value_unset(&v);
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

ShownPage::ShownPage(GtkWidget* shown) : page(shown) {
    // The page is shown in a window of its own, so it gets real GDK windows and sizes.
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window keeps the focus while the test runs: without a window manager the X server
    // moves it with the pointer, and a window that another program on the display (a test
    // running beside this one) maps under the pointer would take it.
    g_signal_connect(window, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer) -> gboolean { return TRUE; }), nullptr);
    // A large default size leaves room for every widget, so clicks by cell area land inside the
    // visible page.
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), page);
    gtk_widget_show_all(window);
    // Lets the window be realised and mapped, so gtk_widget_get_window below gives a GdkWindow.
    pump();
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    // The window is referenced because gdk_event_free drops the reference the event holds.
    focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    // A synthesised focus-in, so the window acts as focused even without a window manager.
    gtk_main_do_event(focus);
    gdk_event_free(focus);
    pump();
}

ShownPage::~ShownPage() {
    // The page is taken out under an extra reference, so destroying the window does not destroy it
    // and the caller keeps it. A page that has been moved to another parent is left alone.
    if (page && gtk_widget_get_parent(page) == window) {
        g_object_ref(page);
        gtk_container_remove(GTK_CONTAINER(window), page);
        g_object_unref(page);
    }
    gtk_widget_destroy(window);
    pump();
}

namespace {
// Time stamps of the events sent: a second apart, above any double-click time.
guint32 next_event_time() {
    // Starts at 1000000 and steps by 1000: the first event gets 1001000 and the next 1002000.
    static guint32 now = 1000000;
    return now += 1000;
}
}  // namespace

void mouse_button(GdkWindow* window, bool press, int x, int y) {
    GdkEvent* e = gdk_event_new(press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
    // The event holds its own reference to the window, which gdk_event_free gives back.
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.send_event = TRUE;
    e->button.time = next_event_time();
    e->button.x = x;
    e->button.y = y;
    // x and y are relative to the given window; the root coordinates add the window's origin on
    // screen.
    gint ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    e->button.x_root = ox + x;
    e->button.y_root = oy + y;
    // On release, button 1 is still marked in the state, as it is for a real release.
    e->button.state = press ? 0 : GDK_BUTTON1_MASK;
    e->button.button = 1;
    e->button.device = gdk_device_get_core_pointer();
    gtk_main_do_event(e);
    gdk_event_free(e);
    // Runs whatever the click set off, such as starting an edit, before the caller goes on.
    pump();
}

void press_key(GtkWidget* toplevel, guint keyval, GdkModifierType modifiers) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    // The first keymap entry supplies a hardware keycode; a keyval with no entry keeps keycode 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        e->key.send_event = TRUE;
        e->key.time = next_event_time();
        e->key.keyval = keyval;
        e->key.state = modifiers;
        e->key.hardware_keycode = code;
        const gunichar c = gdk_keyval_to_unicode(keyval);
        // Eight bytes fit any UTF-8 character and its terminator. A keyval with no Unicode
        // character gives an empty string.
        char text[8] = {};
        if (c) g_unichar_to_utf8(c, text);
        // The copy belongs to the event and is freed with it by gdk_event_free.
        e->key.string = g_strdup(text);
        e->key.length = static_cast<gint>(std::strlen(text));
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    pump();
}

void type_text(GtkWidget* toplevel, const std::string& text) {
    // Each byte is converted to a keyval on its own and sent as one press and release.
    for (unsigned char c : text) press_key(toplevel, gdk_unicode_to_keyval(c));
}

void select_all_then_type(GtkWidget* toplevel, GtkWidget* entry, const std::string& text) {
    // Selecting everything first makes the first typed key replace the entry's old text.
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    type_text(toplevel, text);  // the first key goes out before the main loop runs again
}

void click_cell(GtkWidget* tree_view, int row, int column) {
    GtkTreeView* view = GTK_TREE_VIEW(tree_view);
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeViewColumn* col = gtk_tree_view_get_column(view, column);
    // The row is scrolled into view first; the pump lets the layout settle so the cell area below
    // is valid.
    gtk_tree_view_scroll_to_cell(view, path, col, FALSE, 0, 0);
    pump();
    GdkRectangle cell{};
    // The cell area is in bin-window coordinates, so the click is sent to the bin window at the
    // cell's centre.
    gtk_tree_view_get_cell_area(view, path, col, &cell);
    gtk_tree_path_free(path);
    GdkWindow* bin = gtk_tree_view_get_bin_window(view);
    mouse_button(bin, true, cell.x + cell.width / 2, cell.y + cell.height / 2);
    mouse_button(bin, false, cell.x + cell.width / 2, cell.y + cell.height / 2);
}

GtkWidget* cell_editor(GtkWidget* tree_view) {
    // Returns the first entry found below the tree view, the editor a cell puts up while editing;
    // null when no cell is being edited.
    for (GtkWidget* w : all_widgets(tree_view))
        if (GTK_IS_ENTRY(w)) return w;
    return nullptr;
}

void destroy_page(GtkWidget* page) {
    if (!page) return;
    // Sinking takes over a floating reference, so the unref after destroy frees a page no one else
    // holds, floating or not.
    g_object_ref_sink(page);
    gtk_widget_destroy(page);
    g_object_unref(page);
}

std::string shown_text(GtkWidget* w) {
    if (w != nullptr && GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
    return widget_text(w);
}

std::string stock(GtkWidget* image) {
    // "" for a null widget or an image that does not show a stock icon.
    if (image == nullptr || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_STOCK) return "";
    gchar* id = nullptr;
    gtk_image_get_stock(GTK_IMAGE(image), &id, nullptr);
    return id ? id : "";
}

int stock_size(GtkWidget* image) {
    if (image == nullptr || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_STOCK)
        return GTK_ICON_SIZE_INVALID;
    GtkIconSize size = GTK_ICON_SIZE_INVALID;
    gtk_image_get_stock(GTK_IMAGE(image), nullptr, &size);
    return size;
}

std::string tooltip(GtkWidget* w) {
    if (w == nullptr) return "";
    gchar* t = gtk_widget_get_tooltip_text(w);
    // The text is copied before it is freed; a widget with no tooltip gives "".
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

bool sensitive(GtkWidget* w) { return w != nullptr && gtk_widget_is_sensitive(w); }

// A null spin button reads as 0; otherwise the value is rounded to an int by GTK.
int spin_value(GtkWidget* spin) { return spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) : 0; }

}  // namespace th
