// Kalvet's workflows: load a DCF, connect to the device node and compare identities, read
// and write every listed parameter, check what the device stored, store / restore
// defaults, and flip the radix of one row; and the frames handler.
#include "kv_ops.h"
#include <string>
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "co_txqueue.h"
#include "dd_device.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "host_api.h"
#include "kit_busy.h"
#include "kit_dialogs.h"
#include "kit_widgets.h"
#include "kv_page.h"
#include "kv_state.h"

namespace {

constexpr const char* GREEN = "LightGreen";
constexpr const char* YELLOW = "Yellow";

constexpr uint16_t ERROR_LIMIT = 8;
constexpr int32_t SETTLE_TICKS = 6;
// A node state the library does not know: the state line reads "Uncertain".
constexpr uint8_t STATE_UNCERTAIN = 0x2E;
// Longest local file name handed to the reader. A longer one is refused rather than cut,
// because a cut path could name another file.
constexpr size_t LOCAL_NAME_MAX = 382;
constexpr KitChooser DCF_CHOOSER = {"Select DCF file", GTK_FILE_CHOOSER_ACTION_OPEN, "DCF files", "dcf", 510};

// "Error %-1i" into the row's "Transaction" cell; counts toward the error limit.
void row_error(int row, int code) {
    char text[32];
    g_snprintf(text, sizeof text, "Error %-1i", code);
    kv_page_set_transaction(row, text);
    ++st_error_count;
}

// Value, transaction and radix cells of one row from the reader; 0 or DD_ERR_ROW.
int16_t refresh_row(int row, int num) {
    DdRowText t;
    const int16_t r = dd_row_text(&t, num);
    if (r == 0) kv_page_set_values(row, t, t.transaction);
    return r;
}

int fill_table() {
    int rows = 0;
    DdRowText t;
    for (int num = 1; dd_row_text(&t, num) == 0; ++num) {
        kv_page_append_row(num, t);
        rows = num;
    }
    return rows;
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

void read_identity() {
    kv_device_identity = dd_read_identity();
    kit_printable(kv_device_identity.name, kv_device_identity.name, sizeof kv_device_identity.name);
}

// A failed transfer leaves its failure in the error latch, and the status step shows and
// counts it at the next tick. A transfer ends as soon as the device answers, so without
// this wait several failures could fall between two ticks and only the first of them would
// count toward the error limit. (A network error waiting too is shown one tick earlier.)
void let_status_count_failure() {
    for (int i = 0; i < 2 && co_err_result != 0 && co_tick_running(); ++i) co_tick_wait(1);
}

// After each row of a walk over the table: the page repaints, the status step counts a
// failure; true once the walk has met enough errors to stop.
bool row_walk_must_stop() {
    gtk_main_iteration_do(FALSE);
    let_status_count_failure();
    return st_error_count >= ERROR_LIMIT;
}

// Read or Write DCF values over every table row.
void run_rows(bool write) {
    if (kv_page_row_count() == 0) return;
    st_error_count = 0;
    KitBusy busy(kv_operation_busy);
    st_clear_rows(st_row_bit(KV_ROW_RESULT));
    for (int row = 0; row < kv_page_row_count(); ++row) {
        const int num = kv_page_row_number(row);
        kv_page_set_transaction(row, write ? "Writing..." : "Reading...");
        const int16_t r = (write ? dd_write_object(num) : dd_read_object(num)).code;
        if (r == 0) {
            const int16_t t = refresh_row(row, num);
            if (t != 0) row_error(row, t);
        } else {
            row_error(row, r);
        }
        if (row_walk_must_stop()) break;
    }
    co_tick_wait(SETTLE_TICKS);
    if (st_error_count == 0) st_set_row(KV_ROW_RESULT, write ? "Device data write O'K" : "Device data read O'K", GREEN);
}

// Loads the chosen file and shows what it holds; the name is already stored.
void load_chosen_file() {
    kv_page_ops_sensitive(false);
    kv_dcf_matches = false;
    st_clear_rows(st_row_bit(KV_ROW_DCF) | st_row_bit(KV_ROW_DEVICE));
    kv_page_clear_table();

    // An unusable name fails to open: the reader then holds nothing and lists "File open error".
    gchar* local = kit_local_file_name(kv_dcf_file_name, LOCAL_NAME_MAX);
    dd_load(local != nullptr ? local : "");
    g_free(local);

    std::string line = "DCF:    ";
    line += dd_file_identity.name;
    if (dd_file_identity.node_id != 0) {
        char node[24];
        g_snprintf(node, sizeof node, "    Node %3i", dd_file_identity.node_id);
        line += node;
        kv_page_set_node(dd_file_identity.node_id);
    } else {
        line += "    Node ---";
    }
    dd_apply_node(kv_node_sel);
    append_identity(line, dd_file_identity);
    st_set_row(KV_ROW_DCF, cut(line, 631).c_str(), ST_CLEARED);
    // An incomplete identity is listed as "Invalid DCF file", item by item with its reason.
    if (!dd_check_identity(DD_ID_COMPARED)) st_set_colour(KV_ROW_DCF, ST_FAILED);

    char loaded[48];
    g_snprintf(loaded, sizeof loaded, "%-1i objects loaded", fill_table());
    st_set_row(KV_ROW_NODE, loaded, ST_CLEARED);

    for (int n = 1; n <= dd_error_count(); ++n) {
        char text[DD_ERROR_TEXT_SIZE];
        dd_error_text(n, text);
        std::string msg = std::string("DCF file ") + kv_dcf_file_name + ":   " + text;
        qv_error(msg.c_str());
    }
}

// Compares the device's identity with the DCF's and shows the outcome on the two lines.
void compare_identities() {
    switch (dd_compare_identity(dd_file_identity, kv_device_identity)) {
    case DdIdMatch::match:
        kv_dcf_matches = true;
        break;
    case DdIdMatch::differs:
        st_set_colour(KV_ROW_DCF, YELLOW);
        st_set_colour(KV_ROW_DEVICE, YELLOW);
        break;
    case DdIdMatch::device_incomplete:
        st_set_colour(KV_ROW_DEVICE, ST_FAILED);
        break;
    case DdIdMatch::file_incomplete:
        break;
    }
}

}  // namespace

void kv_frame(const CanMsg& m) { co_on_frame(&m); }

void kv_load_dcf() {
    KitBusy busy(kv_file_busy);
    if (kit_choose_file(DCF_CHOOSER, kv_dcf_file_name)) load_chosen_file();
    qvpg_autosave();
}

void kv_connect_node() {
    co_net_error = 0;
    st_node_error = 0;
    KitBusy busy(kv_operation_busy);
    kv_dcf_matches = false;
    st_clear_rows(st_row_bit(KV_ROW_NODE) | st_row_bit(KV_ROW_RESULT) | st_row_bit(KV_ROW_DEVICE));
    st_set_colour(KV_ROW_DCF, ST_CLEARED);

    dd_apply_node(kv_node_sel);
    for (int row = 0; row < kv_page_row_count(); ++row) {
        DdRowText t;
        const int16_t r = dd_row_text(&t, kv_page_row_number(row));
        if (r == 0)
            kv_page_set_parameter(row, t.file_value);
        else
            row_error(row, r);
    }

    st_shown_state = CO_STATE_UNKNOWN;
    co_reset_and_wait();
    if (co_node_state != CO_STATE_BOOTUP) {
        st_node_error = ST_NODE_NO_BOOTUP;
        return;
    }
    send_preoperational();
    read_identity();
    char head[140];
    g_snprintf(head, sizeof head, "CAN:    %s    Node %3i", kv_device_identity.name, kv_device_identity.node_id);
    std::string line = head;
    append_identity(line, kv_device_identity);
    st_set_row(KV_ROW_DEVICE, cut(line, 199).c_str(), ST_CLEARED);
    compare_identities();
}

void kv_read_all() { run_rows(false); }

void kv_write_all() { run_rows(true); }

void kv_check_stored() {
    if (kv_page_row_count() == 0) return;
    st_error_count = 0;
    int mismatches = 0;
    KitBusy busy(kv_operation_busy);
    st_clear_rows(st_row_bit(KV_ROW_NODE) | st_row_bit(KV_ROW_RESULT));

    st_shown_state = CO_STATE_UNKNOWN;
    co_reset_and_wait();
    if (co_node_state != CO_STATE_BOOTUP) {
        co_node_state = STATE_UNCERTAIN;  // no result text
        return;
    }
    send_preoperational();

    for (int row = 0; row < kv_page_row_count(); ++row) {
        const int num = kv_page_row_number(row);
        kv_page_set_transaction(row, "Checking...");
        DdRowText t;
        const DdCheck check = dd_check_object(num, &t);
        if (check.code == 0) {
            const char* transaction = t.transaction;
            if (check.differs) {
                ++mismatches;
                transaction = "Data MISMATCH";
            }
            kv_page_set_values(row, t, transaction);
        } else {
            row_error(row, check.code);
        }
        if (row_walk_must_stop()) break;
    }
    co_tick_wait(SETTLE_TICKS);
    if (st_error_count == 0 && mismatches == 0) {
        st_set_row(KV_ROW_RESULT, "Stored data check O'K", GREEN);
    } else {
        char text[ST_TEXT_SIZE];
        g_snprintf(text, sizeof text, "Stored data check FAILED: %-1i errors, %-1i mismatches", st_error_count,
                   mismatches);
        st_set_row(KV_ROW_RESULT, text, ST_FAILED);
    }
}

void kv_store_restore(uint16_t index, uint8_t subindex) {
    const bool restore = index == DD_RESTORE;
    KitBusy busy(kv_operation_busy);
    st_clear_rows(st_row_bit(KV_ROW_RESULT));

    char part[48];
    kv_store_part(subindex, part, sizeof part);
    char question[200];
    g_snprintf(question, sizeof question, "Are you sure to %s%s%s parameters?", restore ? "RE-store " : "STORE ",
               kv_store_part(subindex, part, sizeof part), restore ? " default" : "");
    if (!kit_ask_yes_no(question)) {
        st_set_row(KV_ROW_RESULT, restore ? "RE-store default parameters cancelled" : "Store operation cancelled",
                   ST_CLEARED);
        return;
    }
    if (dd_store_command(index, subindex) != CO_OK) return;  // the status list shows the failure
    char text[ST_TEXT_SIZE];
    g_snprintf(text, sizeof text, "%s%s%s O'K", restore ? "RE-store " : "STORE ",
               kv_store_part(subindex, part, sizeof part), restore ? " defaults" : "");
    st_set_row(KV_ROW_RESULT, text, GREEN);
    qvpg_autosave();
}

void kv_flip_radix(const char* path) {
    KitBusy busy(kv_file_busy);
    int row = kv_page_row_of_path(path);
    if (row >= 0) {
        kv_page_set_radio(row, true);
        gtk_main_iteration_do(FALSE);
        co_tick_wait(SETTLE_TICKS);
    }
    // Looked up again: the wait served other events.
    row = kv_page_row_of_path(path);
    if (row < 0) return;
    const int num = kv_page_row_number(row);
    int16_t r = dd_flip_radix(num);
    if (r == 0) r = refresh_row(row, num);
    if (r != 0) row_error(row, DD_ERR_ROW);
    kv_page_set_radio(row, false);
}
