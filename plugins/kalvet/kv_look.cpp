// Kalvet's status list look: the device-state line, node and network errors, SDO failures
// with their own lines for refused stores and restores, and the names of the store parts.
#include <glib.h>
#include "co_nmt.h"
#include "co_result.h"
#include "co_sdo.h"
#include "dd_device.h"
#include "kv_page.h"

namespace {

// Every other state, also "not known" (0xFE), is on light green.
constexpr StStateColour state_colours[] = {
    {CO_STATE_STOPPED, "Yellow"}, {CO_STATE_LOST, "LightBlue"},  // heartbeat lost
};

constexpr StCodeText node_errors[] = {
    {ST_NODE_NO_BOOTUP, "Invalid node-id selected"},
};

constexpr StCodeText sdo_causes[] = {
    {CO_ERR_ABORTED, "SDO abort code 0x%08X received"},
    {CO_ERR_TIMEOUT, "SDO transaction timeout"},
    {CO_ERR_SEND, "SDO data write error"},
};

// A refused store (0x1010) or restore (0x1011) tells which part and why, in words.
const char* store_restore_line(const StSdoError& e, char* out, size_t size) {
    if ((e.index != DD_STORE && e.index != DD_RESTORE) || e.result != CO_ERR_ABORTED) return nullptr;
    const bool restore = e.index == DD_RESTORE;
    g_strlcpy(out, restore ? "RE-store " : "STORE ", size);
    if (e.abort_code == CO_ABORT_NO_OBJECT) {
        g_strlcat(out, " NOT supported", size);
        return ST_FAILED;
    }
    char part[48];
    g_strlcat(out, kv_store_part(e.subindex, part, sizeof part), size);
    if (restore) g_strlcat(out, " default", size);
    g_strlcat(out, " parameters:  ", size);
    if (e.abort_code == CO_ABORT_NO_SUBINDEX) {
        g_strlcat(out, "NOT supported", size);
        return "Yellow";
    }
    char cause[64];
    g_snprintf(cause, sizeof cause, "SDO abort code 0x%08X received", e.abort_code);
    g_strlcat(out, cause, size);
    return ST_FAILED;
}

}  // namespace

const StLook kv_status_look = {
    KV_ROW_NODE,
    KV_ROW_RESULT,
    {"Device state:   ", &st_english_states, st_table(state_colours), "LightGreen"},
    st_table(node_errors),
    st_table(sdo_causes),
    &st_english_wording,
    store_restore_line,
    true,  // counts every error line it writes
};

const char* kv_store_part(uint8_t subindex, char* buf, size_t size) {
    switch (subindex) {
    case 1:
        return "all";
    case 2:
        return "communication";
    case 3:
        return "application";
    default:
        g_snprintf(buf, size, "manufacturer subind %-1i", subindex);
        return buf;
    }
}
