// Ostrel's status list: a tree view over four rows (text, background colour) and the texts
// its rows show. Row 0 the node (its errors, else its NMT state), row 1 the supply's
// messages and the calibration checks, row 2 the network and SDO errors, row 3 the
// identity line of the connect.
//
//   GtkWidget* view = os_status_view();          // the page's list, four empty grey rows
//   st_write_node_state(co_node_state);           // "NMT статус CANopen узла:   ..."
//   st_set_row(OS_ROW_STATUS, os_status_text(HV_ST_LOW_CURRENT), "Orange");
#pragma once
#include <cstdint>
#include <gtk/gtk.h>

constexpr int OS_ROW_NODE = 0;
constexpr int OS_ROW_STATUS = 1;
constexpr int OS_ROW_ERROR = 2;
constexpr int OS_ROW_IDENTITY = 3;

// Node error kept in device_status: no boot-up came from the node.
constexpr int16_t HV_ST_NODE_NUMBER = -210;

GtkWidget* os_status_view();
// The text of a status code of row 0 or row 1, other than an emergency (nullptr for a code
// it does not know).
const char* os_status_text(int16_t status);
