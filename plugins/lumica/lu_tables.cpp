// Constant data of the reference tables: the CAN-ID allocation of the pre-defined
// connection set and the bit-rate table indexes; the SDO abort codes and the emergency
// error codes come from the CANopen library's texts.
#include "lu_tables.h"
#include <cstdint>
#include <iterator>
#include "co_abort.h"
#include "co_emcy.h"

namespace {

// A row of an uncoloured table, so the colour column of its store row is left unset.
struct TextRow {
    const char* code;
    const char* text;
};

// Indentation of the emergency outline's code column by level: classes ("   20xx"),
// sub-classes ("       21xx") and codes ("           2100"). The generic error's code row
// has always stood one column left of the other codes, and the table keeps that look.
constexpr const char* emcy_indent[] = {"   ", "       ", "           "};
// Ten spaces, one fewer than the code level of emcy_indent, so code 0x1000 is written as "
// 1000".
constexpr const char* generic_error_indent = "          ";
constexpr uint16_t GENERIC_ERROR = 0x1000;

// A CAN-ID row: its range text, what the range is for, and the background colour of the
// description cell.
struct ColourRow {
    const char* ids;
    const char* text;
    const char* colour;
};

// "LightGreen": configured by the application; "Orange": restricted.
constexpr const char* CONFIGURED = "LightGreen";
constexpr const char* RESTRICTED = "Orange";

// The rows appear in this order, and each colour goes to LU_COL_COLOUR, which no other table
// fills.
constexpr ColourRow can_id_rows[] = {
    {"  0 (000h)", "NMT", RESTRICTED},
    {"  1 (001h)", "GFC, EN50325-5", RESTRICTED},
    {"  2 (002h) - 127 (07Fh)", "reserved", RESTRICTED},
    {"  128 (080h)", "SYNC", CONFIGURED},
    {"  129 (081h) - 255 (0FFh)", "EMCY", CONFIGURED},
    {"  256 (100h)", "TIME", CONFIGURED},
    {"  257 (101h) - 384 (180h)", "SR data, EN50325-5", RESTRICTED},
    {"  385 (181h) - 511 (1FFh)", "PDO1 (tx)", CONFIGURED},
    {"  513 (201h) - 639 (27Fh)", "PDO1 (rx)", CONFIGURED},
    {"  641 (281h) - 767 (2FFh)", "PDO2 (tx)", CONFIGURED},
    {"  769 (301h) - 895 (37Fh)", "PDO2 (rx)", CONFIGURED},
    {"  897 (381h) - 1023 (3FFh)", "PDO3 (tx)", CONFIGURED},
    {"  1025 (401h) - 1151 (47Fh)", "PDO3 (rx)", CONFIGURED},
    {"  1153 (481h) - 1279 (4FFh)", "PDO4 (tx)", CONFIGURED},
    {"  1281 (501h) - 1407 (57Fh)", "PDO4 (rx)", CONFIGURED},
    {"  1409 (581h) - 1535 (5FFh)", "default SDO (tx)", RESTRICTED},
    {"  1537 (601h) - 1663 (67Fh)", "default SDO (rx)", RESTRICTED},
    {"  1760 (6E0h) - 1791 (6FFh)", "reserved", RESTRICTED},
    {"  1793 (701h) - 1919 (77Fh)", "NMT Error Control", RESTRICTED},
    {"  1920 (780h) - 2047 (7FFh)     ", "reserved", RESTRICTED},
    {"  2020 (7E4h)", "transmitted by the LSS slave device(s)", RESTRICTED},
    {"  2021 (7E5h)", "transmitted by the LSS master device(s)", RESTRICTED},
};

// Index texts and their bit rates, in index order from 0 to 9.
constexpr TextRow bit_rate_rows[] = {
    {"    0", "1 Mbit/s"},   {"    1", "800 kbit/s"},
    {"    2", "500 kbit/s"}, {"    3", "250 kbit/s"},
    {"    4", "125 kbit/s"}, {"    5", "Reserved"},
    {"    6", "50 kbit/s"},  {"    7", "20 kbit/s"},
    {"    8", "10 kbit/s"},  {"    9", "Automatic bit rate detection"},
};

// These counts are the ones lu_tables.h gives for each fill, so a change to the library's texts or
// to these rows stops the build until both agree.
static_assert(std::size(co_abort_texts) == 31, "31 SDO abort codes");
static_assert(std::size(co_emcy_texts) == 59, "59 emergency code rows");
static_assert(sizeof can_id_rows / sizeof can_id_rows[0] == 22, "22 CAN-ID ranges");
static_assert(sizeof bit_rate_rows / sizeof bit_rate_rows[0] == 10, "10 bit-rate indexes");

// Writes the code and description columns only; LU_COL_COLOUR stays unset.
void append(GtkListStore* store, const char* code, const char* text) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, LU_COL_CODE, code, LU_COL_TEXT, text, -1);
}

