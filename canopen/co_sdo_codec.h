// SDO frames on the wire: the command specifiers and the one codec of the 8 data bytes,
// the same in every build of the library (the SDO client and the bus monitor's decoding
// both use it).
//
//   SdoMsg m{};
//   m.cs = CO_SDO_CCS_UP_INI; m.index = 0x1018; m.subindex = 1;
//   co_sdo_encode(&m, frame.data);               // 40 18 10 01 00 00 00 00
//   co_sdo_decode(answer.data, &m);              // a server's answer
//   co_sdo_decode_request(request.data, &m);     // a client's request
#pragma once
#include <cstdint>

// Command specifiers, bits 7..5 of data byte 0. Requests of the client:
constexpr uint8_t CO_SDO_CCS_DN_SEG = 0;  // download segment request
constexpr uint8_t CO_SDO_CCS_DN_INI = 1;  // initiate download request
constexpr uint8_t CO_SDO_CCS_UP_INI = 2;  // initiate upload request
constexpr uint8_t CO_SDO_CCS_UP_SEG = 3;  // upload segment request
// Answers of the server:
constexpr uint8_t CO_SDO_SCS_UP_SEG = 0;  // upload segment response
constexpr uint8_t CO_SDO_SCS_DN_SEG = 1;  // download segment response
constexpr uint8_t CO_SDO_SCS_UP_INI = 2;  // initiate upload response
constexpr uint8_t CO_SDO_SCS_DN_INI = 3;  // initiate download response
// Both directions:
constexpr uint8_t CO_SDO_CS_ABORT = 4;  // abort transfer
// Block transfers (not used by the client; named for decoding). Client: 5 block upload,
// 6 block download; server: 5 block download, 6 block upload.
constexpr uint8_t CO_SDO_CCS_BLOCK_UP = 5;
constexpr uint8_t CO_SDO_CCS_BLOCK_DN = 6;
constexpr uint8_t CO_SDO_SCS_BLOCK_DN = 5;
constexpr uint8_t CO_SDO_SCS_BLOCK_UP = 6;

// The command specifier of a frame whose data byte 0 is b0.
constexpr uint8_t co_sdo_command(uint8_t b0) { return b0 >> 5; }

// One SDO frame, decoded (co_sdo_decode) or to be encoded (co_sdo_encode).
struct SdoMsg {
    uint8_t cs;      // command specifier, bits 7..5 of data byte 0
    uint16_t index;  // multiplexer of initiate and abort frames
    uint8_t subindex;
    uint8_t n;       // unused data bytes
    uint8_t c_or_s;  // c in segment frames, s in initiate frames
    uint8_t e;
    uint8_t t;
    uint8_t data[7];  // segment data, or initiate data / size / abort code in bytes 0..3
};

// Encoding covers the client's frames (cs 1 initiate download, 0 download segment, 3 upload
// segment, 2 initiate upload, 4 abort); co_sdo_decode reads the server's answers,
// co_sdo_decode_request the client's requests.
void co_sdo_encode(const SdoMsg* msg, uint8_t out[8]);
void co_sdo_decode(const uint8_t in[8], SdoMsg* msg);
void co_sdo_decode_request(const uint8_t in[8], SdoMsg* msg);
