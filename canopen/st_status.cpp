// Status list lines of Kalvet and Vorrin: node line and error line from the library's
// result variables, drawn by the tick's status step.
#include "st_status.h"
#include "co_core.h"
#include "co_nmt.h"

// Nonzero while a node error waits to be drawn; st_show_node_error draws it once and sets it back
// to 0.
int16_t st_node_error = 0;
// Node state last drawn; the tick redraws the node line only when co_node_state differs from it.
uint8_t st_shown_state = CO_STATE_UNKNOWN;
// Counts drawn network and SDO errors, only in builds with st_kalvet_texts.
uint16_t st_error_count = 0;

namespace {

// Stays null until st_init gets a list; until then st_set_row does nothing.
GtkListStore* status_list = nullptr;

constexpr const char* ORANGE = "Orange";
constexpr const char* YELLOW = "Yellow";
constexpr const char* CLEARED = "gray100";

struct StateLook {
    uint8_t state;
    const char* name;
    const char* kalvet_colour;
    // For CO_STATE_UNKNOWN the paced build passes nullptr, so st_set_row rewrites the text and
    // keeps the row's colour.
    const char* vorrin_colour;  // nullptr: colour not changed
};
constexpr StateLook state_looks[] = {
    {CO_STATE_BOOTUP, "Bootup", "LightGreen", "Green"},
    {CO_STATE_STOPPED, "Stopped", "Yellow", "Yellow"},
    {CO_STATE_OPERATIONAL, "Operational", "LightGreen", "LightGreen"},
    {CO_STATE_PREOPERATIONAL, "Pre-operational", "LightGreen", "Green"},
    {CO_STATE_LOST, "Uncertain", "LightBlue", "LightBlue"},
    {CO_STATE_UNKNOWN, "Uncertain", "LightGreen", nullptr},
};
// Used for any state with no entry in state_looks.
constexpr StateLook other_state_look = {0, "Uncertain", "LightGreen", "LightGreen"};

struct NodeErrorText {
    int16_t code;
    const char* text;
    // True: only the paced build (is_vorrin) uses the text; other builds print "CAN node error
    // -211" and so on.
    bool vorrin_only;
};
constexpr NodeErrorText node_error_texts[] = {
    {-210, "Invalid node-id selected", false},
    {-211, "Invalid CANopen device", true},
    {-212, "Invalid device configuration", true},
    {-213, "Invalid NMT state", true},
};

constexpr bool is_vorrin = co_build == CoBuild::paced;

void count_error() {
    if constexpr (co_cfg.st_kalvet_texts) ++st_error_count;
}

const char* store_subindex_name(uint8_t subindex, char* buf, size_t size) {
    switch (subindex) {
    case 1: return "all";
    case 2: return "communication";
    case 3: return "application";
    // Sub-indexes other than 1..3 are formatted into the caller's buffer, which is also the return
    // value.
    default: g_snprintf(buf, size, "manufacturer subind %-1i", subindex); return buf;
    }
}

// Kalvet's own line for a refused store (0x1010) or restore (0x1011). Returns the colour.
const char* store_restore_text(char* text) {
    const bool restore = co_err_index == 0x1011;
    g_strlcpy(text, restore ? "RE-store " : "STORE ", ST_TEXT_SIZE);
    // CO_ABORT_NO_OBJECT ends the line early with no sub-index part.
    if (co_err_abort_code == 0x06020000) {
        g_strlcat(text, " NOT supported", ST_TEXT_SIZE);
        return ORANGE;
    }
    char part[64];
    g_strlcat(text, store_subindex_name(co_err_subindex, part, sizeof part), ST_TEXT_SIZE);
    if (restore) g_strlcat(text, " default", ST_TEXT_SIZE);
    g_strlcat(text, " parameters:  ", ST_TEXT_SIZE);
    // Example: index 0x1010, subindex 1, CO_ABORT_NO_SUBINDEX gives "STORE all parameters:  NOT
    // supported" in yellow; any other code is printed in hex and shown orange.
    if (co_err_abort_code == 0x06090011) {
        g_strlcat(text, "NOT supported", ST_TEXT_SIZE);
        return YELLOW;
    }
    char cause[64];
    g_snprintf(cause, sizeof cause, "SDO abort code 0x%08X received", co_err_abort_code);
    g_strlcat(text, cause, ST_TEXT_SIZE);
    return ORANGE;
}

}  // namespace

GtkListStore* st_list_new(int rows) {
    // Both columns are strings, text and colour name; rows are created up front because st_set_row
    // only addresses existing rows by position.
    GtkListStore* list = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    for (int i = 0; i < rows; ++i) {
        GtkTreeIter it;
        gtk_list_store_append(list, &it);
        gtk_list_store_set(list, &it, ST_COL_TEXT, "", ST_COL_COLOUR, CLEARED, -1);
    }
    return list;
}

