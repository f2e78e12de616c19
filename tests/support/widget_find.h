// Test helpers that find widgets in a plug-in's page by their visible text and drive them
// the way a user would: click buttons, set spin buttons, entries, toggles and combo boxes.
//
//   GtkWidget* page = plugin.init();
//   ASSERT_TRUE(th::click(page, "Read"));            // button whose label is "Read"
//   GtkWidget* spin = th::find_by_type(page, GTK_TYPE_SPIN_BUTTON, 0);
//   th::set_spin(spin, 42);
//   GtkWidget* frame = th::find_frame(page, "Node");  // then search inside that frame
//   auto rows = th::tree_rows(th::find_by_type(page, GTK_TYPE_TREE_VIEW, 0));
//
// Where a test needs the events themselves (a click that GTK handles, typing into the
// focused widget), the page goes into a shown window and gets real events:
//
//   th::ShownPage shown(page);
//   th::click_cell(view, 3, 8);                       // press and release on row 3, column 8
//   th::type_text(shown.window, "8");
//   th::press_key(shown.window, GDK_Return);
#pragma once
#include <string>
#include <vector>
#include <gtk/gtk.h>

namespace th {

// Every widget below root (root included), depth first in child order, including
// internal children such as frame label widgets and notebook tabs.
std::vector<GtkWidget*> all_widgets(GtkWidget* root);
// Widgets of one type (or a subtype) in that same order.
std::vector<GtkWidget*> all_of_type(GtkWidget* root, GType type);
// The index-th widget of a type, or nullptr.
GtkWidget* find_by_type(GtkWidget* root, GType type, int index = 0);

// The visible text of a widget: a label's text, a button's label (mnemonic underscores
// removed, or the text of a label inside it), a frame's label. Empty when it has none.
std::string widget_text(GtkWidget* w);

// The nth button (plain, toggle, check or radio; 0 = the first) whose text equals `text`,
// or nullptr. The toggle inside a combo box never counts.
GtkWidget* find_button(GtkWidget* root, const std::string& text, int nth = 0);
// True when the nth button with that text is there and sensitive.
bool button_sensitive(GtkWidget* root, const std::string& text, int nth = 0);
// First GtkLabel whose text equals `text` (or contains it when `contains`), or nullptr.
GtkWidget* find_label(GtkWidget* root, const std::string& text, bool contains = false);
// First GtkFrame whose label equals `text`, or nullptr.
GtkWidget* find_frame(GtkWidget* root, const std::string& text);
// First widget of any of the kinds above whose text equals `text`.
GtkWidget* find_widget(GtkWidget* root, const std::string& text);
// The first widget of `type` that follows the label `label_text` in tree order: the spin
// button or entry a caption label stands in front of.
GtkWidget* find_after_label(GtkWidget* root, const std::string& label_text, GType type);
// The widget below root (root included) whose name, set with kit_name, is `name`; nullptr
// when there is none or when two share it.
GtkWidget* find_by_name(GtkWidget* root, const std::string& name);
// As find_by_name, but a missing or doubled name fails the test, naming what was looked for.
GtkWidget* named(GtkWidget* root, const std::string& name);
// Searches every toplevel window (dialogs included) for a widget with `text`.
GtkWidget* find_in_toplevels(const std::string& text);

// Clicks the nth button with `text` below root; false when there is none or it is
// insensitive.
bool click(GtkWidget* root, const std::string& text, int nth = 0);
// Clicks a button widget (emits "clicked" as a user's click does).
void click(GtkWidget* button);
// Clicks the button when it is there and sensitive, as a user could; false otherwise.
bool click_sensitive(GtkWidget* button);
void set_spin(GtkWidget* spin, double value);
// Sets the text and, when `activate`, presses Enter in it.
void set_entry(GtkWidget* entry, const std::string& text, bool activate = false);
void set_toggle(GtkWidget* toggle, bool active);
// Selects the row with `text` in a text combo box; false when no row has that text.
bool select_combo(GtkWidget* combo, const std::string& text);
std::string combo_text(GtkWidget* combo);
std::string entry_text(GtkWidget* entry);
std::string label_text(GtkWidget* label);
// An entry's text, or the visible text of any other widget (widget_text).
std::string shown_text(GtkWidget* w);
// The stock id an image shows ("" for an empty image) and its icon size.
std::string stock(GtkWidget* image);
int stock_size(GtkWidget* image);
// A widget's tooltip ("" for none).
std::string tooltip(GtkWidget* w);
// Sensitive, its parents included; false for a widget not found (nullptr).
bool sensitive(GtkWidget* w);
int spin_value(GtkWidget* spin);

// Every row of a tree view's model: text columns as text (an unset text as "<null>"),
// booleans as "1"/"0", integer columns in decimal, other columns as "".
std::vector<std::vector<std::string>> tree_rows(GtkWidget* tree_view);
// The titles of a tree view's columns, left to right.
std::vector<std::string> column_titles(GtkWidget* tree_view);
// The position (0 = leftmost) of the view column titled `title`; a missing or doubled title
// fails the test, naming it, and gives -1.
int column_of(GtkWidget* tree_view, const std::string& title);
// The cell renderer of the view column titled `title` (nullptr and a test failure as above).
GtkCellRenderer* column_cell(GtkWidget* tree_view, const std::string& title);

// A toplevel window showing `page`, focused as a window manager focuses the active window
// and kept so until it goes, so that moving the keyboard focus inside it sends focus
// events. The page stays its owner's: the window lets it go before it is destroyed.
struct ShownPage {
    explicit ShownPage(GtkWidget* page);
    ~ShownPage();
    ShownPage(const ShownPage&) = delete;
    ShownPage& operator=(const ShownPage&) = delete;
    GtkWidget* window = nullptr;
    GtkWidget* page = nullptr;
};

// Events as the X server delivers them, handed to gtk_main_do_event: mouse button 1
// pressed or released at (x, y) of a GdkWindow (the release with the button still held in
// its state); a key pressed and released in a toplevel window with the given modifiers
// held (the window's accelerators see it first, then its focus widget); each character
// of `text` typed that way. Successive clicks are stamped far apart, so two of them never
// make a double click.
void mouse_button(GdkWindow* window, bool press, int x, int y);
void press_key(GtkWidget* toplevel, guint keyval, GdkModifierType modifiers = GdkModifierType(0));
void type_text(GtkWidget* toplevel, const std::string& text);
// Selects the whole text of an entry and types `text` over it. An entry opened for editing
// shows its text selected, but another program on the same display (a test running beside
// this one) may take the selection away, which unselects it; selecting right before the
// first key keeps that from mattering.
void select_all_then_type(GtkWidget* toplevel, GtkWidget* entry, const std::string& text);
// A press and a release in the middle of the cell at row `row`, view column `column`, of
// a shown tree view.
void click_cell(GtkWidget* tree_view, int row, int column);
// The entry a tree view edits a cell with, or nullptr while no cell is being edited.
GtkWidget* cell_editor(GtkWidget* tree_view);

// Destroys a page the way the host does when it is done with it (the page may still be
// floating, as a plug-in returns it).
void destroy_page(GtkWidget* page);

}  // namespace th
