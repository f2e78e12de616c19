// Ostrel's page.
#include "os_page.h"
#include "kit_widgets.h"

GtkWidget* os_build_page(void) { return kit_page_frame(nullptr); }
