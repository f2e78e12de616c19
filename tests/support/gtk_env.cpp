// Initialises GTK once for a test executable that builds widgets (run under xvfb-run -a).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {
struct GtkEnvironment : ::testing::Environment {
    void SetUp() override {
        int argc = 0;
        char** argv = nullptr;
        ASSERT_TRUE(gtk_init_check(&argc, &argv)) << "no display: run under xvfb-run -a";
    }
};
const auto* gtk_env = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);
}  // namespace
