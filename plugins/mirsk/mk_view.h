// Mirsk's view rules: what a crate row shows for its record (the texts and stock icons of the
// readings, the NMT field, the error field) and the network status. Pure functions; the tick
// (mk_show.h) hands the results to the page.
//
//   CrateReadingsView v;
//   crate_readings_view(crate_nodes[row], &v);   // v.voltage "  2", v.state_icon "gtk-goto-top"
#pragma once
#include <cstdint>
#include "hv_device.h"
#include "mk_state.h"

struct CrateReadingsView {
    char voltage[16];             // "  %-1i" of the volts, rounded half up; negative shows 0
    char current[16];             // "  %-1i" of the µA
    char temperature[16];         // "  %-1i", unscaled
    const char* state_icon;       // ramping, at setpoint, stopped, or off
    const char* hv_present_icon;  // "gtk-no" above 200 V at the output
};

void crate_readings_view(const CrateNode& n, CrateReadingsView* v);

// NMT field text of a state code ("Не определен" for unknown and lost).
const char* crate_nmt_text(uint8_t nmt_state);
// NMT icon: for a present row "gtk-yes" when operational, else "gtk-dialog-warning";
// "gtk-cdrom" for a row that is not present.
const char* crate_nmt_icon(const CrateNode& n);

struct CrateStatusView {
    char text[HV_EMCY_LINE_SIZE];
    const char* icon;
};
// Error field text and icon of the row's pending status; false when there is none to show.
bool crate_status_view(const CrateNode& n, CrateStatusView* v);

// Network status text and icon for co_net_error.
const char* crate_net_text(int16_t net_error);
const char* crate_net_icon(int16_t net_error);
