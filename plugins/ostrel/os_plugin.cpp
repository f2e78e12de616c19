// Ostrel as the host sees it: the calibration console's declaration and exports.
#include "kit_plugin.h"
#include "os_ops.h"
#include "os_page.h"
#include "os_proto.h"
#include "os_state.h"

constexpr KitPlugin os_plugin = KitPlugin{kit_keys(os_session), os_start}
                                    .with_frames(calib_on_frame)
                                    .with_restore(os_page_show_settings)  // the set voltage
                                    .with_release(os_stop);

QV_KIT_PLUGIN(os_plugin, "Ostrel", "Ostrel toolkit v. 1.0.0-3\nProject code 0051h\nCANopen library v. 2.3")
