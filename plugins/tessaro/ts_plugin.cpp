// Tessaro as the host sees it: the EDS configurator's declaration and exports.
#include "co_core.h"
#include "kit_plugin.h"
#include "ts_ops.h"
#include "ts_page.h"
#include "ts_state.h"

constexpr KitPlugin ts_plugin = KitPlugin{kit_keys(ts_session), ts_build_page}
                                    .with_reset(ts_state_reset)
                                    .with_library(co_init, nullptr, co_stop)  // no status hook
                                    .with_frames(ts_frame)
                                    .with_settings(ts_page_show_settings)  // scan range and delay
                                    .with_release(ts_state_release);       // the loaded EDS freed

QV_KIT_PLUGIN(ts_plugin, "Tessaro", "Tessaro v. 1.9.0-3\nProject code 1002h\nCANopen library v. 2.3")
