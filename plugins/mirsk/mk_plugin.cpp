// Mirsk as the host sees it: the crate console's declaration and exports.
#include "kit_plugin.h"
#include "mk_ops.h"
#include "mk_page.h"
#include "mk_proto.h"
#include "mk_state.h"

constexpr KitPlugin mk_plugin = KitPlugin{kit_keys(mk_session), mk_start}
                                    .with_frames(crate_on_frame)
                                    .with_restore(mk_page_show_range)  // the search range
                                    .with_release(mk_stop);

QV_KIT_PLUGIN(mk_plugin, "Mirsk", "Mirsk toolkit v. 1.1.0-2\nProject code 0051h\nCANopen library v. 2.3")
