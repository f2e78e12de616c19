// A plug-in as the host sees it, declared once (session keys, page builder, frames
// handler, restore and release steps), and the macro that makes the nine exports of that
// declaration. A plug-in's <p>_plugin.cpp holds only this.
//
//   constexpr KitPlugin kv_plugin = KitPlugin{kit_keys(kv_session), kv_build_page}  // keys, page
//                                   .with_reset(kv_state_reset)             // run state
//                                   .with_library(co_init, st_tick_hook, co_stop)
//                                   .with_frames(kv_frame)                  // received frames
//                                   .with_settings(kv_page_show_settings)   // into the widgets
//                                   .with_release(kv_state_release);        // qvpg_release
//   QV_KIT_PLUGIN(kv_plugin, "Kalvet", "Kalvet, DCF based, v. 1.2.0-10\n...")
//
// What every plug-in then does the same way: qvpg_init sets every setting to its default
// and the busy count to 0, resets the run state, starts the library with its status hook,
// runs the page builder, puts the settings into their widgets (with_settings) and shows the
// page unless the declaration says `unshown()`; a plug-in without reset and library steps
// does those in its page builder. qvpg_load_session stores the pairs by the key table (with
// its ranges) and runs the restore step after the last one; qvpg_save_session writes every
// key in table order; the frames handler skips remote and 29-bit frames and normalises the
// rest in place; qvpg_release stops the library, runs the release step and lets go of the
// page (kit_page_release) and the status list. A plug-in with neither frames handler nor
// library nor release step (it ignores the bus) gets one do-nothing function for all four
// qvp_ops slots and its qvpg_release; the others get one do-nothing function for slots 0,
// 2 and 3.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <gtk/gtk.h>
#include "can_msg.h"
#include "frame_filter.h"
#include "host_api.h"
#include "plugin_export.h"
#include "session_keys.h"

// The author line, the same in every plug-in.
#define QV_PLUGIN_AUTHOR "quorvel plug-in team"

struct KitKeys {
    const SessionKey* keys;
    size_t count;
};

template <size_t N>
constexpr KitKeys kit_keys(const SessionKey (&keys)[N]) {
    return {keys, N};
}
template <size_t N>
constexpr KitKeys kit_keys(const std::array<SessionKey, N>& keys) {
    return {keys.data(), N};
}

// The CANopen library of the plug-in's own build: its co_init, the status hook its tick
// runs, and its co_stop.
struct KitLibrary {
    uint32_t (*start)(void (*hook)()) = nullptr;
    void (*hook)() = nullptr;
    void (*stop)() = nullptr;
};

struct KitPlugin {
    // Settings kept in the host session, in save order.
    KitKeys session;
    // Builds the page and returns its frame (after the reset and the library's start; a
    // plug-in without those steps does them here first).
    GtkWidget* (*build)();
    // The run state to its start values, before the library starts; nullptr: none.
    void (*reset)() = nullptr;
    KitLibrary library{};
    // One received frame that passed the common filter; nullptr: the bus is ignored.
    void (*frame)(const CanMsg& msg) = nullptr;
    // The whole page is shown before qvpg_init returns it.
    bool show_page = true;
    // After the last restored pair: the settings into their widgets.
    void (*restored)() = nullptr;
    // The same step also right after the page is built.
    bool restored_at_start = false;
    // Stops what the plug-in runs (qvpg_release), after the library; the host owns the page.
    void (*release)() = nullptr;

    constexpr KitPlugin with_reset(void (*f)()) const {
        KitPlugin s = *this;
        s.reset = f;
        return s;
    }
    constexpr KitPlugin with_library(uint32_t (*start)(void (*)()), void (*hook)(), void (*stop)()) const {
        KitPlugin s = *this;
        s.library = KitLibrary{start, hook, stop};
        return s;
    }
    // The settings into their widgets, after the build and after a session restore.
    constexpr KitPlugin with_settings(void (*f)()) const {
        KitPlugin s = with_restore(f);
        s.restored_at_start = true;
        return s;
    }

