// One plug-in loaded into the test host with its page built, torn down the way the host
// does it: release (tick stopped), page destroyed, library unloaded.
//
//   LoadedPlugin kv("kalvet");
//   ASSERT_TRUE(kv.ok()) << kv.error();
//   kv.p.restore({{"kalv_sdo_timeout", "1000"}});
#pragma once
#include <string>
#include <gtest/gtest.h>
#include "test_host.h"
#include "widget_find.h"

struct LoadedPlugin {
    th::Plugin p;
    GtkWidget* page = nullptr;

    explicit LoadedPlugin(const std::string& lib) {
        p = th::load_plugin(lib);
        if (p.handle && p.init) page = p.init();
    }
    ~LoadedPlugin() { close(); }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool ok() const { return p.handle != nullptr && page != nullptr; }
    std::string error() const { return p.error.empty() ? "no page" : p.error; }

    void close() {
        if (!p.handle) return;
        if (page) p.release();
        th::pump();
        th::destroy_page(page);
        page = nullptr;
        th::unload_plugin(p);
    }
};
