// Ostrel's status list: its look (Russian node states on their colours, the supplies' node
// errors, network and SDO texts) and the texts of its calibration checks.
#include "os_look.h"
#include "co_core.h"
#include "co_nmt.h"
#include "hv_device.h"
#include "kit_code_text.h"
#include "os_calib.h"
#include "os_state.h"

namespace {

constexpr const char* YELLOW = "Yellow";
constexpr const char* LIGHT_GREEN = "LightGreen";

// States absent from this table, such as unknown and lost, show HV_TEXT_UNDEFINED through
// russian_states.
constexpr StStateName state_names[] = {
    {CO_STATE_BOOTUP, "Загрузка (Bootup)"},
    {CO_STATE_STOPPED, "Останов (Stopped)"},
    {CO_STATE_OPERATIONAL, "Операционный (Operational)"},
    {CO_STATE_PREOPERATIONAL, "Пред-операционный (Pre-operational)"},
};
const StStateNames russian_states = {st_table(state_names), HV_TEXT_UNDEFINED};

// CO_STATE_OPERATIONAL has no entry here; bootup and pre-operational share "Green".
constexpr StStateColour state_colours[] = {
    {CO_STATE_STOPPED, YELLOW},
    {CO_STATE_LOST, "LightBlue"},
    {CO_STATE_PREOPERATIONAL, "Green"},
    {CO_STATE_BOOTUP, "Green"},
};

// Row 0 gets the node line, with the header text before the Russian state names, and row 2 the
// network and SDO errors, both worded through the supplies' tables of hv_device.h.
const StLook status_look = {
    OS_ROW_NODE,
    OS_ROW_ERROR,
    {"NMT статус CANopen узла:   ", &russian_states, st_table(state_colours), LIGHT_GREEN},
    hv_node_errors,
    hv_sdo_causes,
    &hv_wording,
    nullptr,
    false,
};

// The calibration checks; the other codes of row 1 are the supplies' texts.
constexpr KitCodeText<int16_t> calib_texts[] = {
    {HV_ST_LOW_CURRENT, "Величина тока не достаточна для калибровки"},
    {HV_ST_LOW_VOLTAGE, "Величина напряжения не достаточна для калибровки"},
    {HV_ST_ZERO_CURRENT_REF, "Приборный ток равен нулю, калибровка не выполнена"},
    {HV_ST_ZERO_VOLTAGE_REF, "Приборное напряжение равно нулю, калибровка не выполнена"},
    {HV_ST_BAD_CURRENT_CAL, "Недопустимый результат калибровки тока, калибровка тока не выполнена"},
    {HV_ST_BAD_VOLTAGE_CAL, "Недопустимый результат калибровки напряжения, калибровка напряжения не выполнена"},
    {HV_ST_OUTPUT_NOT_OFF, "Высокое напряжение не отключено, смещение нуля не устранено"},
};

}  // namespace

// The list has four rows, matching OS_ROW_NODE through OS_ROW_IDENTITY.
GtkWidget* os_status_view() { return st_view_new(4, "Статус источника", status_look); }

const StLibrary& os_status_library() {
    // A function-local static: it is built from these arguments on the first call, and every later
    // call returns that same object.
    static const StLibrary lib{co_node_state,         co_net_error,        os.sdo_error.index,
                               os.sdo_error.subindex, os.sdo_error.result, os.sdo_error.abort_code};
    return lib;
}

const char* os_status_text(int16_t status) {
    // The calibration codes -300..-306 are looked up first; any other code goes to the supplies'
    // texts, which may still give nullptr.
    const char* own = kit_code_text(calib_texts, status);
    return own != nullptr ? own : hv_status_text(status);
}
