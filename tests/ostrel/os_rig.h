// Test rig for Ostrel: the real plug-in loaded into the test host, its frames going to a
// simulated bus, and the devices' answers coming back asynchronously from a GLib timeout
// (every 5 ms the bus moves 5 ms on and what the devices sent goes into qvp_ops slot 1).
//
//   OsRig r;
//   r.add_supply(5);
//   r.connect(5);                               // connect spin, then "Номер CAN узла"
//   EXPECT_EQ(r.status(osr::ROW_NODE), "NMT статус CANopen узла:   Операционный (Operational)");
//   th::answer_next_dialog(GTK_RESPONSE_YES);
//   th::click(r.v.filter);
//   EXPECT_EQ(osr::stock(r.v.filter_result), "gtk-apply");
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "dialog_answer.h"
#include "sim_bus.h"
#include "sim_hv_supply.h"
#include "test_host.h"
#include "widget_find.h"

namespace osr {

// Rows of the status list.
enum StatusRow : int { ROW_NODE = 0, ROW_STATUS = 1, ROW_ERROR = 2, ROW_IDENTITY = 3 };

// The page's widgets, found by their place in the layout.
struct View {
    GtkWidget* read_all;
    GtkWidget* connect_spin;
    GtkWidget* connect;
    GtkWidget* error_reset;
    GtkWidget* hint1_label;
    GtkWidget* hint1_image;
    GtkWidget* node_id;            // its "Сохранить в EEPROM"
    GtkWidget* node_id_result;
    GtkWidget* node_id_spin;
    GtkWidget* node_id_value;
    GtkWidget* bitrate;
    GtkWidget* bitrate_result;
    GtkWidget* bitrate_list;
    GtkWidget* bitrate_value;
    GtkWidget* eeprom;
    GtkWidget* eeprom_result;
    GtkWidget* hint2_image;
    GtkWidget* hint2_label;
    GtkWidget* filter;
    GtkWidget* filter_result;
    GtkWidget* filter_spin;
    GtkWidget* filter_value;
    GtkWidget* pwm;
    GtkWidget* pwm_result;
    GtkWidget* pwm_spin;
    GtkWidget* pwm_value;
    GtkWidget* off;
    GtkWidget* on;
    GtkWidget* hv_icon;
    GtkWidget* voltage;
    GtkWidget* current;
    GtkWidget* zero;
    GtkWidget* zero_result;
    GtkWidget* set_voltage;
    GtkWidget* set_voltage_spin;
    GtkWidget* calibrate;
    GtkWidget* calibrate_result;
    GtkWidget* ref_voltage_spin;
    GtkWidget* ref_current_spin;
    GtkWidget* status_view;
};

struct OsRig {
    th::Plugin p;
    GtkWidget* page = nullptr;
    SimBus bus;
    guint timer = 0;
    int advances = 0;  // timer callbacks so far
    View v{};

    OsRig();
    ~OsRig();
    OsRig(const OsRig&) = delete;
    OsRig& operator=(const OsRig&) = delete;

    bool ok() const { return page != nullptr; }
    // Adds a simulated supply and lets it boot.
    SimDevice* add_supply(uint8_t node, const SimPsuOptions* opt = nullptr);
    SimDevice* device(uint8_t node) { return sim_bus_device(bus, node); }
    SimPsu* supply(uint8_t node);
    // Frames straight into the plug-in's frames handler.
    void receive(std::vector<CanMsg> frames);

    // Sets the connect spin and presses the connect button (returns when the connect ended).
    void connect(int node);
    // Answers the next question with `response` and clicks the button; false when the
    // button is insensitive (nothing asked).
    bool guarded(GtkWidget* button, int response = GTK_RESPONSE_YES);
    bool click(GtkWidget* button);
    // Runs the main loop until pred holds or `max_advances` bus steps have passed.
    bool run_until(const std::function<bool()>& pred, int max_advances = 400);
    void run_for(int advances);

    std::string status(int row);
    std::string colour(int row);
    // Frames the plug-in sent from position `from` on, as "ID: b0 b1 ..." texts; with
    // `sdo_only` only SDO requests.
    std::vector<std::string> sent_since(size_t from, bool sdo_only = false) const;
    size_t sent_count() const { return th::host().sent.size(); }
};

std::string text(GtkWidget* entry_or_label);
std::string stock(GtkWidget* image);  // "" for an empty image
int stock_size(GtkWidget* image);
bool sensitive(GtkWidget* w);
int spin_value(GtkWidget* spin);
float as_float(uint32_t bits);
// Value of an object of the simulated device (little-endian, up to 4 bytes).
uint32_t od_value(SimDevice& dev, uint16_t index, uint8_t subindex);

}  // namespace osr
