// Tessaro's network scan over a node-ID range, the node list with its colours, selecting a
// node by activating its row, and the NMT commands of the "NMT" combo.
#include <cstdint>
#include "co_core.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "host_api.h"
#include "kit_busy.h"
#include "kit_page.h"
#include "le_bytes.h"
#include "ts_ops.h"
#include "ts_page.h"
#include "ts_state.h"

namespace {

constexpr const char* MATCHING = "LightGreen";
constexpr const char* OTHER = "Orange";

// One 4-byte SDO upload of the probed node; 0 when it could not be read.
uint32_t read_u32(uint16_t index, uint8_t subindex, int16_t& result) {
    uint8_t bytes[4] = {};
    result = co_sdo_read(index, subindex, bytes, sizeof bytes);
    return result == CO_OK ? le_u32(bytes) : 0;
}

struct Identity {
    uint32_t device_type, vendor, product, revision;
};

// Device type and vendor ID must answer; product code and revision stay 0 when they do not.
// Returns CO_OK or the result of the first read that failed.
int16_t probe_identity(Identity& id) {
    id = Identity{};
    int16_t r = 0;
    id.device_type = read_u32(0x1000, 0, r);
    if (r != CO_OK) return r;
    id.vendor = read_u32(0x1018, 1, r);
    if (r != CO_OK) return r;
    id.product = read_u32(0x1018, 2, r);
    id.revision = read_u32(0x1018, 3, r);
    co_sdo_result = CO_OK;
    return CO_OK;
}

// A modal dialog opened meanwhile ("Load EDS" stays usable during a scan) can hold the
// waiting read so long that the answer is given up uncollected; the node then answered,
// and is asked once more rather than left out.
bool probe_node(Identity& id) {
    int16_t r = probe_identity(id);
    if (r == CO_ERR_CANCELLED) r = probe_identity(id);
    return r == CO_OK;
}

// " 0x........     0x........     0x........     0x........" (56 characters).
void identity_text(const Identity& id, char (&out)[100]) {
    const uint32_t values[] = {id.device_type, id.vendor, id.product, id.revision};
    out[0] = ' ';
    out[1] = '\0';
    for (size_t i = 0; i < 4; ++i) {
        char hex[20];
        val_to_hex_text(hex, 32, values[i]);
        if (i > 0) g_strlcat(out, "     ", sizeof out);
        g_strlcat(out, hex, sizeof out);
    }
}

// Reset frame for the probed node (co_node_id), then the delay: scan_delay_ms / 20 + 1
// ticks, read at each wait so a change of the delay spin counts from the next node on.
void reset_and_settle() {
    co_nmt_command(CO_NMT_RESET_NODE);
    co_tick_wait(static_cast<int32_t>(ts_scan_delay_ms / co_cfg.tick_ms) + 1);
}

}  // namespace

void ts_color_node_rows() {
    for (int row = 0; row < ts_page_node_count(); ++row) {
        const TsNodeRow n = ts_page_node(row);
        // The cursor row of a running scan has no identity yet and stays uncoloured.
        if (!n.listed) continue;
        const bool match = dd_device_type_defined && n.device_type == dd_device_type;
        ts_page_set_node_colour(row, match ? MATCHING : OTHER);
    }
}

void ts_scan_network() {
    if (scan_running) return;
    if (ts_table_op_running()) {
        // Every probe would find the SDO channel taken by the waiting transfer.
        qv_error(
            "Tessaro: Scan Network refused while an object transfer waits on the bus; "
            "try again when it has finished");
        return;
    }
    KitBusy busy(ts_row_guard);
    ts_page_sensitive(TS_READ_SEL, false);
    ts_page_sensitive(TS_NMT, false);
    ts_scan_cancel = false;
    ts_select_node(0);
    ts_page_sensitive(TS_SCAN, false);
    ts_page_cursor_start();

    scan_running = true;
    // A wide counter: the range end is read before every node and can never wrap it.
    for (int n = ts_node_id_min; n <= ts_node_id_max && n <= 0xFF; ++n) {
        const uint8_t node = static_cast<uint8_t>(n);
        co_node_id = node;
        char text[24];
        val_to_dec_text(text, 8, node);
        ts_page_cursor_node(node, text);
        if (ts_reset_before_probe) reset_and_settle();
        Identity id;
        if (probe_node(id)) {
            char identity[100];
            identity_text(id, identity);
            ts_page_cursor_found(id.device_type, identity);
        }
        gtk_main_iteration_do(FALSE);  // a click on "Cancel" is handled here
        if (ts_scan_cancel) break;
    }
    scan_running = false;
    // The scan started from node 0: no node adjustment is due.
    co_node_id = 0;
    ts_page_cursor_end();
    ts_color_node_rows();
    qvpg_autosave();
    ts_page_sensitive(TS_SCAN, true);
}

void ts_cancel_scan() { ts_scan_cancel = true; }

void ts_toggle_reset() {
    ts_reset_before_probe = !ts_reset_before_probe;
    ts_page_show_reset(ts_reset_before_probe);
}

void ts_node_row_activated(int row) {
    if (!dd_device_type_defined || row < 0 || row >= ts_page_node_count()) return;
    KitBusy busy(ts_row_guard);
    const TsNodeRow n = ts_page_node(row);
    // Only nodes of the loaded EDS's device type (green rows) can be selected.
    if (n.device_type == dd_device_type) {
        ts_select_node(static_cast<uint8_t>(n.node));
        ts_page_sensitive(TS_READ_SEL, true);
        ts_page_sensitive(TS_NMT, true);
    }
}

void ts_nmt_combo_changed(int item) {
    const uint8_t command = kit_nmt_command(item);
    if (command == 0 || co_node_id == 0) return;
    ts_page_sensitive(TS_NMT, false);
    // One frame {command, selected node} on COB-ID 0x000; never a broadcast.
    co_nmt_command(command);
    ts_page_sensitive(TS_NMT, true);
    ts_page_nmt_idle();  // its "changed" finds item 0 and does nothing
}
