// Kalvet's workflows: load a DCF, connect to the device node and compare identities, read
// and write every listed parameter, check what the device stored, store / restore
// defaults, and flip the radix of one row.
#include "kv_ops.h"
#include <cstdio>
#include <cstring>
#include <string>
#include "co_core.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "co_txqueue.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "host_api.h"
#include "kv_page.h"
#include "kv_state.h"
#include "st_status.h"

namespace {

constexpr const char* GREEN = "LightGreen";
constexpr const char* ORANGE = "Orange";
constexpr const char* YELLOW = "Yellow";
constexpr const char* CLEARED = "gray100";

constexpr uint16_t ROW_BIT(int row) { return static_cast<uint16_t>(1u << row); }
constexpr uint16_t ID_NEEDED = DD_ID_DEVICE_TYPE | DD_ID_VENDOR | DD_ID_PRODUCT;
constexpr uint16_t ERROR_LIMIT = 8;
constexpr int32_t SETTLE_TICKS = 6;
// Longest local file name handed to the reader. A longer one is refused rather than cut,
// because a cut path could name another file.
constexpr size_t LOCAL_NAME_MAX = 382;
constexpr size_t STORED_NAME_MAX = 510;

DdIdentity device_identity{};

void set_sensitive(GtkWidget* w, bool on) {
    if (w) gtk_widget_set_sensitive(w, on);
}

// Lock, nesting count and the two buttons that could replace the object list or reset the
// node under a running operation.
void busy_enter() {
    qvpg_loadrelease_disable();
    ++kv_busy;
    set_sensitive(kv_w.load, false);
    set_sensitive(kv_w.device_node, false);
}

void busy_leave() {
    if (--kv_busy > 0) return;
    kv_busy = 0;
    set_sensitive(kv_w.load, true);
    set_sensitive(kv_w.device_node, true);
    qvpg_loadrelease_enable();
}

void block_hd() {
    if (kv_w.hd_toggle) g_signal_handler_block(kv_w.hd_toggle, kv_w.hd_handler);
}

void unblock_hd() {
    if (kv_w.hd_toggle) g_signal_handler_unblock(kv_w.hd_toggle, kv_w.hd_handler);
}

bool table_first(GtkTreeIter* it) {
    return kv_w.table && gtk_tree_model_get_iter_first(GTK_TREE_MODEL(kv_w.table), it);
}

bool table_next(GtkTreeIter* it) { return gtk_tree_model_iter_next(GTK_TREE_MODEL(kv_w.table), it); }

int row_number(GtkTreeIter* it) {
    gint num = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(kv_w.table), it, KV_COL_NUM, &num, -1);
    return num;
}

void set_cell(GtkTreeIter* it, int column, const char* text) {
    gtk_list_store_set(kv_w.table, it, column, text, -1);
}

// "Error %-1i" into the row's "Transaction" cell; counts toward the error limit.
void row_error(GtkTreeIter* it, int code) {
    char text[32];
    g_snprintf(text, sizeof text, "Error %-1i", code);
    set_cell(it, KV_COL_TRANSACTION, text);
    ++st_error_count;
}

// A text read from a device may hold any byte; the table shows control characters and bytes
// above 0x7E as blanks (as the reader does with the file's texts), so GTK only gets ASCII.
struct ShownText {
    char text[DD_FIELD_SIZE];
    explicit ShownText(const char* raw) {
        size_t n = 0;
        for (; n + 1 < sizeof text && raw[n] != '\0'; ++n) {
            const unsigned char c = static_cast<unsigned char>(raw[n]);
            text[n] = (c < 0x20 || c > 0x7E) ? ' ' : raw[n];
        }
        text[n] = '\0';
    }
};

void set_value_cells(GtkTreeIter* it, const DdRowText& t, const char* transaction) {
    gtk_list_store_set(kv_w.table, it, KV_COL_READ, ShownText(t.read_value).text, KV_COL_PARAMETER,
                       t.file_value, KV_COL_TRANSACTION, transaction, KV_COL_RADIX, t.radix, -1);
}

// Value, transaction and radix cells of one row from the reader; 0 or DD_ERR_ROW.
int16_t refresh_row(GtkTreeIter* it, int row) {
    DdRowText t;
    const int16_t r = dd_row_text(&t, row);
    if (r == 0) set_value_cells(it, t, t.transaction);
    return r;
}

