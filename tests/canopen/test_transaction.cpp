// "Transaction" texts of object-table rows.
#include <gtest/gtest.h>
#include <cstring>
#include "co_result.h"
#include "st_transaction.h"

namespace {

TEST(TransactionText, EveryResult) {
    struct Case {
        int16_t result;
        uint32_t abort;
        const char* text;
    };
    // Results 0 and 1 have fixed texts, -20 appends the abort code in hex, and other codes fall
    // back to "Other SDO error" with the number; EXPECT_STREQ counts trailing spaces.
    const Case cases[] = {
        {0, 0, "O'K"},
        {1, 0, ""},
        {-20, 0x06090011, "SDO abort code 0x06090011"},
        {-33, 0, "Invalid server data size"},
        {-12, 0, "SDO transaction timeout"},
        {-14, 0, "Invalid server command"},
        {-15, 0, "SDO data write error"},
        {-2, 0, "Other SDO error -2  "},
        {-32768, 0, "Other SDO error -32768"},
    };
    for (const Case& c : cases) {
        char out[ST_TRANSACTION_SIZE];
        EXPECT_STREQ(st_transaction_text(c.result, c.abort, out, sizeof out), c.text);
    }
}

TEST(TransactionText, SmallBufferIsCutAndTerminated) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    // Size 5 holds four characters plus the terminator, so "SDO " fills out[0..4] and out[5] must
    // still hold 'x'.
    st_transaction_text(-20, 0x06090011, out, 5);
    EXPECT_STREQ(out, "SDO ");
    EXPECT_EQ(out[5], 'x');
    // A null buffer gives a null result.
    EXPECT_EQ(st_transaction_text(0, 0, nullptr, 8), nullptr);
}

}  // namespace
