// Lumica's operations: showing one reference table, on a click and after a session restore.
//
//   lu_show_page(LU_PAGE_EMCY);   // emergency codes; asks the host for an autosave
#pragma once

// Replaces the table by table `page` (1..4), sets lu_current_page and asks the host for an
// autosave. Other values, or a page the host has destroyed, do nothing.
void lu_show_page(int page);
// Shows the table lu_current_page names (after a session restore), as a click would.
void lu_restore();
