// Ostrel's workflows and life cycle.
#pragma once
#include <gtk/gtk.h>
#include "can_msg.h"

// Starts the CANopen library (10 ms tick), builds the page and leaves the node state
// unknown (qvpg_init); stops the tick (qvpg_release).
GtkWidget* os_start();
void os_stop();
// One received frame: error control of the selected node and SDO answers.
void os_frame(const CanMsg& m);
