// CANopen data types and value text: type sizes and names, parsing of value texts from
// description files and user input into 8-byte value slots, and formatting of slots as text.
//
//   ValueSlot slot;
//   uint16_t used = 0;
//   if (val_from_text(slot, "$NODEID+0x180" + 7, VAL_UNSIGNED32, used) == VAL_OK) ...
//   char name[VAL_NAME_SIZE], text[VAL_TEXT_SIZE];
//   val_to_text(VAL_UNSIGNED32, 16, slot, nullptr, 0, name, text);   // "UNSIGNED32", "0x00000180"
//
// Every parser clears its output first and adds the characters it consumed (blanks and
// other characters skipped before the value included) to the caller's counter.
#pragma once
#include <cstddef>
#include <cstdint>
#include "dd_variant.h"

DD_BUILD_BEGIN

// Data type codes (the value of a file's DataType= key).
constexpr uint16_t VAL_BOOLEAN = 0x0001;
constexpr uint16_t VAL_INTEGER8 = 0x0002;
constexpr uint16_t VAL_INTEGER16 = 0x0003;
constexpr uint16_t VAL_INTEGER32 = 0x0004;
constexpr uint16_t VAL_UNSIGNED8 = 0x0005;
constexpr uint16_t VAL_UNSIGNED16 = 0x0006;
constexpr uint16_t VAL_UNSIGNED32 = 0x0007;
constexpr uint16_t VAL_REAL32 = 0x0008;
constexpr uint16_t VAL_VISIBLE_STRING = 0x0009;
constexpr uint16_t VAL_OCTET_STRING = 0x000A;
constexpr uint16_t VAL_INTEGER24 = 0x0010;
constexpr uint16_t VAL_REAL64 = 0x0011;
constexpr uint16_t VAL_INTEGER40 = 0x0012;
constexpr uint16_t VAL_INTEGER48 = 0x0013;
constexpr uint16_t VAL_INTEGER56 = 0x0014;
constexpr uint16_t VAL_INTEGER64 = 0x0015;
constexpr uint16_t VAL_UNSIGNED24 = 0x0016;
constexpr uint16_t VAL_UNSIGNED40 = 0x0018;
constexpr uint16_t VAL_UNSIGNED48 = 0x0019;
constexpr uint16_t VAL_UNSIGNED56 = 0x001A;
constexpr uint16_t VAL_UNSIGNED64 = 0x001B;

// Status codes of the parsers.
constexpr int16_t VAL_OK = 0;
constexpr int16_t VAL_ERR_RADIX = -1;    // radix outside 2..36
constexpr int16_t VAL_ERR_TYPE = -903;   // the type has no such text form
constexpr int16_t VAL_ERR_RANGE = -904;  // value outside the type's range (low bytes still stored)
                                         // or, typed, no value of the type
constexpr int16_t VAL_ERR_EMPTY = -906;  // the text holds no value; also: nothing to transfer
constexpr int16_t VAL_NO_NODEID = -910;  // no $NODEID token in the text

constexpr size_t VAL_NAME_SIZE = 13;  // type-name field ("Octet-string" is the longest)
constexpr size_t VAL_TEXT_SIZE = 84;  // value-text and visible-string field
constexpr size_t VAL_SLOT_SIZE = 8;

// One BOOLEAN, integer or REAL value, least significant byte first.
struct ValueSlot {
    uint8_t bytes[VAL_SLOT_SIZE];
};

uint64_t val_slot_get(const ValueSlot& slot);
void val_slot_set(ValueSlot& slot, uint64_t value);

// Bytes moved by SDO for the type (84 = text field for VISIBLE_STRING); 0 = unsupported.
uint16_t val_type_size(uint16_t type);
// "Data type" column text, or "" for a type without a name in this build.
const char* val_type_name(uint16_t type);

int16_t val_from_text(ValueSlot& slot, const char* text, uint16_t type, uint16_t& consumed);
// radix 0: a "0x" prefix selects 16, a leading 0 selects 8, otherwise 10.
int16_t val_int_from_text(ValueSlot& slot, const char* text, uint16_t type, int radix, uint16_t& consumed);
int16_t val_real_from_text(ValueSlot& slot, const char* text, uint16_t type, uint16_t& consumed);
int16_t val_bool_from_text(ValueSlot& slot, const char* text, uint16_t& consumed);
// A value the user typed, held to more than a file's text: blanks may surround it, but
// the rest must be one value of the type, whole ("12x", "1e5", "+5" and "-" are no
// values), and a number must fit the bytes the type moves on the bus as well as the range
// above (INTEGER24 -8388608..8388607, UNSIGNED40 below 2^40, and so on); a REAL must be
// finite. BOOLEAN takes TRUE, FALSE, T, F (any case), 1 and 0; a REAL may start with its
// point (".5"). VAL_ERR_EMPTY for a text of blanks, VAL_ERR_RANGE for one that is no such
// value, VAL_ERR_TYPE for the string types; the slot is cleared unless VAL_OK.
int16_t val_from_typed_text(ValueSlot& slot, const char* text, uint16_t type);
// Copies at most field_size - 1 printable characters after leading blanks, zero-filled.
int16_t val_str_from_text(char* field, const char* text, size_t field_size, uint16_t& consumed);
// VAL_OK with the counter advanced past the first "$NODEID" (any case), else VAL_NO_NODEID.
int16_t val_find_nodeid(const char* text, uint16_t& consumed);

// "0x" and w/4 upper-case digits of the low w bits (w = 8, 16, 32, 64); out >= 19 bytes.
void val_to_hex_text(char* out, int w, uint64_t value);
// Decimal text of the low |w| bits, negative w = signed; out >= 21 bytes.
void val_to_dec_text(char* out, int w, uint64_t value);

// Type name and value text of one value. `slot` is used for BOOLEAN, integer and REAL
// types, `field` (84 characters) for VISIBLE_STRING, `octet_count` for OCTET_STRING.
void val_to_text(uint16_t type, uint8_t radix, const ValueSlot& slot, const char* field, uint32_t octet_count,
                 char name_out[VAL_NAME_SIZE], char text_out[VAL_TEXT_SIZE]);

// Radix a value read from a file is shown in: 0 (none), 10 or 16.
uint8_t val_default_radix(uint16_t index, uint16_t type);

DD_BUILD_END
