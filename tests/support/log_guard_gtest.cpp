// Linked into every test executable: a GLib/GTK critical or warning fails the test that
// raised it, with its domain and text, and the test goes on.
#include <gtest/gtest.h>
#include "log_guard.h"

namespace {

void fail_test(const char* domain, GLogLevelFlags level, const char* message) {
    ADD_FAILURE() << (domain ? std::string(domain) + "-" : "")
                  << ((level & G_LOG_LEVEL_CRITICAL) ? "CRITICAL: " : "WARNING: ") << message;
}

// Before main(), so that no message of GTK's start-up or of any test escapes it.
const bool installed = (th::install_log_guard(fail_test), true);

}  // namespace
