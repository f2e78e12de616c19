// The busy bracket: while an operation waits on the bus (nested main-loop iterations), the
// plug-in holds the host's load/release lock, counts how deep such operations nest, keeps
// the controls that could start a second operation insensitive and blocks the handlers
// that must not run meanwhile. A KitBusy scope holds the bracket, so no return path of an
// operation can leave the lock held or a handler blocked.
//
//   KitSignal hd_toggled;                     // filled when the page connects the handler
//   void ops_off();                           // makes the operation buttons insensitive
//   void ops_on();                            // makes them sensitive again (by the plug-in's rule)
//   constexpr KitBusyPlan ops_plan = {ops_off, ops_on, {&hd_toggled}};
//
//   void read_all() {
//       KitBusy busy(ops_plan);   // controls off, lock taken, count + 1, handler blocked
//       if (nothing_to_do) return;  // ends the bracket like the normal end does
//       ...wait on the bus...
//   }                             // handler unblocked, count - 1, controls on, lock freed at 0
//
//   kit_stop_control(stop_button);   // marked for the host's stop requests while busy
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <gtk/gtk.h>

// One connected signal handler (instance and handler id); an empty one is skipped.
struct KitSignal {
    gpointer instance = nullptr;
    gulong id = 0;
};

// Connects `callback` and returns the handler as a KitSignal.
KitSignal kit_connect(gpointer instance, const char* signal, GCallback callback, gpointer data);

constexpr size_t KIT_BUSY_MAX_BLOCKED = 8;

// What one kind of operation holds while it runs.
struct KitBusyPlan {
    void (*controls_off)();  // at the start, before the lock is taken; nullptr: nothing
    void (*controls_on)();   // at the end, after the count went down (kit_busy_depth() is 0
                             // after the outermost operation); nullptr: nothing
    std::array<const KitSignal*, KIT_BUSY_MAX_BLOCKED> blocked;  // nullptr entries unused
};

class KitBusy {
  public:
    explicit KitBusy(const KitBusyPlan& plan);
    ~KitBusy();
    KitBusy(const KitBusy&) = delete;
    KitBusy& operator=(const KitBusy&) = delete;

  private:
    const KitBusyPlan& plan_;
    // The handlers this bracket blocked; one whose page was destroyed meanwhile (its
    // KitSignal cleared or replaced) is not touched again.
    std::array<KitSignal, KIT_BUSY_MAX_BLOCKED> blocked_{};
};

// The page's button that stops a running operation early (a search's or a scan's stop
// button). While an operation holds the busy bracket the kit marks it for the host
// (QV_STOP_CONTROL_KEY in host_api.h), so that a stop request of the host (window closed,
// SIGTERM) clicks it rather than wait for the operation's natural end; outside operations
// it carries no mark. One per plug-in: a later call (a rebuilt page) replaces the button.
void kit_stop_control(GtkWidget* button);

// Nesting depth of the running operations (0: none).
int16_t kit_busy_depth();
// Back to no running operation; qvpg_init does this.
void kit_busy_reset();
