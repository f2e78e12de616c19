// Vorrin as the host sees it: the HV DAC console's declaration and exports.
#include "kit_plugin.h"
#include "vr_ops.h"
#include "vr_page.h"
#include "vr_proto.h"
#include "vr_state.h"

constexpr KitPlugin vr_plugin = KitPlugin{kit_keys(vr_session), vr_start}
                                    .with_frames(vr_frame)
                                    .with_restore(vr_page_show_settings)
                                    .with_release(vr_stop);

QV_KIT_PLUGIN(vr_plugin, "Vorrin", "Vorrin toolkit v. 1.0.0-1\nProject code 0091h")
