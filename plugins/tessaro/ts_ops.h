// Tessaro's workflows and life cycle.
#pragma once
#include <gtk/gtk.h>
#include "can_msg.h"

// Resets the run state, starts the CANopen library with an empty object list and builds
// the page (qvpg_init); stops the tick and frees the loaded EDS (qvpg_release).
GtkWidget* ts_start();
void ts_stop();
// One received frame: Tessaro follows no node state, only SDO answers of the selected node.
void ts_frame(const CanMsg& m);
