// Tessaro's page.
#include "ts_page.h"
#include "kit_widgets.h"

GtkWidget* ts_build_page(void) { return kit_page_frame(nullptr); }
