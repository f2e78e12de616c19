// The bus trace's GtkTreeModel: a list over the published part of a TraceBuffer's shown
// list; row texts are made on demand, one row at a time.
#include "trace_model.h"
#include <cstdint>

namespace {

// A GObject implementing GtkTreeModel over positions [pub_begin, pub_end) of the buffer's shown
// list, where row r is position pub_begin + r. The buffer is only pointed at and never freed here.
// The stamp ties iterators to the model's current state.
struct QvTraceModel {
    GObject parent;
    gint stamp;
    const TraceBuffer* buffer;
    uint64_t pub_begin;  // published positions of the buffer's shown list
    uint64_t pub_end;
    // The texts of the row asked for last: a view asks for each column of a row in turn.
    int cached_row;
    TraceRowText cached;
};

struct QvTraceModelClass {
    GObjectClass parent_class;
};

void qv_trace_model_iface_init(GtkTreeModelIface* iface);

// Defines qv_trace_model_get_type and registers the GtkTreeModel interface on the type.
G_DEFINE_TYPE_WITH_CODE(QvTraceModel, qv_trace_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, qv_trace_model_iface_init))

QvTraceModel* self(gpointer p) { return reinterpret_cast<QvTraceModel*>(p); }

void qv_trace_model_init(QvTraceModel* m) {
    // A random stamp makes an iterator from another model fail the stamp checks. cached_row -1
    // means no texts are cached.
    m->stamp = g_random_int();
    m->buffer = nullptr;
    m->pub_begin = m->pub_end = 0;
    m->cached_row = -1;
}

void qv_trace_model_class_init(QvTraceModelClass*) {}

int rows_of(const QvTraceModel* m) { return static_cast<int>(m->pub_end - m->pub_begin); }

// The frame of a row, or nullptr when it has left the buffer since it was published (its
// row is then blank until the next sync deletes it).
const TraceFrame* frame_of(const QvTraceModel* m, int row) {
    if (row < 0 || row >= rows_of(m)) return nullptr;
    const uint64_t pos = m->pub_begin + static_cast<uint64_t>(row);
    // A position below shown_begin left the buffer, and one at or above shown_end follows a filter
    // change or a clear.
    if (pos < tb_shown_begin(*m->buffer) || pos >= tb_shown_end(*m->buffer)) return nullptr;
    return tb_frame(*m->buffer, tb_shown_serial(*m->buffer, pos));
}

void forget_cache(QvTraceModel* m) { m->cached_row = -1; }

// LIST_ONLY tells views that rows have no children, which matches the child functions below.
GtkTreeModelFlags get_flags(GtkTreeModel*) { return GTK_TREE_MODEL_LIST_ONLY; }

gint get_n_columns(GtkTreeModel*) { return TRACE_COLUMNS; }

GType get_column_type(GtkTreeModel*, gint) { return G_TYPE_STRING; }

// The row number travels in user_data. An out-of-range row clears the stamp and returns false, and
// this is how iter_next ends at the last row.
bool set_iter(QvTraceModel* m, GtkTreeIter* it, int row) {
    if (row < 0 || row >= rows_of(m)) {
        it->stamp = 0;
        return false;
    }
    it->stamp = m->stamp;
    it->user_data = GINT_TO_POINTER(row);
    it->user_data2 = it->user_data3 = nullptr;
    return true;
}

int row_of(const GtkTreeIter* it) { return GPOINTER_TO_INT(it->user_data); }

