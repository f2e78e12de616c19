// The bus trace as a GtkTreeModel (a flat list): rows are the shown frames of a TraceBuffer,
// and their texts are made only when the view asks for a row it draws. The model publishes
// the buffer's changes when told (trace_model_sync), as row signals, so a view is updated
// a few times a second rather than once per frame; a view far behind is better reset.
// While the trace is paused the model shows a copy of the buffer, and the buffer goes on
// filling.
//
//   GtkTreeModel* model = trace_model_new(&buffer);
//   gtk_tree_view_set_model(view, model);
//   ...frames go into the buffer...
//   if (!trace_model_sync(model, 10000)) {           // more changes than that: reset
//       gtk_tree_view_set_model(view, nullptr);
//       trace_model_publish_all(model);
//       gtk_tree_view_set_model(view, model);
//   }
#pragma once
#include <cstddef>
#include <vector>
#include <gtk/gtk.h>
#include "trace_buffer.h"

enum TraceColumn {
    TRACE_COL_TIME,
    TRACE_COL_DIR,
    TRACE_COL_ID,
    TRACE_COL_LEN,
    TRACE_COL_DATA,
    TRACE_COL_SERVICE,
    TRACE_COL_NODE,
    TRACE_COL_MEANING,
    TRACE_COL_BACKGROUND,  // colour name or NULL
    TRACE_COLUMNS,
};

// A new model over `buffer` (which must outlive it), publishing nothing yet.
GtkTreeModel* trace_model_new(const TraceBuffer* buffer);
// Publishes what changed in the buffer since the last call: rows whose frames left are
// deleted at the top, new shown frames inserted at the bottom, one signal each. When that
// would take more than max_signals signals, nothing is done and false is returned.
bool trace_model_sync(GtkTreeModel* model, size_t max_signals);
// Takes the buffer's shown list as it is, without signals: only while no view shows the
// model (after a filter change, a clear, or a sync that returned false).
void trace_model_publish_all(GtkTreeModel* model);
// Shows another buffer (no signals; as above, only while no view shows the model).
void trace_model_set_buffer(GtkTreeModel* model, const TraceBuffer* buffer);
const TraceBuffer* trace_model_buffer(GtkTreeModel* model);
// The frames of the rows as shown now, oldest first.
std::vector<TraceFrame> trace_model_frames(GtkTreeModel* model);
int trace_model_rows(GtkTreeModel* model);
