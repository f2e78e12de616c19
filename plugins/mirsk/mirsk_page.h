// Mirsk's page: two tool rows, the column header and 18 crate rows. Widgets only: the
// handlers it connects are the operations of mirsk_ops.h, and the operations and the tick
// write back through the functions below. Every function does nothing once the page is gone.
//
//   GtkWidget* page = mirsk_build_page();
//   mirsk_page_show_range();               // range spins, change handlers blocked
//   gtk_widget_show_all(page);
#pragma once
#include <cstdint>
#include <gtk/gtk.h>
#include "mirsk_show.h"

GtkWidget* mirsk_build_page(void);
// Drops the page's references (qvpg_release).
void mirsk_page_release(void);
// The search range into its two spins with their change handlers blocked.
void mirsk_page_show_range(void);

// Controls off (start of the busy bracket) and on (end of it).
void mirsk_page_controls(bool on);
// The NMT combo box, the ramp button and the ramp spin are sensitive exactly when
// `held`: the selected node is held by a row and no operation runs.
void mirsk_page_nmt_panel(bool held);
// Search button label and icon for mirsk_init_mode; mode button label for mirsk_auto_setpoints.
void mirsk_page_label_search(void);
void mirsk_page_label_setpoint_mode(void);
// Puts the NMT combo box back to its title entry (its handler sees entry 0).
void mirsk_page_nmt_title(void);
// The ramp spin (V/s; clamped to its range) and its value.
void mirsk_page_set_ramp(uint32_t volts_per_second);
int mirsk_page_ramp(void);
void mirsk_page_net_status(const char* text, const char* icon);
// The error-reset button's own sensitivity.
void mirsk_page_error_reset_sensitive(bool on);

// Row display. `row` 0..17; anything else is ignored.
// Blank row from its record: setpoint spin (handler blocked), node-ID, readings "---", NMT
// "Не определен", error emptied, and the row's sensitivity by `present`.
void mirsk_page_blank_row(int row);
// As blank row, plus the state and high-voltage icons redrawn from the cleared record.
void mirsk_page_reset_row(int row);
// An unused row after a search: node-ID and error emptied, "Не определен", error icon cleared.
void mirsk_page_empty_row(int row);
void mirsk_page_show_readings(int row, const CrateReadingsView& v);
void mirsk_page_show_nmt(int row, const char* text, const char* icon);
void mirsk_page_show_error(int row, const char* text, const char* icon);
// Error icon only; the text stays.
void mirsk_page_error_icon(int row, const char* stock);
// Error text only; the icon stays.
void mirsk_page_show_error_text(int row, const char* text);
void mirsk_page_state_icon(int row, const char* stock);
void mirsk_page_set_setpoint(int row, int32_t volts);
