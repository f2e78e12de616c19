// Lumica's operations: a reference table into the page.
#include "lu_ops.h"
#include "host_api.h"
#include "lu_page.h"
#include "lu_state.h"
#include "lu_tables.h"

// Buttons stay off while the store refills and the host autosaves, and lu_current_page changes
// only once a live page has shown the table.
void lu_show_page(int page) {
    const LuTable* table = lu_table(page);
    if (table == nullptr || !lu_page_live()) return;
    lu_page_buttons_sensitive(false);
    lu_page_show_table(*table);
    lu_current_page = static_cast<uint16_t>(page);
    qvpg_autosave();
    lu_page_buttons_sensitive(true);
}

// With lu_current_page at LU_PAGE_NONE, lu_table returns nullptr and the page stays empty.
void lu_restore() { lu_show_page(lu_current_page); }