// N is taken from the array's size, so every row of the given array is appended in order.
template <size_t N>
void fill_text_rows(GtkListStore* store, const TextRow (&rows)[N]) {
    for (const TextRow& r : rows) append(store, r.code, r.text);
}

}  // namespace

void lu_fill_abort_codes(GtkListStore* store) {
    // Sixteen bytes hold the 13 characters of the widest code (4 spaces, 4 digits, a space, 4
    // digits) plus the terminator.
    char code[16];
    for (const CoAbortText& r : co_abort_texts) {
        // Four spaces, then the code as two groups of four hex digits: "    0503 0000".
        g_snprintf(code, sizeof code, "    %04X %04X", static_cast<unsigned>(r.code >> 16),
                   static_cast<unsigned>(r.code & 0xFFFF));
        append(store, code, r.text);
    }
}

void lu_fill_emcy_codes(GtkListStore* store) {
    // 24 bytes: the longest text is 11 spaces and 4 digits, 15 characters plus the terminator.
    char code[24];
    for (const CoEmcyText& r : co_emcy_texts) {
        // r.level indexes the three-entry indent table, so it must be 0, 1 or 2.
        const char* indent = emcy_indent[r.level];
        if (r.level == CO_EMCY_CODE) {
            // Only a code-level row for 0x1000 gets the shorter indent; class and sub-class rows
            // keep the indent of their level.
            if (r.code == GENERIC_ERROR) indent = generic_error_indent;
            g_snprintf(code, sizeof code, "%s%04X", indent, static_cast<unsigned>(r.code));
        } else {
            // Class and sub-class rows show only the high byte followed by "xx": code 0x2100
            // shifted right by 8 gives 0x21, printed as "21xx" after its indent.
            g_snprintf(code, sizeof code, "%s%02Xxx", indent, static_cast<unsigned>(r.code >> 8));
        }
        append(store, code, r.text);
    }
}

// Unlike the other fills, this one writes all three columns, so each description cell gets its
// row's green or orange background.
void lu_fill_can_ids(GtkListStore* store) {
    for (const ColourRow& r : can_id_rows) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, LU_COL_CODE, r.ids, LU_COL_TEXT, r.text, LU_COL_COLOUR, r.colour, -1);
    }
}

void lu_fill_bit_rates(GtkListStore* store) { fill_text_rows(store, bit_rate_rows); }

// The array is static, so the returned pointer stays valid after the call.
const LuTable* lu_table(int page) {
    // Indexed by page - 1.
    static constexpr LuTable tables[] = {
        {" Abort Code (Hex)", " Description", lu_fill_abort_codes},
        {" Emergency Code (Hex)", " Description", lu_fill_emcy_codes},
        {"   CAN-IDs Dec (Hex)", " Configured - green.  Restricted - orange.", lu_fill_can_ids},
        {" Index", " Bit Rate", lu_fill_bit_rates},
    };
    // Page 2 gives tables[1], the emergency codes; 0 (LU_PAGE_NONE), negatives and anything above
    // 4 give nullptr.
    return page >= 1 && page <= static_cast<int>(std::size(tables)) ? &tables[page - 1] : nullptr;
}
