// Ostrel's page: the widget tree inside the common frame. Its texts are Russian, kept as
// UTF-8 literals so that they show correctly under any locale. No bus access here.
#pragma once
#include <gtk/gtk.h>

GtkWidget* os_build_page(void);
