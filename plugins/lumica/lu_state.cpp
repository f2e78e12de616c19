// Lumica's module state and its session key table.
#include "lu_state.h"

uint16_t lu_current_page = LU_PAGE_NONE;

const SessionKey lu_session[1] = {
    kit_key_u16("lumi_page", &lu_current_page, LU_PAGE_NONE),
};
