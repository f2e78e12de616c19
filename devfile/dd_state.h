// Internal state of the reader: the three growable tables of the loaded file, the error
// list and the transfer-in-progress guard. Only the reader's own files include this.
#pragma once
#include <cstdint>
#include <cstdlib>
#include "dd_reader.h"

DD_BUILD_BEGIN

// A table that grows by a fixed step through reallocation; `last` is the last used entry
// (-1 when empty). Entries are plain records.
template <typename T>
struct DdTable {
    T* items = nullptr;
    int32_t capacity = 0;
    int32_t last = -1;
    int32_t step = 0;
};

template <typename T>
bool dd_table_init(DdTable<T>& t, int32_t step) {
    t.items = static_cast<T*>(std::calloc(static_cast<size_t>(step), sizeof(T)));
    t.capacity = t.items ? step : 0;
    t.last = -1;
    t.step = step;
    return t.items != nullptr;
}

// Index of a new cleared entry, or -1 when the table can not grow.
template <typename T>
int32_t dd_table_add(DdTable<T>& t) {
    if (!t.items) return -1;
    if (t.last + 1 >= t.capacity) {
        if (t.capacity > INT32_MAX - t.step) return -1;
        T* grown = static_cast<T*>(std::realloc(t.items, static_cast<size_t>(t.capacity + t.step) * sizeof(T)));
        if (!grown) return -1;
        t.items = grown;
        t.capacity += t.step;
    }
    ++t.last;
    t.items[t.last] = T{};
    return t.last;
}

template <typename T>
void dd_table_free(DdTable<T>& t) {
    std::free(t.items);
    t = DdTable<T>{};
}

constexpr int32_t DD_OBJECT_STEP = 512;
constexpr int32_t DD_VALUE_STEP = 256;
constexpr int32_t DD_STRING_STEP = 8;

extern DdTable<DdObject> dd_objects;
extern DdTable<DdValueRecord> dd_values;
extern DdTable<DdStringRecord> dd_strings;

// Transfers in progress (nesting depth) and a free requested meanwhile.
extern int dd_transfer_depth;
extern bool dd_free_pending;
// Changes whenever the tables are freed or replaced.
extern uint32_t dd_generation;

void dd_clear_errors();
// dd_add_error with every field of the entry given.
int16_t dd_append_error(const DdError& e);
// Frees the tables now (callers check the transfer guard first).
void dd_free_tables();

DD_BUILD_END
