// Tessaro's frames handler and "Load EDS": choose a file, read it with the EDS reader, list
// its objects, report its errors to the host's error output and colour the node list
// against its device type.
#include "ts_ops.h"
#include <string>
#include "co_sdo.h"
#include "dd_reader.h"
#include "dd_transfer.h"
#include "host_api.h"
#include "kit_busy.h"
#include "kit_dialogs.h"
#include "ts_page.h"
#include "ts_state.h"

namespace {

// "EDS file <name>:   " is cut to this many characters, the whole line kept under 632.
constexpr size_t ERROR_HEAD_MAX = 531;
constexpr size_t ERROR_LINE_MAX = 631;
constexpr KitChooser EDS_CHOOSER = {"Select EDS file", GTK_FILE_CHOOSER_ACTION_OPEN, "EDS files", "eds",
                                    KIT_TEXT_BUF - 1};

// Replacing the object list would remove the rows (and free the objects) that a waiting
// row transfer or bulk walk still works on.
bool refused() {
    if (!ts_table_op_running()) return false;
    qv_error(
        "Tessaro: Load EDS refused while an object transfer waits on the bus; "
        "try again when it has finished");
    return true;
}

void report_errors() {
    for (int n = 1; n <= dd_error_count(); ++n) {
        char text[DD_ERROR_TEXT_SIZE];
        dd_error_text(n, text);
        std::string line = std::string("EDS file ") + ts_eds_file_name + ":   ";
        if (line.size() > ERROR_HEAD_MAX) line.resize(ERROR_HEAD_MAX);
        line += text;
        if (line.size() > ERROR_LINE_MAX) line.resize(ERROR_LINE_MAX);
        qv_error(line.c_str());
    }
}

void load_chosen_file() {
    for (TsControl c : {TS_READ_SEL, TS_NMT, TS_HD, TS_SEL_ALL, TS_DESEL_ALL}) ts_page_sensitive(c, false);
    ts_page_clear_objects();
    // A name that can not be converted does not open: the reader then lists "File open error".
    gchar* local = kit_local_file_name(ts_eds_file_name, TS_LOCAL_NAME_MAX);
    dd_load(local ? local : "");
    g_free(local);
    ts_fill_object_table();
    report_errors();
    ts_color_node_rows();
    for (TsControl c : {TS_HD, TS_SEL_ALL, TS_DESEL_ALL}) ts_page_sensitive(c, true);
    qvpg_autosave();
}

}  // namespace

void ts_frame(const CanMsg& m) { co_sdo_route(&m); }

void ts_load_eds() {
    if (refused()) return;
    KitBusy busy(ts_row_guard);
    ts_page_sensitive(TS_LOAD, false);
    if (kit_choose_file(EDS_CHOOSER, ts_eds_file_name) && !refused()) load_chosen_file();
    ts_page_sensitive(TS_LOAD, true);
}
