// Widgets that change what they show (a relabelled button, a status image switching stock
// icons) ask for the size of the largest thing they may show, so their row never grows.
#include <algorithm>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include "kit_widgets.h"
#include "widget_find.h"

namespace {

// Measures widgets by the size they request, so a fitted button or image can be compared with the
// widest label or largest icon it may show. The first test sizes the button against a plain button
// carrying the longer label. It sizes the image against the maximum over the listed stock icons,
// then checks that every switch keeps that size. The second test checks the naming helpers through
// th::find_by_name, which returns null on a missing or doubled name, and th::named, which also
// records a non-fatal failure.
GtkRequisition asked(GtkWidget* w) {
    GtkRequisition r;
    gtk_widget_size_request(w, &r);
    return r;
}

}  // namespace

TEST(KitWidgets, RelabelledButtonsAndSwitchedImagesKeepTheSizeOfTheLargest) {
    GtkWidget* box = gtk_hbox_new(FALSE, 5);
    g_object_ref_sink(box);
    GtkWidget* plain = kit_button(box, "Disable TPDO", nullptr, nullptr);
    GtkWidget* button = kit_button(box, "Enable", nullptr, nullptr);
    // Fitting both labels makes the button ask for the width of its widest label, which is what
    // the plain button showing that label asks for.
    kit_button_fit_labels(button, {"Enable", "Disable TPDO"});
    const int widest = asked(plain).width;
    EXPECT_EQ(asked(button).width, widest);
    gtk_button_set_label(GTK_BUTTON(button), "Disable TPDO");
    EXPECT_EQ(asked(button).width, widest);
    gtk_button_set_label(GTK_BUTTON(button), "Enable");
    EXPECT_EQ(asked(button).width, widest);

    // The theme's small-toolbar icons are not all of one size.
    const char* stocks[] = {"gtk-cdrom", "gtk-apply", "gtk-go-forward", "gtk-cancel"};
    GtkRequisition largest{0, 0};
    for (const char* stock : stocks) {
        GtkWidget* i = gtk_image_new_from_stock(stock, GTK_ICON_SIZE_SMALL_TOOLBAR);
        gtk_box_pack_start(GTK_BOX(box), i, FALSE, TRUE, 0);
        // Width and height are maximized separately, so they may come from two different icons.
        largest.width = std::max(largest.width, asked(i).width);
        largest.height = std::max(largest.height, asked(i).height);
    }
    GtkWidget* image = gtk_image_new_from_stock("gtk-cdrom", GTK_ICON_SIZE_SMALL_TOOLBAR);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, TRUE, 0);
    // The image starts on the first stock and is fitted to the same four, so every later switch
    // should ask for the running maximum.
    kit_image_fit_stocks(image, {"gtk-cdrom", "gtk-apply", "gtk-go-forward", "gtk-cancel"});
    gtk_widget_show_all(box);  // a hidden image does not ask again when its icon changes
    for (const char* stock : stocks) {
        SCOPED_TRACE(stock);
        gtk_image_set_from_stock(GTK_IMAGE(image), stock, GTK_ICON_SIZE_SMALL_TOOLBAR);
        EXPECT_EQ(asked(image).width, largest.width);
        EXPECT_EQ(asked(image).height, largest.height);
    }
    gtk_widget_destroy(box);
    g_object_unref(box);
}

TEST(KitWidgets, TestsFindAWidgetByItsNameAndMissOnAnAbsentOrDoubledOne) {
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    g_object_ref_sink(box);
    GtkWidget* row = kit_row(box);
    GtkWidget* read = kit_name(kit_button(row, "Read", nullptr, nullptr), "xx-read");
    kit_name(kit_label(row, "ms"), "xx-unit");
    // Two labels share one name, so lookups of that name count as doubled.
    kit_name(kit_label(row, "ms"), "xx-unit");
    // kit_name_row builds the name from the prefix, row number and suffix, giving xx-row3-on as
    // checked below.
    GtkWidget* on = kit_name_row(kit_button(row, "On", nullptr, nullptr), "xx", 3, "on");
    EXPECT_EQ(th::find_by_name(box, "xx-read"), read);
    EXPECT_EQ(th::named(box, "xx-row3-on"), on);
    EXPECT_EQ(th::named(box, "xx-read"), read);
    EXPECT_EQ(th::find_by_name(box, "xx-write"), nullptr);
    // A doubled name gives null from find_by_name, just as a missing one does.
    EXPECT_EQ(th::find_by_name(box, "xx-unit"), nullptr);
    EXPECT_NONFATAL_FAILURE(th::named(box, "xx-write"), "no widget named \"xx-write\"");
    EXPECT_NONFATAL_FAILURE(th::named(box, "xx-unit"), "more than one widget named \"xx-unit\"");
    g_object_unref(box);
}
