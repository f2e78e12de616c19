// Vorrin's device protocol: the value store of the HV DAC (CiA 401 analogue inputs and the
// 128 ADC channels), the decoding of the device's PDO and emergency frames into it, the
// identity check, and the texts of the device message and identity lines.
//
//   vr_proto_reset();                       // no value known, ADC PDO bases unset
//   if (identity accepted) vr_set_adc_bases(node);
//   vr_frame(msg);                          // the frames handler: stores numbers only
//   if (vr_values_changed == 1) { vr_values_changed = 0; ...draw... }   // in the tick
//
// No widgets here, and nothing is sent: the frames handler stores, the tick draws.
#pragma once
#include <cstddef>
#include <cstdint>
#include "can_msg.h"
#include "hv_dac.h"

// An ADC PDO base that belongs to no device: every base after a reset, and for node-IDs
// without ADC PDOs.
constexpr uint32_t VR_ADC_BASE_UNSET = HV_DAC_ADC_COB_FIRST;

// device_event codes of the device message line besides HV_EVENT_PDO_LENGTH (a PDO of the
// node shorter than 8 bytes) and HV_EVENT_EMCY (an emergency frame arrived).
constexpr int16_t VR_EVENT_EMCY_LENGTH = -30;  // an emergency frame of the node too short for its code

// values_changed: 1 = draw the values at the next status refresh; 0xFF = display reset,
// nothing to draw until a value arrives.
constexpr uint8_t VR_VALUES_REDRAW = 1;
constexpr uint8_t VR_VALUES_NONE = 0xFF;

// The value store, written by the frames handler and the SDO reads.
extern int32_t vr_analog_input[HV_DAC_INPUTS];
extern int32_t vr_adc_value[HV_DAC_CHANNELS];  // channel ch at position ch - 1
// True for a value the device gave (by PDO or a successful SDO read) since the last reset;
// a value it never gave is shown as no value, not as a reading of 0.
extern bool vr_analog_known[HV_DAC_INPUTS];
extern bool vr_adc_known[HV_DAC_CHANNELS];
extern uint32_t vr_adc_pdo_base[HV_DAC_ADC_BLOCKS];  // first COB-ID of each ADC range
extern uint8_t vr_values_changed;
// Pending device message: 0, HV_EVENT_PDO_LENGTH, HV_EVENT_EMCY or VR_EVENT_EMCY_LENGTH.
extern int16_t vr_device_event;
extern uint16_t vr_emcy_code;
extern uint8_t vr_emcy_register;

// Every value 0 and not known, the four ADC bases unset, no event pending, values_changed
// 0xFF. The ADC values are cleared too, so that a row the next device does not answer for
// never shows a reading of the device before.
void vr_proto_reset();
// ADC PDO bases of a device identified on `node`: hv_dac_adc_cob_id of its four blocks for
// nodes 1..7; every other node leaves them unset.
void vr_set_adc_bases(uint8_t node);
// True while the ADC PDO bases belong to an identified device (node 1..7).
bool vr_adc_bases_set();

// Decodes one received frame of `node` (1..127) into the store: emergency 0x080 + node,
// CiA 401 TPDO2..4 (0x280/0x380/0x480 + node, analogue inputs 0..5), and the ADC PDOs
// (two channels a frame) once the bases are set. Returns true when the frame was one of
// these; everything else, and every frame while node is 0, is left to the library.
bool vr_decode_frame(const CanMsg& msg, uint8_t node);
// The frames handler: one received frame that passed the common filter, decoded for the
// selected node co_node_id; everything vr_decode_frame leaves goes to the library (error
// control, SDO answers).
void vr_frame(const CanMsg& m);

// The identity check of hv_dac.h: the maker's vendor ID and device type (bits 23..31
// ignored), product family 0091h.
bool vr_identity_accepted(uint32_t device_type, uint32_t vendor, uint32_t product);

// Identity line of report row 3 (at most 299 characters): node, type, vendor, product, then
// revision and serial only where given (nullptr: that read failed).
void vr_identity_line(char* out, size_t size, uint8_t node, uint32_t device_type, uint32_t vendor, uint32_t product,
                      const uint32_t* revision, const uint32_t* serial);

// The text of an emergency code, e.g. 0x8181 "CAN hardware overrun".
const char* vr_emcy_text(uint16_t code);
// Device message of report row 1 for `event` (with the stored emergency code and register);
// returns the row's background colour name.
const char* vr_device_message(int16_t event, uint16_t emcy_code, uint8_t emcy_register, char* out, size_t size);
