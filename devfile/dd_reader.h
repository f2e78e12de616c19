// EDS/DCF reader: parses one CANopen device description file, from a file or from a text
// in memory, into an object list (one entry per object or sub-object), keeps up to ten
// numbered errors with line numbers, and gives the texts of each listed object. Parsing
// touches neither the bus nor the CANopen library; transfers of listed objects, and the
// calls that tie the file to the selected node, are in dd_transfer.h. The DCF build
// (DD_VARIANT 1) lists the read-write parameters that carry values; the EDS build
// (DD_VARIANT 2) lists every VAR object.
//
//   dd_load_file("device.dcf");               // or dd_load_text(text, size)
//   for (int n = 1; n <= dd_error_count(); ++n) { char t[DD_ERROR_TEXT_SIZE]; dd_error_text(n, t); }
//   dd_shift_node_values(0, 5);               // $NODEID values for node 5
//   DdRowText row;
//   for (int r = 1; dd_row_text(&row, r) == 0; ++r) { ... }
//   dd_free();
//
// A transfer (dd_transfer.h) waits in the main loop, so handlers may run inside it. While
// one is in progress loading refuses with DD_ERR_BUSY and dd_free is deferred to its end:
// a transfer never writes into tables that were freed or replaced under it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "dd_variant.h"
#include "val_text.h"

DD_BUILD_BEGIN

// Object flags.
constexpr uint16_t DD_PDO = 0x0001;  // EDS: PDOMapping=1
constexpr uint16_t DD_READ = 0x0002;
constexpr uint16_t DD_WRITE = 0x0004;
constexpr uint16_t DD_VALUE = 0x0100;    // a value was taken from the file
constexpr uint16_t DD_NODEREL = 0x0200;  // the value was written with $NODEID

// Result and error codes of the reader (besides the VAL_ codes of val_text.h).
constexpr int16_t DD_ERR_NOT_WRITABLE = -104;
constexpr int16_t DD_ERR_NOT_READABLE = -105;
constexpr int16_t DD_ERR_INVALID_FILE = -201;
constexpr int16_t DD_ERR_ROW = -202;
constexpr int16_t DD_ERR_NO_DEVICE_TYPE = -203;
constexpr int16_t DD_ERR_MANDATORY = -204;
constexpr int16_t DD_ERR_OBJECT_TYPE = -205;
constexpr int16_t DD_ERR_ACCESS = -206;
constexpr int16_t DD_ERR_NODE = -209;
constexpr int16_t DD_ERR_TOO_MANY = -900;
constexpr int16_t DD_ERR_OPEN = -901;
constexpr int16_t DD_ERR_MEMORY = -905;
constexpr int16_t DD_ERR_BUSY = -911;  // refused: a transfer of this reader is in progress

constexpr int DD_MAX_ERRORS = 10;  // plus one final "Too many errors" entry
constexpr int DD_ERROR_TEXT_SIZE = 200;
constexpr int DD_LINE_MAX = 255;  // characters of a line that take part
constexpr int DD_FIELD_SIZE = 84;
constexpr uint16_t DD_OCTET_MAX = 252;  // the EDS build's octet-string buffers

struct DdObject {
    uint16_t index;
    uint8_t subindex;
    char name[dd_cfg.name_size];
    char denotation[DD_FIELD_SIZE];  // DCF; empty in the EDS build
    uint16_t data_type;
    uint16_t flags;
    uint8_t radix;        // 16, 10 or 0
    int32_t value_index;  // value or string record, -1 while none
    int16_t result;       // 1 before the first transfer, else the SDO result
    uint32_t abort_code;
    int16_t write_status;  // EDS build: VAL_OK, or why the last typed write value
                           // was refused (the write value stays as it was, and
                           // dd_write_object sends nothing until a typed value fits)
};

// Value record of an object that is not VISIBLE_STRING. `file` holds the value given in the
// file (a DCF's parameter value, an EDS's default value); `write` is the EDS build's value
// to write, which the user may edit.
struct DdValueRecord {
    ValueSlot read;
    ValueSlot file;
    ValueSlot write;
};

// String record of a VISIBLE_STRING object, same roles as DdValueRecord.
struct DdStringRecord {
    char read[DD_FIELD_SIZE];
    char file[DD_FIELD_SIZE];
    char write[DD_FIELD_SIZE];
};

struct DdError {
    int16_t code;
    int32_t line;   // 0 when the error belongs to no line
    uint16_t item;  // DCF build's "Invalid DCF file": the DD_ID_ item the file lacks, else 0
    int16_t why;    // with an item: DD_WHY_ below, or the reader's error code that dropped it
};