gboolean get_iter(GtkTreeModel* tm, GtkTreeIter* it, GtkTreePath* path) {
    if (gtk_tree_path_get_depth(path) != 1) return FALSE;
    return set_iter(self(tm), it, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* get_path(GtkTreeModel* tm, GtkTreeIter* it) {
    g_return_val_if_fail(it->stamp == self(tm)->stamp, nullptr);
    return gtk_tree_path_new_from_indices(row_of(it), -1);
}

void get_value(GtkTreeModel* tm, GtkTreeIter* it, gint column, GValue* value) {
    QvTraceModel* m = self(tm);
    // The GValue is made a string before the stamp check, so the caller always gets a typed value.
    // A row whose frame has left keeps a NULL string.
    g_value_init(value, G_TYPE_STRING);
    g_return_if_fail(it->stamp == m->stamp);
    const int row = row_of(it);
    const TraceFrame* f = frame_of(m, row);
    if (!f) return;
    // One decoding serves every column of a row, because a view reads the columns of one row in
    // turn.
    if (m->cached_row != row) {
        trace_row_text(*f, &m->cached);
        m->cached_row = row;
    }
    const TraceRowText& t = m->cached;
    switch (column) {
    case TRACE_COL_TIME:
        // g_value_set_string copies the text, which matters because m->cached is overwritten when
        // the next row is asked for.
        g_value_set_string(value, t.time);
        break;
    case TRACE_COL_DIR:
        g_value_set_string(value, t.dir);
        break;
    case TRACE_COL_ID:
        g_value_set_string(value, t.id);
        break;
    case TRACE_COL_LEN:
        g_value_set_string(value, t.len);
        break;
    case TRACE_COL_DATA:
        g_value_set_string(value, t.data);
        break;
    case TRACE_COL_SERVICE:
        g_value_set_static_string(value, co_service_name(t.info.service));
        break;
    case TRACE_COL_NODE:
        g_value_set_string(value, t.node);
        break;
    case TRACE_COL_MEANING:
        g_value_set_string(value, t.info.meaning);
        break;
    case TRACE_COL_BACKGROUND:
        g_value_set_static_string(value, trace_row_colour(*f, t.info));
        break;
    default:
        break;
    }
}

gboolean iter_next(GtkTreeModel* tm, GtkTreeIter* it) { return set_iter(self(tm), it, row_of(it) + 1); }

gboolean iter_children(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent) {
    if (parent) return FALSE;
    return set_iter(self(tm), it, 0);
}

gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }

// A null iterator means the top level, which holds all rows; a row has no children.
gint iter_n_children(GtkTreeModel* tm, GtkTreeIter* it) { return it ? 0 : rows_of(self(tm)); }

gboolean iter_nth_child(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent, gint n) {
    if (parent) return FALSE;
    return set_iter(self(tm), it, n);
}

gboolean iter_parent(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*) { return FALSE; }

void qv_trace_model_iface_init(GtkTreeModelIface* i) {
    i->get_flags = get_flags;
    i->get_n_columns = get_n_columns;
    i->get_column_type = get_column_type;
    i->get_iter = get_iter;
    i->get_path = get_path;
    i->get_value = get_value;
    i->iter_next = iter_next;
    i->iter_children = iter_children;
    i->iter_has_child = iter_has_child;
    i->iter_n_children = iter_n_children;
    i->iter_nth_child = iter_nth_child;
    i->iter_parent = iter_parent;
}

}  // namespace

GtkTreeModel* trace_model_new(const TraceBuffer* buffer) {
    auto* m = self(g_object_new(qv_trace_model_get_type(), nullptr));
    m->buffer = buffer;
    // Publishing starts at the current end, so frames shown before the model existed are no rows
    // until trace_model_publish_all.
    m->pub_begin = m->pub_end = tb_shown_end(*buffer);
    return GTK_TREE_MODEL(m);
}

bool trace_model_sync(GtkTreeModel* tm, size_t max_signals) {
    QvTraceModel* m = self(tm);
    const uint64_t begin = tb_shown_begin(*m->buffer), end = tb_shown_end(*m->buffer);
    // A filter change or a clear starts the positions after the published ones: a reset.
    if (begin > m->pub_end || end < m->pub_end) return false;
    const uint64_t gone = begin > m->pub_begin ? begin - m->pub_begin : 0;
    const uint64_t added = end - m->pub_end;
    // Example: published 10..15 and shown 12..18 give gone 2 and added 3, which is five signals.
    // More than max_signals also returns false, and then nothing is changed.
    if (gone + added > max_signals) return false;
    // Row numbers shift, so the cached row would name a different frame.
    forget_cache(m);
    GtkTreePath* top = gtk_tree_path_new_from_indices(0, -1);
    for (uint64_t i = 0; i < gone; ++i) {
        // The model shrinks before each row_deleted, as a view expects. Deleting at path 0 matches
        // entries leaving from the oldest end.
        ++m->pub_begin;
        gtk_tree_model_row_deleted(tm, top);
    }
    gtk_tree_path_free(top);
    for (uint64_t i = 0; i < added; ++i) {
        // After the deletions in the example, rows 3, 4 and 5 are inserted one at a time, each
        // with the model already grown.
        ++m->pub_end;
        const int row = rows_of(m) - 1;
        GtkTreeIter it;
        set_iter(m, &it, row);
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_model_row_inserted(tm, path, &it);
        gtk_tree_path_free(path);
    }
    return true;
}

void trace_model_publish_all(GtkTreeModel* tm) {
    QvTraceModel* m = self(tm);
    forget_cache(m);
    // A new stamp invalidates every iterator that is out. No row signals are emitted.
    m->stamp = g_random_int();
    m->pub_begin = tb_shown_begin(*m->buffer);
    m->pub_end = tb_shown_end(*m->buffer);
}

void trace_model_set_buffer(GtkTreeModel* tm, const TraceBuffer* buffer) {
    // The new buffer is not owned here. All of its shown list is published at once.
    self(tm)->buffer = buffer;
    trace_model_publish_all(tm);
}

const TraceBuffer* trace_model_buffer(GtkTreeModel* tm) { return self(tm)->buffer; }

std::vector<TraceFrame> trace_model_frames(GtkTreeModel* tm) {
    QvTraceModel* m = self(tm);
    std::vector<TraceFrame> out;
    // Rows whose frame has left are skipped, so the result can hold fewer frames than
    // trace_model_rows reports.
    for (int r = 0; r < rows_of(m); ++r)
        if (const TraceFrame* f = frame_of(m, r)) out.push_back(*f);
    return out;
}

int trace_model_rows(GtkTreeModel* tm) { return rows_of(self(tm)); }