void append_row(int row, const DdRowText& t) {
    GtkTreeIter it;
    gtk_list_store_append(kv_w.table, &it);
    const gboolean hd = t.radix_value != 0;
    gtk_list_store_set(kv_w.table, &it, KV_COL_NUM, row, KV_COL_HD_ACTIVATABLE, hd,
                       KV_COL_HD_ACTIVE, hd, KV_COL_HD_RADIO, FALSE, KV_COL_INDEX, t.index,
                       KV_COL_SUB, t.subindex, KV_COL_NAME, t.name, KV_COL_DENOTATION,
                       t.denotation, KV_COL_TYPE, t.data_type, KV_COL_READ, ShownText(t.read_value).text,
                       KV_COL_PARAMETER, t.file_value, KV_COL_TRANSACTION, t.transaction,
                       KV_COL_RADIX, t.radix, KV_COL_EMPTY, "", -1);
}

int fill_table() {
    int rows = 0;
    DdRowText t;
    for (int row = 1; dd_row_text(&t, row) == 0; ++row) {
        append_row(row, t);
        rows = row;
    }
    return rows;
}

void set_row_colour(int row, const char* colour) {
    GtkTreeIter it;
    if (!kv_w.status ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(kv_w.status), &it, nullptr, row))
        return;
    gtk_list_store_set(kv_w.status, &it, ST_COL_COLOUR, colour, -1);
}

