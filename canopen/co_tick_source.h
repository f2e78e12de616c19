// The name of the library's tick source (g_source_get_name), the same in every build, by
// which a test host finds the tick to count its dispatches.
#pragma once

constexpr const char* CO_TICK_SOURCE_NAME = "canopen tick";