void st_init(GtkListStore* list) {
    status_list = list;
    st_node_error = 0;
    st_shown_state = CO_STATE_UNKNOWN;
    st_error_count = 0;
}

GtkListStore* st_list() { return status_list; }

void st_set_row(int row, const char* text, const char* colour) {
    if (status_list == nullptr || row < 0) return;
    GtkTreeIter it;
    // A row past the end of the list is ignored.
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(status_list), &it, nullptr, row)) return;
    if (colour != nullptr) {
        gtk_list_store_set(status_list, &it, ST_COL_TEXT, text, ST_COL_COLOUR, colour, -1);
    } else {
        gtk_list_store_set(status_list, &it, ST_COL_TEXT, text, -1);
    }
}

void st_tick_hook() {
    // A pending node error takes the node line ahead of a state change. On the error line a
    // network error goes first; an SDO error stays set and is drawn on a later tick.
    if (st_node_error != 0) {
        st_show_node_error();
    } else if (co_node_state != st_shown_state) {
        st_show_node_state();
    }
    if (co_net_error != 0) {
        st_show_net_error();
    } else if (co_err_result != 0) {
        st_show_sdo_error();
    }
}

void st_show_node_error() {
    char text[ST_TEXT_SIZE];
    g_snprintf(text, sizeof text, "CAN node error %-1i", st_node_error);
    for (const NodeErrorText& e : node_error_texts) {
        // No break: the last matching entry wins, and codes are unique, so at most one does.
        if (e.code == st_node_error && (is_vorrin || !e.vorrin_only)) g_strlcpy(text, e.text, sizeof text);
    }
    st_set_row(co_cfg.st_node_row, text, ORANGE);
    st_node_error = 0;
    // Both are set to UNKNOWN, so the next tick sees no state change and the error stays visible
    // until co_node_state changes again.
    co_node_state = CO_STATE_UNKNOWN;
    st_shown_state = CO_STATE_UNKNOWN;
}

void st_show_node_state() {
    StateLook look = other_state_look;
    for (const StateLook& l : state_looks) {
        if (l.state == co_node_state) look = l;
    }
    char text[ST_TEXT_SIZE];
    g_snprintf(text, sizeof text, "%s%s", co_cfg.st_state_prefix, look.name);
    st_set_row(co_cfg.st_node_row, text, is_vorrin ? look.vorrin_colour : look.kalvet_colour);
    st_shown_state = co_node_state;
}

void st_show_net_error() {
    char text[ST_TEXT_SIZE];
    if (co_net_error == CO_ERR_TX) {
        g_strlcpy(text, "Unable to send CAN data into the network", sizeof text);
    } else {
        g_snprintf(text, sizeof text, "CAN network status %-1i", co_net_error);
    }
    st_set_row(co_cfg.st_error_row, text, ORANGE);
    // Clearing the latch means each error is drawn once, not on every tick.
    co_net_error = 0;
    count_error();
}

void st_show_sdo_error() {
    char text[ST_TEXT_SIZE];
    const char* colour = ORANGE;
    // The store/restore wording needs both a 0x1010 or 0x1011 index and an abort; timeouts on
    // those indexes use the general line.
    if (co_cfg.st_kalvet_texts && (co_err_index == 0x1010 || co_err_index == 0x1011) &&
        co_err_result == CO_ERR_ABORTED) {
        colour = store_restore_text(text);
    } else {
        g_snprintf(text, sizeof text, "Index 0x%04X   subind 0x%02X   ", co_err_index, co_err_subindex);
        char cause[64];
        if (co_err_result == CO_ERR_ABORTED) {
            g_snprintf(cause, sizeof cause, "SDO abort code 0x%08X received", co_err_abort_code);
        } else if (co_err_result == CO_ERR_TIMEOUT) {
            g_strlcpy(cause, "SDO transaction timeout", sizeof cause);
        } else if (co_cfg.st_kalvet_texts && co_err_result == CO_ERR_SEND) {
            g_strlcpy(cause, "SDO data write error", sizeof cause);
        } else {
            g_snprintf(cause, sizeof cause, "SDO transaction error: %-1i", co_err_result);
        }
        g_strlcat(text, cause, sizeof text);
    }
    st_set_row(co_cfg.st_error_row, text, colour);
    // Cleared even when the same error recurs; a new SDO failure must set co_err_result again to
    // be redrawn.
    co_err_result = 0;
    count_error();
}

void st_clear_rows(uint16_t mask) {
    // The 16-bit mask covers only rows 0..15; rows beyond the list are skipped by st_set_row.
    for (int row = 0; row < 16; ++row) {
        if (mask & (1u << row)) st_set_row(row, "", CLEARED);
    }
}
