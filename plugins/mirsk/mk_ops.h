// Mirsk's workflows and life cycle.
#pragma once
#include <gtk/gtk.h>
#include "can_msg.h"

// Starts the CANopen library (10 ms tick), builds the page and clears the network error
// (qvpg_init); stops the tick (qvpg_release).
GtkWidget* mk_start();
void mk_stop();
// One received frame: SDO answers of the selected node.
void mk_frame(const CanMsg& m);
