// The page scaffolding: the current page and its kept stores, rows of a store, the panes,
// operation buttons and spin buttons bound to a setting.
#include "kit_page.h"
#include <array>
#include <climits>
#include "co_nmt_proto.h"

namespace {

// A fifth kept store still lands in its slot but is not let go at the release.
constexpr size_t MAX_KEPT = 4;

// The plug-in's one current page: live from kit_page_new to kit_page_release, and its frame is
// cleared when the host destroys it.
struct Page {
    bool live = false;
    GtkWidget* frame = nullptr;
    void (*forget)() = nullptr;
    std::array<GtkListStore**, MAX_KEPT> kept{};
};

Page page{};

// A destroy of an older frame is ignored, so it cannot drop the widget pointers of the page that
// replaced it; live stays true until the release.
void on_page_destroyed(GtkWidget* frame, gpointer) {
    if (frame != page.frame) return;
    page.frame = nullptr;
    if (page.forget != nullptr) page.forget();
}

// The operation of an operation button, and its argument.
struct Op {
    // Exactly one of plain and with_arg is set; arg is used only with with_arg.
    void (*plain)();
    void (*with_arg)(int);
    int arg;
};

void on_op_clicked(GtkWidget*, gpointer data) {
    // After the release a button of a page the host has not destroyed yet does nothing.
    if (!kit_page_live()) return;
    const Op* op = static_cast<const Op*>(data);
    if (op->plain != nullptr)
        op->plain();
    else
        op->with_arg(op->arg);
}

// Destroy notify of the click or change closure: each button and combo owns its Op, which is freed
// with the connection.
void free_op(gpointer data, GClosure*) { delete static_cast<Op*>(data); }

GtkWidget* op_button(GtkWidget* box, const char* text, Op* op, KitPack pack) {
    GtkWidget* b = kit_button(box, text, nullptr, nullptr, pack);
    g_signal_connect_data(b, "clicked", G_CALLBACK(on_op_clicked), op, free_op, GConnectFlags(0));
    return b;
}

struct NmtItem {
    const char* text;
    uint8_t command;
};
// An item's index is its position in the combo; item 0 is the title, with command 0.
constexpr NmtItem NMT_ITEMS[] = {
    {"NMT", 0},
    {"Start node", CO_NMT_START},
    {"Stop node", CO_NMT_STOP},
    {"Pre-Operational", CO_NMT_PREOPERATIONAL},
    {"Reset node", CO_NMT_RESET_NODE},
    {"Reset communication", CO_NMT_RESET_COMM},
};
constexpr int NMT_ITEM_COUNT = sizeof NMT_ITEMS / sizeof NMT_ITEMS[0];

void on_nmt_changed(GtkComboBox* combo, gpointer data) {
    // The active index can be -1 when nothing is active; kit_nmt_command maps that to 0.
    static_cast<const Op*>(data)->with_arg(gtk_combo_box_get_active(combo));
}

// The int is narrowed to T without a check: for a uint8_t setting, 300 would store 44.
template <class T>
void on_setting_changed(GtkSpinButton* spin, gpointer setting) {
    *static_cast<T*>(setting) = static_cast<T>(gtk_spin_button_get_value_as_int(spin));
}

template <class T>
GtkWidget* spin_setting(GtkWidget* box, double lo, double hi, double step, T* setting, KitSignal* changed,
                        KitPack pack) {
    GtkWidget* s = kit_spin(box, lo, hi, step, *setting, pack);
    const KitSignal c = kit_connect(s, "value-changed", G_CALLBACK(on_setting_changed<T>), setting);
    // The caller gets the handler to block it, for example in a KitBusyPlan.
    if (changed != nullptr) *changed = c;
    return s;
}

}  // namespace

GtkWidget* kit_page_new(GtkWidget** vbox, void (*forget)()) {
    // The previous page ends first: its destroy handler is disconnected, its forget runs and its
    // stores are let go.
    kit_page_release();
    GtkWidget* frame = kit_page_frame(vbox);
    page.live = true;
    page.frame = frame;
    page.forget = forget;
    g_signal_connect(frame, "destroy", G_CALLBACK(on_page_destroyed), nullptr);
    return frame;
}