// The identity items present in `id`, each as "    Name 0x%08X", appended to out.
void append_identity(std::string& out, const DdIdentity& id) {
    struct Item {
        uint16_t flag;
        const char* label;
        uint32_t DdIdentity::*value;
    };
    static constexpr Item items[] = {
        {DD_ID_DEVICE_TYPE, "    Device Type 0x%08X", &DdIdentity::device_type},
        {DD_ID_VENDOR, "    Vendor ID 0x%08X", &DdIdentity::vendor_id},
        {DD_ID_PRODUCT, "    Product Code 0x%08X", &DdIdentity::product_code},
        {DD_ID_REVISION, "    Revision 0x%08X", &DdIdentity::revision},
        {DD_ID_SERIAL, "    Serial 0x%08X", &DdIdentity::serial},
    };
    for (const Item& i : items) {
        if (!(id.present & i.flag)) continue;
        char text[40];
        g_snprintf(text, sizeof text, i.label, id.*i.value);
        out += text;
    }
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string utf8_cut(const char* text, size_t max) {
    size_t n = std::strlen(text);
    if (n <= max) return text;
    const char* end = g_utf8_find_prev_char(text, text + max + 1);
    return std::string(text, end ? static_cast<size_t>(end - text) : 0);
}

std::string cut(const std::string& s, size_t max) { return s.size() <= max ? s : s.substr(0, max); }

void send_preoperational() {
    if (!co_node_id_valid(co_node_id)) return;
    CanMsg m;
    msg_zero(&m);
    m.id = 0;
    m.data[0] = CO_NMT_PREOPERATIONAL;
    m.data[1] = co_node_id;
    m.len = 2;
    co_send_msg(&m);
    co_tick_wait(SETTLE_TICKS);
    co_node_state = CO_STATE_PREOPERATIONAL;
}

// One SDO upload of the identity; the first failure goes into the error latch when free.
bool read_identity_item(uint16_t index, uint8_t subindex, void* buf, uint32_t size) {
    std::memset(buf, 0, size);
    SdoRequest r{};
    r.mode = CO_SDO_READ;
    r.index = index;
    r.subindex = subindex;
    r.data = static_cast<uint8_t*>(buf);
    r.size = size;
    r.result = CO_ERR_NODE;
    if (co_node_id_valid(co_node_id)) {
        co_sdo_select_cobids();
        co_sdo_transfer(&r);
    }
    if (r.result != CO_OK && co_err_result == 0) {
        co_err_index = index;
        co_err_subindex = subindex;
        co_err_result = r.result;
        co_err_abort_code = r.abort_code;
    }
    return r.result == CO_OK;
}

void read_identity() {
    device_identity = DdIdentity{};
    device_identity.node_id = co_node_id;
    struct Item {
        uint16_t index;
        uint8_t subindex;
        uint16_t flag;
        uint32_t DdIdentity::*value;
    };
    static constexpr Item items[] = {
        {0x1000, 0, DD_ID_DEVICE_TYPE, &DdIdentity::device_type},
        {0x1018, 1, DD_ID_VENDOR, &DdIdentity::vendor_id},
        {0x1018, 2, DD_ID_PRODUCT, &DdIdentity::product_code},
        {0x1018, 3, DD_ID_REVISION, &DdIdentity::revision},
        {0x1018, 4, DD_ID_SERIAL, &DdIdentity::serial},
    };
    for (const Item& i : items) {
        uint8_t bytes[4];
        if (!read_identity_item(i.index, i.subindex, bytes, sizeof bytes)) continue;
        device_identity.*i.value = static_cast<uint32_t>(bytes[0]) | (bytes[1] << 8) |
                                   (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        device_identity.present |= i.flag;
    }
    // The name is at most 83 bytes, so the field stays terminated.
    read_identity_item(0x1008, 0, device_identity.name, sizeof device_identity.name - 1);
    device_identity.name[sizeof device_identity.name - 1] = '\0';
    std::memcpy(device_identity.name, ShownText(device_identity.name).text, sizeof device_identity.name);
}

// A failed transfer leaves its failure in the error latch, and the status step shows and
// counts it at the next tick. A transfer ends as soon as the device answers, so without
// this wait several failures could fall between two ticks and only the first of them would
// count toward the error limit. (A network error waiting too is shown one tick earlier.)
void let_status_count_failure() {
    for (int i = 0; i < 2 && co_err_result != 0 && co_tick_running(); ++i) co_tick_wait(1);
}

bool table_empty() {
    GtkTreeIter it;
    return !table_first(&it);
}

void run_rows(bool write) {
    if (table_empty()) return;
    st_error_count = 0;
    kv_busy_begin();
    st_clear_rows(ROW_BIT(KV_ROW_RESULT));
    GtkTreeIter it;
    for (bool more = table_first(&it); more; more = table_next(&it)) {
        const int num = row_number(&it);
        set_cell(&it, KV_COL_TRANSACTION, write ? "Writing..." : "Reading...");
        const int16_t r = (write ? dd_write_object(num) : dd_read_object(num)).code;
        if (r == 0) {
            const int16_t t = refresh_row(&it, num);
            if (t != 0) row_error(&it, t);
        } else {
            row_error(&it, r);
        }
        gtk_main_iteration_do(FALSE);
        let_status_count_failure();
        if (st_error_count >= ERROR_LIMIT) break;
    }
    co_tick_wait(SETTLE_TICKS);
    if (st_error_count == 0)
        st_set_row(KV_ROW_RESULT, write ? "Device data write O'K" : "Device data read O'K", GREEN);
    kv_busy_end();
}

const char* store_part(uint8_t subindex, char* buf, size_t size) {
    switch (subindex) {
    case 1: return "all";
    case 2: return "communication";
    case 3: return "application";
    default: g_snprintf(buf, size, "manufacturer subind %-1i", subindex); return buf;
    }
}

bool ask_yes_no(const char* question) {
    GtkWindow* parent = (qv_mainwin && GTK_IS_WINDOW(qv_mainwin)) ? GTK_WINDOW(qv_mainwin) : nullptr;
    GtkWidget* d = gtk_message_dialog_new(parent,
                                          static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                      GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question);
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    const gint answer = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    return answer == GTK_RESPONSE_YES;
}

// Loads the chosen file and shows what it holds; the name is already stored.
void load_chosen_file() {
    set_sensitive(kv_w.device_node, false);
    kv_set_ops_sensitive(false);
    kv_dcf_matches = false;
    st_clear_rows(ROW_BIT(KV_ROW_DCF) | ROW_BIT(KV_ROW_DEVICE));
    gtk_list_store_clear(kv_w.table);

    gchar* local = g_filename_from_utf8(kv_dcf_file_name, -1, nullptr, nullptr, nullptr);
    // An empty name fails to open: the reader then holds nothing and lists "File open error".
    const bool usable = local != nullptr && std::strlen(local) <= LOCAL_NAME_MAX;
    dd_load(usable ? local : "");
    g_free(local);

    std::string line = "DCF:    ";
    line += dd_file_identity.name;
    if (dd_file_identity.node_id != 0) {
        char node[24];
        g_snprintf(node, sizeof node, "    Node %3i", dd_file_identity.node_id);
        line += node;
        if (kv_w.node_spin)
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(kv_w.node_spin), dd_file_identity.node_id);
    } else {
        line += "    Node ---";
    }
    dd_apply_node(kv_node_sel);
    append_identity(line, dd_file_identity);
    st_set_row(KV_ROW_DCF, cut(line, 631).c_str(), CLEARED);
    if ((dd_file_identity.present & ID_NEEDED) != ID_NEEDED) {
        set_row_colour(KV_ROW_DCF, ORANGE);
        dd_add_error(DD_ERR_INVALID_FILE, 0);
    }

    char loaded[48];
    g_snprintf(loaded, sizeof loaded, "%-1i objects loaded", fill_table());
    st_set_row(KV_ROW_NODE, loaded, CLEARED);

    for (int n = 1; n <= dd_error_count(); ++n) {
        char text[DD_ERROR_TEXT_SIZE];
        dd_error_text(n, text);
        std::string msg = std::string("DCF file ") + kv_dcf_file_name + ":   " + text;
        qv_error(msg.c_str());
    }
}

}  // namespace

