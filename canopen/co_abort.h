// Texts of the SDO abort codes, for messages and reference tables.
//
//   const char* t = co_abort_text(0x06010002);   // "Attempt to write a read only object"
#pragma once
#include <cstdint>

// One row of the abort table: a 32-bit SDO abort code and its fixed text, kept as a plain
// aggregate so the whole table can be constexpr.
struct CoAbortText {
    uint32_t code;
    const char* text;
};

// Rows run in ascending code order and each code appears once, so the first match in the lookup
// below is the only one. The lookup scans linearly and does not depend on the order.
inline constexpr CoAbortText co_abort_texts[] = {
    {0x05030000, "Toggle bit not alternated"},
    {0x05040000, "SDO protocol timed out"},
    {0x05040001, "Client/server command specifier not valid or unknown"},
    {0x05040002, "Invalid block size (block mode only)"},
    {0x05040003, "Invalid sequence number (block mode only)"},
    {0x05040004, "CRC error (block mode only)"},
    {0x05040005, "Out of memory"},
    {0x06010000, "Unsupported access to an object"},
    {0x06010001, "Attempt to read a write only object"},
    {0x06010002, "Attempt to write a read only object"},
    {0x06020000, "Object does not exist in the object dictionary"},
    {0x06040041, "Object cannot be mapped to the PDO"},
    {0x06040042, "The number and length of the objects to be mapped would exceed PDO length"},
    {0x06040043, "General parameter incompatibility reason"},
    {0x06040047, "General internal incompatibility in the device"},
    {0x06060000, "Access failed due to an hardware error"},
    {0x06070010, "Data type does not match, length of service parameter does not match"},
    {0x06070012, "Data type does not match, length of service parameter too high"},
    {0x06070013, "Data type does not match, length of service parameter too low"},
    {0x06090011, "Sub-index does not exist"},
    {0x06090030, "Invalid value for parameter (download only)"},
    {0x06090031, "Value of parameter written too high (download only)"},
    {0x06090032, "Value of parameter written too low (download only)"},
    {0x06090036, "Maximum value is less than minimum value"},
    {0x060A0023, "Resource not available: SDO connection"},
    {0x08000000, "General error"},
    {0x08000020, "Data cannot be transferred or stored to the application"},
    {0x08000021, "Data cannot be transferred or stored to the application because of local control"},
    {0x08000022, "Data cannot be transferred or stored to the application because of the present device state"},
    {0x08000023, "Object dictionary dynamic generation fails or no object dictionary is present"},
    {0x08000024, "No data available"},
};

// The text of an abort code, or nullptr for a code the table does not hold.
constexpr const char* co_abort_text(uint32_t code) {
    // A linear scan over every row. Because the function is constexpr, a call with a constant code
    // can be evaluated at compile time, for example inside a static_assert.
    for (const CoAbortText& t : co_abort_texts)
        if (t.code == code) return t.text;
    // Any code absent from the table, 0 included, gives nullptr. describe_sdo then prints the code
    // in hex with no text after it.
    return nullptr;
}
