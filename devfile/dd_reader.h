// EDS/DCF reader: loads one CANopen device description file into an object list (one
// entry per object or sub-object), keeps up to ten numbered errors with line numbers, and
// reads, writes and node-adjusts the listed objects. Kalvet's build (DD_VARIANT 1) reads
// DCF files and lists the read-write parameters that carry values; Tessaro's build
// (DD_VARIANT 2) reads EDS files and lists every VAR object.
//
//   dd_load("device.dcf");                    // replaces the loaded file
//   for (int n = 1; n <= dd_error_count(); ++n) { char t[DD_ERROR_TEXT_SIZE]; dd_error_text(n, t); }
//   dd_apply_node(5);                         // $NODEID values follow node 5; co_node_id = 5
//   DdRowText row;
//   for (int r = 1; dd_row_text(&row, r) == 0; ++r) { ... }
//   dd_write_object(1);                       // SDO download; outcome in the object
//   dd_free();
//
// A transfer waits in the main loop, so handlers may run inside it. While one is in
// progress dd_load refuses with DD_ERR_BUSY and dd_free is deferred to its end: a
// transfer never writes into tables that were freed or replaced under it.
#pragma once
#include <cstdint>
#include "dd_variant.h"
#include "val_text.h"

// Object flags.
constexpr uint16_t DD_PDO = 0x0001;      // Tessaro: PDOMapping=1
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
constexpr int16_t DD_ERR_BUSY = -911;    // refused: a transfer of this reader is in progress

constexpr int DD_MAX_ERRORS = 10;        // plus one final "Too many errors" entry
constexpr int DD_ERROR_TEXT_SIZE = 200;
constexpr int DD_LINE_MAX = 255;         // characters of a line that take part
constexpr int DD_FIELD_SIZE = 84;
constexpr uint16_t DD_OCTET_MAX = 252;   // Tessaro's octet-string buffers

struct DdObject {
    uint16_t index;
    uint8_t subindex;
    char name[dd_cfg.name_size];
    char denotation[DD_FIELD_SIZE];  // Kalvet; empty in Tessaro
    uint16_t data_type;
    uint16_t flags;
    uint8_t radix;                   // 16, 10 or 0
    int32_t value_index;             // value or string record, -1 while none
    int16_t result;                  // 1 before the first transfer, else the SDO result
    uint32_t abort_code;
};

// Value record of an object that is not VISIBLE_STRING. `file` holds the value given in the
// file (Kalvet's file value, Tessaro's default value); `write` is Tessaro's write value.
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
};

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
    char denotation[DD_FIELD_SIZE];  // Kalvet
    char data_type[VAL_NAME_SIZE];
    char radix[4];
    char access[4];
    char pdo[4];                     // Tessaro
    char default_value[DD_FIELD_SIZE];  // Tessaro
    char read_value[DD_FIELD_SIZE];
    char file_value[DD_FIELD_SIZE];  // Kalvet: file value; Tessaro: write value
    char transaction[31];
    uint16_t flags;
    uint16_t type;                   // Tessaro
    uint8_t radix_value;
    int16_t result;                  // Kalvet
    uint32_t abort_code;             // Kalvet
};

// Loads a file (name in the local 8-bit encoding), replacing the previous one. Errors go
// to the error list. Returns 0, or DD_ERR_BUSY (nothing changed) during a transfer.
int16_t dd_load(const char* file_name);
// Frees the tables; deferred to the end of a transfer in progress (returns DD_ERR_BUSY then).
int16_t dd_free();

// Appends to the error list: up to 10 entries, then one "Too many errors", then nothing.
int16_t dd_add_error(int16_t code, int32_t line);
int dd_error_count();
const DdError* dd_error(int n);            // 1-based; nullptr outside the list
// Text of error n (1-based) into a 200-character buffer.
void dd_error_text(int n, char out[DD_ERROR_TEXT_SIZE]);

int dd_object_count();
const DdObject* dd_object(int row);        // 1-based; nullptr outside the list
const DdValueRecord* dd_value_record(int row);   // nullptr for VISIBLE_STRING and bad rows
const DdStringRecord* dd_string_record(int row); // nullptr unless VISIBLE_STRING

int16_t dd_row_text(DdRowText* out, int row);   // 0 or DD_ERR_ROW

// Transfers with the selected node (co_node_id). Return 0 when the transfer ran (its
// outcome is in the object's result and abort code) or a reader code.
int16_t dd_read_object(int row);
int16_t dd_write_object(int row);
// Flips the radix between 16 and 10 (0 stays); 0 or DD_ERR_ROW.
int16_t dd_flip_radix(int row);
// Tessaro: flip the radix (flip set), or parse text into the write value.
int16_t dd_set_write_value(const char* text, int row, bool flip_radix);
// Adds (node_id - co_node_id) to every node-relative value and selects node_id (<= 127).
void dd_apply_node(uint8_t node_id);
// True while dd_read_object or dd_write_object waits on the bus.
bool dd_transfer_in_progress();

// Kalvet: the identity the loaded DCF describes.
extern DdIdentity dd_file_identity;
// Tessaro: device type from object 0x1000 sub 0 of the loaded EDS.
extern bool dd_device_type_defined;
extern uint32_t dd_device_type;
// Tessaro: set by the network scan; loading during a scan keeps the selected node.
extern bool scan_running;
// Tessaro's octet-string buffers: the last upload and the prepared download.
extern uint8_t octet_up_buf[DD_OCTET_MAX];
extern uint16_t octet_up_len;
extern uint8_t octet_down_buf[DD_OCTET_MAX];
extern uint16_t octet_down_len;
