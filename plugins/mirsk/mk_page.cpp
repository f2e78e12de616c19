// Mirsk's page.
#include "mk_page.h"
#include "kit_widgets.h"

GtkWidget* mk_build_page(void) { return kit_page_frame(nullptr); }
