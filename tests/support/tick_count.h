// Counts the ticks of the CANopen library inside plug-ins loaded into a test executable, so
// tests can assert waits in ticks instead of time. The test host interposes
// g_source_set_callback: the library's tick source (named CO_TICK_SOURCE_NAME) gets a
// wrapper that counts each dispatch before it runs the library's callback.
//
//   const long t0 = th::ticks();
//   ...                              // the plug-in waits
//   EXPECT_EQ(th::ticks() - t0, 26);
#pragma once

namespace th {
// Dispatches of library ticks since the process started (all plug-ins together).
long ticks();
}  // namespace th