    constexpr KitPlugin with_frames(void (*f)(const CanMsg&)) const {
        KitPlugin s = *this;
        s.frame = f;
        return s;
    }
    constexpr KitPlugin with_restore(void (*f)()) const {
        KitPlugin s = *this;
        s.restored = f;
        return s;
    }
    constexpr KitPlugin with_release(void (*f)()) const {
        KitPlugin s = *this;
        s.release = f;
        return s;
    }
    // The page is returned without being shown.
    constexpr KitPlugin unshown() const {
        KitPlugin s = *this;
        s.show_page = false;
        return s;
    }
};

// The life-cycle steps behind the exports (one copy in every plug-in).
GtkWidget* kit_init(const KitPlugin& plugin);
int kit_load_session(const KitPlugin& plugin, int what, const char* key, const char* value);
int kit_save_session(const KitPlugin& plugin, void* session);
void kit_frames(const KitPlugin& plugin, CanMsg* frames, int count);
void kit_release(const KitPlugin& plugin);

constexpr bool kit_ignores_bus(const KitPlugin& plugin) {
    return plugin.frame == nullptr && plugin.library.stop == nullptr && plugin.release == nullptr;
}

// GCC warns that qvpg_release (no arguments) aliases a function of another type; clang has
// no such warning and would warn about the unknown option instead.
#if defined(__clang__)
#define QV_KIT_ALIAS_BEGIN
#define QV_KIT_ALIAS_END
#else
#define QV_KIT_ALIAS_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wattribute-alias\"")
#define QV_KIT_ALIAS_END _Pragma("GCC diagnostic pop")
#endif

// The nine exports of the plug-in described by PLUGIN (a constexpr KitPlugin). qvpg_release is
// an alias of the function behind the unused slots of a plug-in that ignores the bus, so
// that one empty function serves all five places there.
#define QV_KIT_PLUGIN(PLUGIN, NAME, DESCRIPTION)                                                     \
    QVPG_EXPORT const char __qvpg_name[] = NAME;                                                     \
    QVPG_EXPORT const char __qvpg_author[] = QV_PLUGIN_AUTHOR;                                       \
    QVPG_EXPORT const char __qvpg_description[] = DESCRIPTION;                                       \
    QVPG_EXPORT const uint32_t __qvpg_version = QVPG_VERSION;                                        \
    extern "C" void qv_kit_nothing(CanMsg*, int) {}                                                  \
    extern "C" void qv_kit_release(CanMsg*, int) { kit_release(PLUGIN); }                            \
    extern "C" void qv_kit_frames(CanMsg* frames, int count) { kit_frames(PLUGIN, frames, count); }  \
    QV_KIT_ALIAS_BEGIN QVPG_EXPORT void qvpg_release(void) __attribute__((alias("qv_kit_release"))); \
    QV_KIT_ALIAS_END extern "C" {                                                                    \
        QvpOp qvp_ops[4] = {                                                                         \
            kit_ignores_bus(PLUGIN) ? qv_kit_release : qv_kit_nothing,                               \
            kit_ignores_bus(PLUGIN) ? qv_kit_release : qv_kit_frames,                                \
            kit_ignores_bus(PLUGIN) ? qv_kit_release : qv_kit_nothing,                               \
            kit_ignores_bus(PLUGIN) ? qv_kit_release : qv_kit_nothing,                               \
        };                                                                                           \
    }                                                                                                \
    QVPG_EXPORT GtkWidget* qvpg_init(void) { return kit_init(PLUGIN); }                              \
    QVPG_EXPORT int qvpg_load_session(int what, const char* key, const char* value) {                \
        return kit_load_session(PLUGIN, what, key, value);                                           \
    }                                                                                                \
    QVPG_EXPORT int qvpg_save_session(void* session) { return kit_save_session(PLUGIN, session); }
