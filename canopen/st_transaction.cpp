// "Transaction" column texts of object tables.
#include "st_transaction.h"
#include <glib.h>
#include "co_result.h"

namespace {
struct FixedText {
    int16_t result;
    const char* text;
};
// Looked up by exact result; CO_ERR_ABORTED is handled before this table because its text needs
// the abort code, and any result not listed falls through to the "Other SDO error" text.
constexpr FixedText fixed_texts[] = {
    {CO_OK, "O'K"},
    {ST_NOT_TRANSFERRED, ""},
    {CO_ERR_SIZE, "Invalid server data size"},
    {CO_ERR_TIMEOUT, "SDO transaction timeout"},
    {CO_ERR_COMMAND, "Invalid server command"},
    {CO_ERR_SEND, "SDO data write error"},
};
}  // namespace

char* st_transaction_text(int16_t result, uint32_t abort_code, char* out, size_t out_size) {
    // With no buffer or no room nothing is written and out comes back unchanged.
    if (out == nullptr || out_size == 0) return out;
    if (result == CO_ERR_ABORTED) {
        g_snprintf(out, out_size, "SDO abort code 0x%08X", abort_code);
        return out;
    }
    for (const FixedText& f : fixed_texts) {
        if (f.result == result) {
            g_strlcpy(out, f.text, out_size);
            return out;
        }
    }
    // Left-justified in four places: result -7 gives "Other SDO error -7  ".
    g_snprintf(out, out_size, "Other SDO error %-4i", result);
    return out;
}
