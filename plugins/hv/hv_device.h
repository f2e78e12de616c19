// The high-voltage power supply as its two consoles, Mirsk and Ostrel, show it: the texts of
// its status codes and emergency messages, the SDO error text, and SDO access to the node
// co_node_id (older CANopen library build). Texts are UTF-8, so GTK can take them as they are
// under any process locale. The supply's objects and constants are in hv_supply.h.
//
//   HvIdentity id;
//   if (hv_read_identity(&id) != CO_OK) {                 // 1000h.0, 1018h.1, 1018h.2
//       char text[HV_SDO_TEXT_SIZE];
//       hv_sdo_error_text(text, sizeof text);             // names the failed object
//   } else if (!hv_identity_ok(id)) {
//       show(hv_status_text(ST_NODE_WRONG_DEVICE));
//   }
//   char line[HV_EMCY_LINE_SIZE];
//   hv_emcy_line(line, sizeof line, 0x2381, 0x01);        // emergency message received ...
//   const char* icon = hv_emcy_is_error_reset(0x2381) ? "gtk-yes" : "gtk-dialog-warning";
#pragma once
#include <cstddef>
#include <cstdint>
#include "hv_supply.h"
#include "st_status.h"

// Buffer sizes in bytes: room for 400 and 300 characters of two UTF-8 bytes each.
constexpr size_t HV_EMCY_LINE_SIZE = 800;
constexpr size_t HV_SDO_TEXT_SIZE = 600;

// "Undefined": the text of an unknown or lost NMT state in both consoles.
extern const char HV_TEXT_UNDEFINED[];

struct HvIdentity {
    uint32_t device_type;   // 1000h sub 0
    uint32_t vendor_id;     // 1018h sub 1
    uint32_t product_code;  // 1018h sub 2
};

// hv_psu_identity_ok of a read identity.
bool hv_identity_ok(const HvIdentity& id);

// Text of HV_EVENT_PDO_LENGTH or of a node error the consoles report (ST_NODE_NO_BOOTUP,
// ST_NODE_WRONG_DEVICE, ST_NODE_NMT_STATE); nullptr for any other code (HV_EVENT_EMCY is shown
// with hv_emcy_line).
const char* hv_status_text(int16_t status);

// The consoles' wording of the kit's status lines: the node errors above, the network errors
// and the SDO error text. Ostrel's status list look is made of them.
extern const StTable<StCodeText> hv_node_errors;
extern const StTable<StCodeText> hv_sdo_causes;
extern const StWording hv_wording;

// Description of an emergency error code ("???" for a code the supplies do not send).
const char* hv_emcy_description(uint16_t code);
// True for the codes that report a cleared error: high byte 00h, except 0080h.
bool hv_emcy_is_error_reset(uint16_t code);
// "<emergency message received> XXXXh;    <description>;    <error register> XXh" into out
// (always terminated; HV_EMCY_LINE_SIZE holds every line).
void hv_emcy_line(char* out, size_t size, uint16_t code, uint8_t error_register);

// The SDO error text of the last hv_sdo_read / hv_sdo_write: its index and sub-index, then the
// abort code (CO_ERR_ABORTED), the timeout text (CO_ERR_TIMEOUT) or the result code.
void hv_sdo_error_text(char* out, size_t size);
// The same for a given object and outcome.
void hv_sdo_error_text(char* out, size_t size, uint16_t index, uint8_t subindex, int16_t result, uint32_t abort_code);
// The object and outcome of the last hv_sdo_read / hv_sdo_write.
StSdoError hv_sdo_last_error();

// SDO access to co_node_id. Both keep the object for the error text, refuse a node-ID outside
// 1..127 with CO_ERR_NODE (nothing sent) and leave the outcome in co_sdo_result and
// co_sdo_abort_code. Values travel little-endian; `size` is 1..4 bytes.
// A read fills *value zero-extended from the bytes received (0 on failure).
int16_t hv_sdo_read(uint16_t index, uint8_t subindex, uint32_t* value, uint32_t size);
int16_t hv_sdo_write(uint16_t index, uint8_t subindex, uint32_t value, uint32_t size);
// Reads 1000h sub 0, 1018h sub 1 and 1018h sub 2 (4 bytes each), stopping at the first
// failure, whose result it returns (co_sdo_result and the error text then name that object).
int16_t hv_read_identity(HvIdentity* id);
