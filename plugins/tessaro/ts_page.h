// Tessaro's page: the widget tree inside the common frame. No bus access here.
#pragma once
#include <gtk/gtk.h>

GtkWidget* ts_build_page(void);
