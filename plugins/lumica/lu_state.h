// Lumica's module state: the shown reference table, kept in the host session.
#pragma once
#include <cstdint>
#include "session_keys.h"

enum : uint16_t { LU_PAGE_NONE = 0, LU_PAGE_ABORT = 1, LU_PAGE_EMCY = 2, LU_PAGE_CAN_IDS = 3, LU_PAGE_BIT_RATES = 4 };

// Shown table, 0 = none; kept in the session as "lumi_page" (16 bits, 0).
extern uint16_t lu_current_page;

extern const SessionKey lu_session[1];
