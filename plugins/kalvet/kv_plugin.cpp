// Kalvet as the host sees it: the DCF configuration manager's declaration and exports.
#include "co_core.h"
#include "kit_plugin.h"
#include "kv_ops.h"
#include "kv_page.h"
#include "kv_state.h"
#include "st_status_tick.h"

constexpr KitPlugin kv_plugin = KitPlugin{kit_keys(kv_session), kv_build_page}
                                    .with_reset(kv_state_reset)
                                    .with_library(co_init, st_tick_hook, co_stop)  // status list per tick
                                    .with_frames(kv_frame)
                                    .with_settings(kv_page_show_settings)  // the SDO timeout
                                    .with_release(kv_state_release);       // the loaded DCF freed

QV_KIT_PLUGIN(kv_plugin, "Kalvet", "Kalvet, DCF based, v. 1.2.0-10\nProject code 1003h\nCANopen library v. 2.3")
