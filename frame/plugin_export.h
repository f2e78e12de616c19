// The nine symbols every plug-in exports, and the macro that exports them.
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "can_msg.h"

#define QVPG_EXPORT extern "C" __attribute__((visibility("default")))

// Slot 1 of qvp_ops is the received-frames handler; slots 0, 2, 3 do nothing.
typedef void (*QvpOp)(CanMsg* frames, int count);

QVPG_EXPORT const char __qvpg_name[];
QVPG_EXPORT const char __qvpg_author[];
QVPG_EXPORT const char __qvpg_description[];
QVPG_EXPORT const uint32_t __qvpg_version;
QVPG_EXPORT QvpOp qvp_ops[4];
QVPG_EXPORT GtkWidget* qvpg_init(void);
QVPG_EXPORT void qvpg_release(void);
QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value);
QVPG_EXPORT int qvpg_save_session(void* session);

constexpr uint32_t QVPG_VERSION = 0x300;
