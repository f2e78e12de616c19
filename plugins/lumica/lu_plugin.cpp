// Lumica as the host sees it: the reference tables' declaration and exports. Lumica ignores the
// bus, so all four qvp_ops slots and its qvpg_release are one function that does nothing.
#include "kit_plugin.h"
#include "lu_ops.h"
#include "lu_page.h"
#include "lu_state.h"

constexpr KitPlugin lu_plugin =
    KitPlugin{kit_keys(lu_session), lu_build_page}.unshown().with_restore(lu_restore);  // the stored table

QV_KIT_PLUGIN(lu_plugin, "Lumica", "Lumica v. 1.1.0-2\n")
