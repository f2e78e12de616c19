// The SDO frame codec: data byte 0's fields, the multiplexer and the data bytes.
#include "co_sdo_codec.h"
#include <cstring>
#include "le_bytes.h"

namespace {

// Layout of data byte 0. The command specifier is bits 7..5 in every frame (co_sdo_command);
// the other fields depend on it.
constexpr int CS_SHIFT = 5;
constexpr int T_SHIFT = 4;      // toggle bit of segment frames
constexpr int SEG_N_SHIFT = 1;  // unused bytes of a segment, 3 bits
constexpr uint8_t SEG_N_MASK = 7;
constexpr int INI_N_SHIFT = 2;  // unused bytes of an expedited initiate, 2 bits
constexpr uint8_t INI_N_MASK = 3;
constexpr int E_SHIFT = 1;        // expedited
constexpr uint8_t FLAG_MASK = 1;  // c of segments, s of initiates, e and t: one bit each

// A request has the layout of the answer with the same fields: a download segment that of
// an upload segment (t, n, c, 7 data bytes), an initiate download that of an initiate
// upload response (e, s, n), an upload segment request that of a download segment
// response (t only), an initiate upload that of an initiate download response (the
// multiplexer only). Indexed by the request's specifier.
constexpr uint8_t ANSWER_OF_SAME_LAYOUT[8] = {
    CO_SDO_SCS_UP_SEG, CO_SDO_SCS_UP_INI, CO_SDO_SCS_DN_INI, CO_SDO_SCS_DN_SEG, CO_SDO_CS_ABORT, 5, 6, 7};

}  // namespace

void co_sdo_encode(const SdoMsg* m, uint8_t out[8]) {
    std::memset(out, 0, 8);
    const uint8_t cs = m->cs & 7;
    const uint8_t t = static_cast<uint8_t>((m->t & FLAG_MASK) << T_SHIFT);
    switch (cs) {
    case CO_SDO_CCS_DN_SEG:
        out[0] =
            static_cast<uint8_t>(cs << CS_SHIFT | t | (m->n & SEG_N_MASK) << SEG_N_SHIFT | (m->c_or_s & FLAG_MASK));
        std::memcpy(out + 1, m->data, 7);
        return;
    case CO_SDO_CCS_UP_SEG:
        out[0] = static_cast<uint8_t>(cs << CS_SHIFT | t);
        return;
    case CO_SDO_CCS_DN_INI:
    case CO_SDO_CCS_UP_INI:
        out[0] = static_cast<uint8_t>(cs << CS_SHIFT | (m->n & INI_N_MASK) << INI_N_SHIFT |
                                      (m->e & FLAG_MASK) << E_SHIFT | (m->c_or_s & FLAG_MASK));
        break;
    default:  // abort, and any other specifier in the multiplexer layout
        out[0] = static_cast<uint8_t>(cs << CS_SHIFT);
        break;
    }
    le_put_u16(out + 1, m->index);
    out[3] = m->subindex;
    std::memcpy(out + 4, m->data, 4);
}

void co_sdo_decode(const uint8_t in[8], SdoMsg* m) {
    *m = SdoMsg{};
    const uint8_t b0 = in[0];
    m->cs = co_sdo_command(b0);
    switch (m->cs) {
    case CO_SDO_SCS_UP_SEG:
        m->c_or_s = b0 & FLAG_MASK;
        m->n = (b0 >> SEG_N_SHIFT) & SEG_N_MASK;
        m->t = (b0 >> T_SHIFT) & FLAG_MASK;
        std::memcpy(m->data, in + 1, 7);
        return;
    case CO_SDO_SCS_DN_SEG:
        m->t = (b0 >> T_SHIFT) & FLAG_MASK;
        std::memcpy(m->data, in + 1, 7);
        return;
    case CO_SDO_SCS_UP_INI:
        m->e = (b0 >> E_SHIFT) & FLAG_MASK;
        m->c_or_s = b0 & FLAG_MASK;
        if (m->c_or_s) m->n = (b0 >> INI_N_SHIFT) & INI_N_MASK;
        break;
    default:  // initiate download response, abort (code in data 0..3), anything else
        break;
    }
    m->index = le_u16(in + 1);
    m->subindex = in[3];
    std::memcpy(m->data, in + 4, 4);
}

void co_sdo_decode_request(const uint8_t in[8], SdoMsg* m) {
    const uint8_t cs = co_sdo_command(in[0]);
    uint8_t as_answer[8];
    std::memcpy(as_answer, in, 8);
    as_answer[0] = static_cast<uint8_t>(ANSWER_OF_SAME_LAYOUT[cs] << CS_SHIFT | (in[0] & 0x1F));
    co_sdo_decode(as_answer, m);
    m->cs = cs;
}
