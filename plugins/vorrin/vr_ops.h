// Vorrin's workflows and life cycle.
#pragma once
#include <gtk/gtk.h>
#include "can_msg.h"

// Starts the CANopen library with the report list's status step on every tick, builds the
// page and leaves the node state unknown (qvpg_init); stops the tick, which also ends any
// wait still counting down (qvpg_release).
GtkWidget* vr_start();
void vr_stop();
// One received frame: error control of the selected node and SDO answers.
void vr_frame(const CanMsg& m);