void kv_busy_begin() {
    kv_set_ops_sensitive(false);
    busy_enter();
    block_hd();
}

void kv_busy_end() {
    kv_set_ops_sensitive(kv_dcf_matches);
    unblock_hd();
    busy_leave();
}

void kv_load_dcf(GtkWidget*, gpointer) {
    if (!kv_w.table) return;  // the page was released
    busy_enter();
    block_hd();

    GtkWindow* parent = (qv_mainwin && GTK_IS_WINDOW(qv_mainwin)) ? GTK_WINDOW(qv_mainwin) : nullptr;
    GtkWidget* d = gtk_file_chooser_dialog_new("Select DCF file", parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                               "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-open",
                                               GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_add_pattern(filter, "*.dcf");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filter);
    if (kv_dcf_file_name[0] != '\0') {
        gchar* pre = g_filename_from_utf8(kv_dcf_file_name, -1, nullptr, nullptr, nullptr);
        if (pre) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), pre);
        g_free(pre);
    }
    gchar* chosen = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT)
        chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    gtk_widget_destroy(d);

    if (chosen) {
        gchar* utf8 = g_filename_to_utf8(chosen, -1, nullptr, nullptr, nullptr);
        if (!utf8) utf8 = g_filename_display_name(chosen);
        const std::string name = utf8_cut(utf8, STORED_NAME_MAX);
        std::memcpy(kv_dcf_file_name, name.c_str(), name.size() + 1);
        g_free(utf8);
        g_free(chosen);
        load_chosen_file();
    }

    qvpg_autosave();
    unblock_hd();
    busy_leave();
}

void kv_connect_node(GtkWidget*, gpointer) {
    if (!kv_w.table) return;
    co_net_error = 0;
    st_node_error = 0;
    kv_busy_begin();
    kv_dcf_matches = false;
    st_clear_rows(ROW_BIT(KV_ROW_NODE) | ROW_BIT(KV_ROW_RESULT) | ROW_BIT(KV_ROW_DEVICE));
    set_row_colour(KV_ROW_DCF, CLEARED);

    dd_apply_node(kv_node_sel);
    GtkTreeIter it;
    for (bool more = table_first(&it); more; more = table_next(&it)) {
        DdRowText t;
        const int16_t r = dd_row_text(&t, row_number(&it));
        if (r == 0)
            set_cell(&it, KV_COL_PARAMETER, t.file_value);
        else
            row_error(&it, r);
    }

    st_shown_state = CO_STATE_UNKNOWN;
    co_reset_and_wait();
    if (co_node_state != CO_STATE_BOOTUP) {
        st_node_error = -210;
    } else {
        send_preoperational();
        read_identity();
        char head[140];
        g_snprintf(head, sizeof head, "CAN:    %s    Node %3i", device_identity.name,
                   device_identity.node_id);
        std::string line = head;
        append_identity(line, device_identity);
        st_set_row(KV_ROW_DEVICE, cut(line, 199).c_str(), CLEARED);

        const DdIdentity& f = dd_file_identity;
        const DdIdentity& d = device_identity;
        if ((d.present & ID_NEEDED) != ID_NEEDED) {
            set_row_colour(KV_ROW_DEVICE, ORANGE);
        } else if ((f.present & ID_NEEDED) == ID_NEEDED) {
            if (f.device_type == d.device_type && f.vendor_id == d.vendor_id &&
                f.product_code == d.product_code) {
                kv_dcf_matches = true;
            } else {
                set_row_colour(KV_ROW_DCF, YELLOW);
                set_row_colour(KV_ROW_DEVICE, YELLOW);
            }
        }
    }
    kv_busy_end();
}

void kv_read_all(GtkWidget*, gpointer) { run_rows(false); }

void kv_write_all(GtkWidget*, gpointer) { run_rows(true); }

