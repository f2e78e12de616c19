// Rate limit for a back-end's repeated notes (error frames, junk input, refused sends): the
// first note shows at once, later ones at most once a second with the count left out, so a
// broken bus can not flood the log pane.
//
//   NoteLimiter lim;
//   lim.note(hooks, "can0: CAN error frame: bus-off");
#pragma once
#include <string>
#include <glib.h>
#include "bus.h"

struct NoteLimiter {
    gint64 last_us = 0;
    bool any = false;
    unsigned long held_back = 0;

    void note(const BusHooks& hooks, const std::string& line) {
        const gint64 now = g_get_monotonic_time();
        if (any && now - last_us < G_USEC_PER_SEC) {
            ++held_back;
            return;
        }
        std::string text = line;
        if (held_back > 0) text += " (" + std::to_string(held_back) + " more like this not shown)";
        held_back = 0;
        any = true;
        last_us = now;
        if (hooks.note) hooks.note(text);
    }
};
