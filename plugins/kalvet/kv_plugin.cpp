// Kalvet as the host sees it: the DCF configuration manager's declaration and exports.
#include "kit_plugin.h"
#include "kv_ops.h"
#include "kv_page.h"
#include "kv_state.h"

constexpr KitPlugin kv_plugin = KitPlugin{kit_keys(kv_session), kv_start}
                                .with_frames(kv_frame)
                                .with_restore(kv_page_show_settings)  // the SDO timeout
                                .with_release(kv_stop);

QV_KIT_PLUGIN(kv_plugin, "Kalvet",
              "Kalvet, DCF based, v. 1.2.0-10\nProject code 1003h\nCANopen library v. 2.3")