void kv_check_stored(GtkWidget*, gpointer) {
    if (table_empty()) return;
    st_error_count = 0;
    int mismatches = 0;
    kv_busy_begin();
    st_clear_rows(ROW_BIT(KV_ROW_NODE) | ROW_BIT(KV_ROW_RESULT));

    st_shown_state = CO_STATE_UNKNOWN;
    co_reset_and_wait();
    if (co_node_state != CO_STATE_BOOTUP) {
        // Shown as an uncertain state; no result text.
        co_node_state = 0x2E;
        kv_busy_end();
        return;
    }
    send_preoperational();

    GtkTreeIter it;
    for (bool more = table_first(&it); more; more = table_next(&it)) {
        const int num = row_number(&it);
        set_cell(&it, KV_COL_TRANSACTION, "Checking...");
        DdRowText t;
        const DdTransfer read = dd_read_object(num);
        int16_t r = read.code;
        if (r == 0) r = dd_row_text(&t, num);
        if (r == 0) {
            const char* transaction = t.transaction;
            if (read.result == CO_OK && std::strncmp(t.read_value, t.file_value, DD_FIELD_SIZE) != 0) {
                ++mismatches;
                transaction = "Data MISMATCH";
            }
            set_value_cells(&it, t, transaction);
        } else {
            row_error(&it, r);
        }
        gtk_main_iteration_do(FALSE);
        let_status_count_failure();
        if (st_error_count >= ERROR_LIMIT) break;
    }
    co_tick_wait(SETTLE_TICKS);
    if (st_error_count == 0 && mismatches == 0) {
        st_set_row(KV_ROW_RESULT, "Stored data check O'K", GREEN);
    } else {
        char text[ST_TEXT_SIZE];
        g_snprintf(text, sizeof text, "Stored data check FAILED: %-1i errors, %-1i mismatches",
                   st_error_count, mismatches);
        st_set_row(KV_ROW_RESULT, text, ORANGE);
    }
    kv_busy_end();
}

void kv_store_restore(uint16_t index, uint8_t subindex) {
    if (!kv_w.table) return;
    const bool restore = index == 0x1011;
    kv_busy_begin();
    st_clear_rows(ROW_BIT(KV_ROW_RESULT));

    char part[48];
    store_part(subindex, part, sizeof part);
    char question[200];
    g_snprintf(question, sizeof question, "Are you sure to %s%s%s parameters?",
               restore ? "RE-store " : "STORE ", store_part(subindex, part, sizeof part),
               restore ? " default" : "");
    if (ask_yes_no(question)) {
        // "save" / "load" as the four ASCII bytes in bus order.
        static constexpr uint8_t save_sig[4] = {'s', 'a', 'v', 'e'};
        static constexpr uint8_t load_sig[4] = {'l', 'o', 'a', 'd'};
        if (co_sdo_write(index, subindex, restore ? load_sig : save_sig, 4) == CO_OK) {
            char text[ST_TEXT_SIZE];
            g_snprintf(text, sizeof text, "%s%s%s O'K", restore ? "RE-store " : "STORE ",
                       store_part(subindex, part, sizeof part), restore ? " defaults" : "");
            st_set_row(KV_ROW_RESULT, text, GREEN);
            qvpg_autosave();
        }
    } else {
        st_set_row(KV_ROW_RESULT,
                   restore ? "RE-store default parameters cancelled" : "Store operation cancelled",
                   CLEARED);
    }
    kv_busy_end();
}

void kv_store_clicked(GtkWidget*, gpointer code) {
    const guint c = GPOINTER_TO_UINT(code);
    const uint8_t sub = static_cast<uint8_t>(c & 0xFF);
    kv_store_restore(static_cast<uint16_t>(c >> 8), sub != 0 ? sub : kv_manuf_subindex);
}

void kv_flip_radix(GtkCellRendererToggle*, gchar* path, gpointer) {
    if (!kv_w.table || !path) return;
    busy_enter();
    block_hd();
    GtkTreeIter it;
    GtkTreeModel* model = GTK_TREE_MODEL(kv_w.table);
    if (gtk_tree_model_get_iter_from_string(model, &it, path)) {
        gtk_list_store_set(kv_w.table, &it, KV_COL_HD_RADIO, TRUE, -1);
        gtk_main_iteration_do(FALSE);
        co_tick_wait(SETTLE_TICKS);
    }
    // Looked up again: the wait served other events.
    if (gtk_tree_model_get_iter_from_string(model, &it, path)) {
        const int num = row_number(&it);
        int16_t r = dd_flip_radix(num);
        if (r == 0) r = refresh_row(&it, num);
        if (r != 0) row_error(&it, DD_ERR_ROW);
        gtk_list_store_set(kv_w.table, &it, KV_COL_HD_RADIO, FALSE, -1);
    }
    unblock_hd();
    busy_leave();
}
