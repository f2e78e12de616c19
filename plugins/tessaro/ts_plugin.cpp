// Tessaro as the host sees it: the EDS configurator's declaration and exports.
#include "kit_plugin.h"
#include "ts_ops.h"
#include "ts_page.h"
#include "ts_state.h"

constexpr KitPlugin ts_plugin = KitPlugin{kit_keys(ts_session), ts_start}
                                .with_frames(ts_frame)
                                .with_restore(ts_page_show_settings)
                                .with_release(ts_stop);

QV_KIT_PLUGIN(ts_plugin, "Tessaro", "Tessaro v. 1.9.0-3\nProject code 1002h\nCANopen library v. 2.3")
