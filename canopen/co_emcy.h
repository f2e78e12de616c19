// Texts of the CiA 301 emergency error codes: the classes ("20xx"), their sub-classes
// ("21xx") and single codes, in the order of the reference outline. The bus monitor names an
// emergency by the most specific entry that covers its code.
//
//   const char* t = co_emcy_text(0x8130);   // "Life guard error or heartbeat error"
//   co_emcy_text(0x2381);                   // "Current, CANopen device output side" (23xx)
#pragma once
#include <cstdint>

enum CoEmcyLevel : uint8_t {
    CO_EMCY_CLASS,     // code = high byte 00, 0 to 9 times 10h, F0h or FFh: the whole class
    CO_EMCY_SUBCLASS,  // code = one high byte: every code with that high byte
    CO_EMCY_CODE,      // one code
};

struct CoEmcyText {
    uint16_t code;  // low byte 0 for classes and sub-classes
    CoEmcyLevel level;
    const char* text;
};

inline constexpr CoEmcyText co_emcy_texts[] = {
    {0x0000, CO_EMCY_CLASS, "Error reset or no error"},
    {0x0000, CO_EMCY_CODE, "Error reset or no error"},
    {0x1000, CO_EMCY_CLASS, "Generic error"},
    {0x1000, CO_EMCY_CODE, "Generic error"},
    {0x2000, CO_EMCY_CLASS, "Current"},
    {0x2100, CO_EMCY_SUBCLASS, "Current, CANopen device input side"},
    {0x2100, CO_EMCY_CODE, "Current, CANopen device input side - generic"},
    {0x2200, CO_EMCY_SUBCLASS, "Current inside the CANopen device"},
    {0x2200, CO_EMCY_CODE, "Current inside the CANopen device - generic"},
    {0x2300, CO_EMCY_SUBCLASS, "Current, CANopen device output side"},
    {0x2300, CO_EMCY_CODE, "Current, CANopen device output side - generic"},
    {0x3000, CO_EMCY_CLASS, "Voltage"},
    {0x3000, CO_EMCY_CODE, "Voltage - generic error"},
    {0x3100, CO_EMCY_SUBCLASS, "Mains voltage"},
    {0x3100, CO_EMCY_CODE, "Mains voltage - generic"},
    {0x3200, CO_EMCY_SUBCLASS, "Voltage inside the CANopen device"},
    {0x3200, CO_EMCY_CODE, "Voltage inside the CANopen device - generic"},
    {0x3300, CO_EMCY_SUBCLASS, "Output voltage"},
    {0x3300, CO_EMCY_CODE, "Output voltage - generic"},
    {0x4000, CO_EMCY_CLASS, "Temperature"},
    {0x4000, CO_EMCY_CODE, "Temperature - generic error"},
    {0x4100, CO_EMCY_SUBCLASS, "Ambient temperature"},
    {0x4100, CO_EMCY_CODE, "Ambient temperature - generic"},
    {0x4200, CO_EMCY_SUBCLASS, "CANopen device temperature"},
    {0x4200, CO_EMCY_CODE, "Device temperature - generic"},
    {0x5000, CO_EMCY_CLASS, "CANopen device hardware"},
    {0x5000, CO_EMCY_CODE, "CANopen device hardware - generic error"},
    {0x6000, CO_EMCY_CLASS, "CANopen device software"},
    {0x6000, CO_EMCY_CODE, "CANopen device software - generic error"},
    {0x6100, CO_EMCY_SUBCLASS, "Internal software"},
    {0x6100, CO_EMCY_CODE, "Internal software - generic"},
    {0x6200, CO_EMCY_SUBCLASS, "User software"},
    {0x6200, CO_EMCY_CODE, "User software - generic"},
    {0x6300, CO_EMCY_SUBCLASS, "Data set"},
    {0x6300, CO_EMCY_CODE, "Data set - generic"},
    {0x7000, CO_EMCY_CLASS, "Additional modules"},
    {0x7000, CO_EMCY_CODE, "Additional modules - generic error"},
    {0x8000, CO_EMCY_CLASS, "Monitoring"},
    {0x8000, CO_EMCY_CODE, "Monitoring - generic error"},
    {0x8100, CO_EMCY_SUBCLASS, "Communication"},
    {0x8100, CO_EMCY_CODE, "Communication - generic"},
    {0x8110, CO_EMCY_CODE, "CAN overrun (objects lost)"},
    {0x8120, CO_EMCY_CODE, "CAN in error passive mode"},
    {0x8130, CO_EMCY_CODE, "Life guard error or heartbeat error"},
    {0x8140, CO_EMCY_CODE, "Recovered from bus off"},
    {0x8150, CO_EMCY_CODE, "CAN-ID collision"},
    {0x8200, CO_EMCY_SUBCLASS, "Protocol error"},
    {0x8200, CO_EMCY_CODE, "Protocol error - generic"},
    {0x8210, CO_EMCY_CODE, "PDO not processed due to length error"},
    {0x8220, CO_EMCY_CODE, "PDO length exceeded"},
    {0x8230, CO_EMCY_CODE, "DAM MPDO not processed, destination object not available"},
    {0x8240, CO_EMCY_CODE, "Unexpected SYNC data length"},
    {0x8250, CO_EMCY_CODE, "RPDO timeout"},
    {0x9000, CO_EMCY_CLASS, "External error"},
    {0x9000, CO_EMCY_CODE, "External error - generic error"},
    {0xF000, CO_EMCY_CLASS, "Additional functions"},
    {0xF000, CO_EMCY_CODE, "Additional functions - generic error"},
    {0xFF00, CO_EMCY_CLASS, "CANopen device specific"},
    {0xFF00, CO_EMCY_CODE, "Device specific - generic error"},
};

// The text of the most specific entry covering `code`: the code itself, else its sub-class
// (same high byte), else its class (same high byte, as 00xx and FFxx, or the same high
// nibble, as 20xx for 24xx); nullptr when nothing covers it (the classes A to E).
constexpr const char* co_emcy_text(uint16_t code) {
    const uint16_t high = code & 0xFF00;
    const char* subclass = nullptr;
    const char* class_byte = nullptr;
    const char* class_nibble = nullptr;
    for (const CoEmcyText& t : co_emcy_texts) {
        if (t.level == CO_EMCY_CODE && t.code == code) return t.text;
        if (t.level == CO_EMCY_SUBCLASS && t.code == high) subclass = t.text;
        if (t.level == CO_EMCY_CLASS && t.code == high) class_byte = t.text;
        if (t.level == CO_EMCY_CLASS && t.code == (code & 0xF000)) class_nibble = t.text;
    }
    return subclass ? subclass : class_byte ? class_byte : class_nibble;
}
