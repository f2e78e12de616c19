// Vorrin's page: the widget tree inside the common frame, with the "CANopen Device" list of
// four report lines at the bottom. No bus access here.
#pragma once
#include <gtk/gtk.h>
#include "st_status.h"

// Report lines of the "CANopen Device" list.
constexpr int VR_ROW_NODE = 0;      // node state and node errors
constexpr int VR_ROW_DEVICE = 1;    // device messages
constexpr int VR_ROW_ERROR = 2;     // network and SDO errors
constexpr int VR_ROW_IDENTITY = 3;  // identity line
constexpr int VR_STATUS_ROWS = 4;

// Texts and colours of Vorrin's report list.
extern const StLook vr_status_look;

GtkWidget* vr_build_page(void);
