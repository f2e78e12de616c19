// Ostrel's status list: a tree view over four rows (text, background colour) with the
// kit's status lines in the supplies' Russian wording (hv_device.h), and the texts of its
// own status codes. Row 0 the node (its errors, else its NMT state), row 1 the supply's
// messages and the calibration checks, row 2 the network and SDO errors, row 3 the identity
// line of the connect.
//
//   GtkWidget* view = os_status_view();          // the page's list, four empty grey rows
//   st_step(os_status_library());                 // rows 0 and 2, in the tick
//   st_set_row(OS_ROW_STATUS, os_status_text(HV_ST_LOW_CURRENT), "Orange");
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "st_status.h"

constexpr int OS_ROW_NODE = 0;
constexpr int OS_ROW_STATUS = 1;
constexpr int OS_ROW_ERROR = 2;
constexpr int OS_ROW_IDENTITY = 3;

GtkWidget* os_status_view();
// What the kit's status step shows in rows 0 and 2: the library's node state and network
// error, and the SDO failure Ostrel keeps (os.sdo_error, taken when the step failed).
const StLibrary& os_status_library();
// The text of a status code of row 1, other than an emergency (nullptr for a code it does
// not know).
const char* os_status_text(int16_t status);
