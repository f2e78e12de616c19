// GLib and GTK criticals and warnings as faults: one log writer for the whole process hands
// each one to a fault callback, except the few GTK raises from its own code (log_guard.cpp).
//
//   th::install_log_guard(on_fault);      // once per process, before the first message
//   EXPECT_EQ(th::log_faults_in(child_stderr), "");
#pragma once
#include <string>
#include <glib.h>

namespace th {

// Called for every critical or warning that is not GTK's own; may be called on any thread.
using LogFault = void (*)(const char* domain, GLogLevelFlags level, const char* message);

// Installs the process's log writer, on the thread that runs GTK; every other message goes
// to GLib's default writer.
void install_log_guard(LogFault fault);

// True for a message that GTK raises by itself in an ordinary use of a widget, known by
// its name alone (another process's state is not known).
bool toolkit_own_message(const char* domain, const char* message);

// The lines of another process's stderr that are GLib/GTK criticals or warnings, except
// GTK's own; "" when there are none.
std::string log_faults_in(const std::string& text);

}  // namespace th