GtkListStore* kit_page_keep(GtkListStore** slot, GtkListStore* store) {
    // A slot kept before is found again and takes no second entry; otherwise the first free entry
    // is taken.
    for (GtkListStore**& k : page.kept) {
        if (k == nullptr || k == slot) {
            k = slot;
            *slot = store;
            return store;
        }
    }
    g_warning("kit_page_keep: more than %zu stores", MAX_KEPT);
    *slot = store;
    return store;
}

void kit_page_release() {
    // Nothing of the plug-in runs when the host destroys the page after the release.
    if (page.frame != nullptr)
        g_signal_handlers_disconnect_by_func(page.frame, reinterpret_cast<gpointer>(on_page_destroyed), nullptr);
    // Runs even when the destroy handler already ran it, so forget may run twice for one page.
    if (page.forget != nullptr) page.forget();
    for (GtkListStore** k : page.kept) {
        if (k == nullptr || *k == nullptr) continue;
        g_object_unref(*k);
        *k = nullptr;
    }
    // Clears live, frame, forget and the kept slots together.
    page = Page{};
}

bool kit_page_live() { return page.live; }

int kit_store_rows(GtkListStore* store) {
    return store ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr) : 0;
}

bool kit_store_iter(GtkListStore* store, int row, GtkTreeIter* it) {
    return store && row >= 0 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), it, nullptr, row);
}

// A list's path text is the row's position in decimal; anything else names no row (GTK
// would warn about it rather than say no).
int kit_store_row(GtkListStore* store, const char* path) {
    // A null store, a null path and an empty path all give -1.
    if (!store || !path || *path == '\0') return -1;
    long row = 0;
    for (const char* c = path; *c != '\0'; ++c) {
        // A non-digit, as in "1:0", gives -1; the INT_MAX / 10 check stops further digits before
        // row can pass int range. "12" gives 12.
        if (*c < '0' || *c > '9' || row > INT_MAX / 10) return -1;
        row = row * 10 + (*c - '0');
    }
    // The row must exist: "5" gives -1 in a store of 5 rows.
    return row < kit_store_rows(store) ? static_cast<int>(row) : -1;
}

void kit_store_clear(GtkListStore* store) {
    if (store) gtk_list_store_clear(store);
}

GtkWidget* kit_panes(GtkWidget* vbox, GtkWidget* table, GtkWidget* list) {
    return kit_vpaned(vbox, kit_scrolled(table), kit_scrolled(list));
}

GtkWidget* kit_op_button(GtkWidget* box, const char* text, void (*op)(), KitPack pack) {
    return op_button(box, text, new Op{op, nullptr, 0}, pack);
}

GtkWidget* kit_op_button(GtkWidget* box, const char* text, void (*op)(int), int arg, KitPack pack) {
    return op_button(box, text, new Op{nullptr, op, arg}, pack);
}

GtkWidget* kit_nmt_combo(GtkWidget* box, void (*op)(int item), KitPack pack) {
    GtkWidget* combo = gtk_combo_box_new_text();
    for (const NmtItem& item : NMT_ITEMS) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), item.text);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_signal_connect_data(combo, "changed", G_CALLBACK(on_nmt_changed), new Op{nullptr, op, 0}, free_op,
                          GConnectFlags(0));
    kit_pack(box, combo, pack);
    return combo;
}

// The title (0), no selection (-1) and anything from 6 up give 0.
uint8_t kit_nmt_command(int item) { return item > 0 && item < NMT_ITEM_COUNT ? NMT_ITEMS[item].command : 0; }

GtkWidget* kit_spin_setting(GtkWidget* box, double lo, double hi, double step, uint8_t* setting, KitSignal* changed,
                            KitPack pack) {
    return spin_setting(box, lo, hi, step, setting, changed, pack);
}

GtkWidget* kit_spin_setting(GtkWidget* box, double lo, double hi, double step, uint16_t* setting, KitSignal* changed,
                            KitPack pack) {
    return spin_setting(box, lo, hi, step, setting, changed, pack);
}

GtkWidget* kit_spin_setting(GtkWidget* box, double lo, double hi, double step, uint32_t* setting, KitSignal* changed,
                            KitPack pack) {
    return spin_setting(box, lo, hi, step, setting, changed, pack);
}
