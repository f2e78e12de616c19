// Mirsk's page: two tool rows, the column header and 18 crate rows. Widgets only: the
// handlers it connects are the operations of mk_ops.h, and the operations and the tick
// write back through the functions below. Every function does nothing once the page is gone.
//
//   GtkWidget* page = mk_build_page();
//   mk_page_show_range();               // range spins, change handlers blocked
//   gtk_widget_show_all(page);
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "mk_view.h"

GtkWidget* mk_build_page(void);
// Drops the page's references (qvpg_release).
void mk_page_release(void);
// The search range into its two spins with their change handlers blocked.
void mk_page_show_range(void);

// Controls off (start of the busy bracket): the operation buttons, the NMT panel and the
// rows' issue, on and off buttons insensitive.
void mk_page_controls_off(void);
// Controls on (end of the outermost bracket): the search button; once a search found nodes
// also the tool buttons, the NMT panel by its rule and the present rows' buttons.
void mk_page_controls_on(void);
// The NMT combo box and the ramp spin are sensitive exactly when `held`: the selected node
// is held by a row and no operation runs; the ramp button too, but only while mk_ramp_known.
void mk_page_nmt_panel(bool held);
// Search button label and icon for mk_init_mode; mode button label for mk_auto_setpoints.
void mk_page_label_search(void);
void mk_page_label_setpoint_mode(void);
// Puts the NMT combo box back to its title entry (its handler sees entry 0).
void mk_page_nmt_title(void);
// The ramp spin (V/s; clamped to its range; its change handler blocked) and its value.
void mk_page_set_ramp(uint32_t volts_per_second);
int mk_page_ramp(void);
// The ramp spin's tooltip says that its value is unknown while mk_ramp_known is false.
void mk_page_show_ramp_known(void);
void mk_page_net_status(const char* text, const char* icon);
// The error-reset button's own sensitivity.
void mk_page_error_reset_sensitive(bool on);

// Row display. `row` 0..17; anything else is ignored.
// Blank row from its record: setpoint spin (handler blocked), node-ID, readings "---", NMT
// "Не определен", error emptied, and the row's sensitivity by `present`.
void mk_page_blank_row(int row);
// As blank row, plus the state and high-voltage icons redrawn from the cleared record.
void mk_page_reset_row(int row);
// An unused row after a search: node-ID and error emptied, "Не определен", error icon cleared.
void mk_page_empty_row(int row);
void mk_page_show_readings(int row, const CrateReadingsView& v);
void mk_page_show_nmt(int row, const char* text, const char* icon);
void mk_page_show_error(int row, const char* text, const char* icon);
// Error icon only; the text stays.
void mk_page_error_icon(int row, const char* stock);
// Error text only; the icon stays.
void mk_page_show_error_text(int row, const char* text);
void mk_page_state_icon(int row, const char* stock);
void mk_page_set_setpoint(int row, int32_t volts);
