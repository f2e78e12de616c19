// The life-cycle steps every plug-in's exports run, driven by its plugin.
#include "kit_plugin.h"
#include "kit_busy.h"
#include "kit_page.h"
#include "st_status.h"

GtkWidget* kit_init(const KitPlugin& plugin) {
    // Settings get their defaults and the count is reset before the run state, then the library
    // starts, so the builder sees both.
    kit_session_defaults(plugin.session.keys, plugin.session.count);
    kit_busy_reset();
    if (plugin.reset != nullptr) plugin.reset();
    if (plugin.library.start != nullptr) plugin.library.start(plugin.library.hook);
    GtkWidget* page = plugin.build();
    // Puts the settings into the freshly built widgets.
    if (plugin.restored_at_start && plugin.restored != nullptr) plugin.restored();
    if (page != nullptr && plugin.show_page) gtk_widget_show_all(page);
    return page;
}

int kit_load_session(const KitPlugin& plugin, int what, const char* key, const char* value) {
    kit_session_load(plugin.session.keys, plugin.session.count, what, key, value);
    // A `what` of 2 runs the restore step, so the widgets show the restored values.
    if (what == 2 && plugin.restored != nullptr) plugin.restored();
    return 0;
}

int kit_save_session(const KitPlugin& plugin, void* session) {
    kit_session_save(plugin.session.keys, plugin.session.count, session);
    return 0;
}

void kit_frames(const KitPlugin& plugin, CanMsg* frames, int count) {
    if (plugin.frame == nullptr) return;
    qv_for_each_received(frames, count, plugin.frame);
}

void kit_release(const KitPlugin& plugin) {
    // A plug-in ignoring the bus has release as its do-nothing function.
    if (kit_ignores_bus(plugin)) return;  // its one function that does nothing
    // The library stops before the release step, the page and the status list are let go.
    if (plugin.library.stop != nullptr) plugin.library.stop();
    if (plugin.release != nullptr) plugin.release();
    kit_page_release();
    st_release();
}