// Why a DCF lacks an identity item (DdError::why), besides the error code that dropped its
// section.
constexpr int16_t DD_WHY_NOT_IN_FILE = 0;       // no section gives it
constexpr int16_t DD_WHY_NO_DEFAULT_VALUE = 1;  // its section has no DefaultValue line

// Presence flags of DdIdentity.
constexpr uint16_t DD_ID_DEVICE_TYPE = 0x01;
constexpr uint16_t DD_ID_VENDOR = 0x02;
constexpr uint16_t DD_ID_PRODUCT = 0x04;
constexpr uint16_t DD_ID_REVISION = 0x08;
constexpr uint16_t DD_ID_SERIAL = 0x10;

struct DdIdentity {
    uint8_t node_id;
    uint32_t device_type;
    uint32_t vendor_id;
    uint32_t product_code;
    uint32_t revision;
    uint32_t serial;
    uint16_t present;
    char name[DD_FIELD_SIZE];
};

// Texts of one object-table row. Fields of the other build stay empty.
struct DdRowText {
    char index[8];
    char subindex[5];
    char name[DD_FIELD_SIZE];
    char denotation[DD_FIELD_SIZE];  // DCF
    char data_type[VAL_NAME_SIZE];
    char radix[4];
    char access[4];
    char pdo[4];                        // EDS
    char default_value[DD_FIELD_SIZE];  // EDS
    char read_value[DD_FIELD_SIZE];
    char file_value[DD_FIELD_SIZE];  // DCF: file value; EDS: write value
    char transaction[31];
    uint16_t flags;
    uint16_t type;  // EDS
    uint8_t radix_value;
    int16_t result;       // DCF
    uint32_t abort_code;  // DCF
};

// Parses a file (name in the local 8-bit encoding) or a text of `size` bytes (zero bytes
// end lines, as in a file), replacing what was loaded. Errors go to the error list; the
// DCF build's identity and the EDS build's device type describe the new file. Returns 0,
// or DD_ERR_BUSY (nothing changed) while a transfer is in progress.
int16_t dd_load_file(const char* file_name);
int16_t dd_load_text(const char* text, size_t size);
// Frees the tables; deferred to the end of a transfer in progress (returns DD_ERR_BUSY then).
int16_t dd_free();

// Appends to the error list: up to 10 entries, then one "Too many errors", then nothing.
int16_t dd_add_error(int16_t code, int32_t line);
// DCF build: true when the loaded file's identity holds every item of `needed` (DD_ID_
// flags). Otherwise adds one "Invalid DCF file" error per missing item, with the line and
// the reason the reader found (a file that could not be read gets one plain entry).
bool dd_check_identity(uint16_t needed);
int dd_error_count();
const DdError* dd_error(int n);  // 1-based; nullptr outside the list
// Text of error n (1-based) into a 200-character buffer.
void dd_error_text(int n, char out[DD_ERROR_TEXT_SIZE]);

int dd_object_count();
const DdObject* dd_object(int row);               // 1-based; nullptr outside the list
const DdValueRecord* dd_value_record(int row);    // nullptr for VISIBLE_STRING and bad rows
const DdStringRecord* dd_string_record(int row);  // nullptr unless VISIBLE_STRING

int16_t dd_row_text(DdRowText* out, int row);  // 0 or DD_ERR_ROW

// Flips the radix between 16 and 10 (0 stays); 0 or DD_ERR_ROW.
int16_t dd_flip_radix(int row);
// EDS build: flip the radix (flip set), or take a typed text as the write value
// (val_from_typed_text; a VISIBLE_STRING takes any text that is not blank). A text that
// is no value of the type changes nothing but the object's write_status and gives its
// status; DD_ERR_ROW for a row that is not listed.
int16_t dd_set_write_value(const char* text, int row, bool flip_radix);
// Moves every node-relative value from node `from` to node `to`: adds (to - from) to the
// low 32 bits of its file value (the EDS build also copies it into a writable object's
// write value, which then fits again). A freshly loaded file holds its values for node 0.
void dd_shift_node_values(uint8_t from, uint8_t to);
// True while a transfer of a listed object waits on the bus.
bool dd_transfer_in_progress();

// DCF build: the identity the loaded file describes.
extern DdIdentity dd_file_identity;
// EDS build: device type from object 0x1000 sub 0 of the loaded file.
extern bool dd_device_type_defined;
extern uint32_t dd_device_type;
// EDS build's octet-string buffers: the last upload and the prepared download.
extern uint8_t octet_up_buf[DD_OCTET_MAX];
extern uint16_t octet_up_len;
extern uint8_t octet_down_buf[DD_OCTET_MAX];
extern uint16_t octet_down_len;

DD_BUILD_END
