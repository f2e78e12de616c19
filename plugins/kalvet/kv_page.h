// Kalvet's page: built once by qvpg_init inside the common page frame. The workflows reach
// its buttons, the object table and the status list through `kv_w`.
//
//   GtkWidget* page = kv_build_page();   // also makes the status list the library's
//   kv_page_show_settings();             // SDO timeout into its spin, change handler blocked
//   gtk_widget_show_all(page);
//   ...
//   kv_page_release();                    // qvpg_release: the status list goes nowhere
#pragma once
#include <gtk/gtk.h>

// Object table store columns.
enum KvColumn : int {
    KV_COL_NUM = 0,        // int: row number, 1-based position in the object list
    KV_COL_HD_ACTIVATABLE, // bool: the "H/D" toggle can be clicked
    KV_COL_HD_ACTIVE,      // bool: shown checked
    KV_COL_HD_RADIO,       // bool: drawn as a radio indicator
    KV_COL_INDEX,
    KV_COL_SUB,
    KV_COL_NAME,
    KV_COL_DENOTATION,
    KV_COL_TYPE,
    KV_COL_READ,
    KV_COL_PARAMETER,
    KV_COL_TRANSACTION,
    KV_COL_RADIX,
    KV_COL_EMPTY,          // always empty
    KV_COL_COUNT
};

// Status list rows.
constexpr int KV_ROW_NODE = 0;
constexpr int KV_ROW_RESULT = 1;
constexpr int KV_ROW_DCF = 2;
constexpr int KV_ROW_DEVICE = 3;
constexpr int KV_STATUS_ROWS = 4;

// The eight Store / RE-store buttons, in page order.
constexpr int KV_STORE_BUTTONS = 8;

struct KvWidgets {
    GtkWidget* frame;             // the page itself
    GtkWidget* read;
    GtkWidget* check;
    GtkWidget* write;
    GtkWidget* store[KV_STORE_BUTTONS];
    GtkWidget* load;
    GtkWidget* device_node;
    GtkWidget* node_spin;
    GtkWidget* timeout_spin;
    GtkWidget* manuf_spin;
    GtkWidget* upper_scroll;
    GtkWidget* lower_scroll;
    GtkListStore* table;          // KV_COL_COUNT columns
    GtkListStore* status;         // 4 rows: text, colour
    GtkCellRenderer* hd_toggle;
    gulong hd_handler;
    gulong timeout_handler;
};

extern KvWidgets kv_w;

GtkWidget* kv_build_page(void);
// Pushes the settings into their widgets without running their change handlers (after
// qvpg_init and after a session restore). The timeout spin shows co_sdo_timeout_ms clamped
// to its range; the library keeps the value until the user changes the spin.
void kv_page_show_settings(void);
// Detaches the status list from the library and drops the page's references.
void kv_page_release(void);
// Status step of every tick (step 4 of the library's tick).
void kv_status_hook(void);

// Sensitivity of Read, Check Stored Data, Write DCF values and the eight Store / RE-store.
void kv_set_ops_sensitive(bool on);
