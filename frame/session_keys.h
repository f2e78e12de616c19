// Session settings of a plug-in as one table: each key names its kind, stored width,
// default and the variable that holds it. The helpers restore, default and save them all.
//
//   static char dcf_name[QV_TEXT_BUF];
//   static const SessionKey keys[] = {
//       qv_key_u32("kalv_sdo_timeout", &co_sdo_timeout_ms, 600),
//       qv_key_text("kalv_dcffile_name", dcf_name),
//   };
//   qv_session_defaults(keys);                         // in qvpg_init
//   qv_session_load(keys, what, key, value);           // in qvpg_load_session
//   qv_session_save(keys, session);                    // in qvpg_save_session
#pragma once
#include <cstddef>
#include <cstdint>

// Text settings live in 512-byte buffers and hold at most 511 bytes.
constexpr size_t QV_TEXT_BUF = 512;
// Integers are formatted into a buffer of this size before they are saved.
constexpr size_t QV_INT_TEXT_BUF = 256;

enum class SessionKind : uint8_t { Int, Text };

struct SessionKey {
    const char* key;
    SessionKind kind;
    uint8_t width;      // stored width in bits: 8, 16 or 32 (integers); 0 for texts
    bool is_signed;     // 32-bit integers only: signed storage
    int32_t def;        // default of an integer; texts default to empty
    void* storage;      // uint8_t / uint16_t / (u)int32_t, or char[QV_TEXT_BUF]
};

constexpr SessionKey qv_key_u8(const char* key, uint8_t* v, int32_t def) {
    return {key, SessionKind::Int, 8, false, def, v};
}
constexpr SessionKey qv_key_u16(const char* key, uint16_t* v, int32_t def) {
    return {key, SessionKind::Int, 16, false, def, v};
}
constexpr SessionKey qv_key_u32(const char* key, uint32_t* v, int32_t def) {
    return {key, SessionKind::Int, 32, false, def, v};
}
constexpr SessionKey qv_key_i32(const char* key, int32_t* v, int32_t def) {
    return {key, SessionKind::Int, 32, true, def, v};
}
constexpr SessionKey qv_key_text(const char* key, char (&buf)[QV_TEXT_BUF]) {
    return {key, SessionKind::Text, 0, false, 0, buf};
}

// Current value of an integer setting, as it is saved ("%d" of this).
int qv_session_int(const SessionKey& k);
// Store an int into the setting, narrowed to its stored width (low bits kept).
void qv_session_set_int(const SessionKey& k, int value);

// Every integer to its default, every text empty.
void qv_session_defaults(const SessionKey* keys, size_t count);

// One qvpg_load_session call. what = 1: the value of a known key is stored (integers
// through qvpg_keyval_get_int, then narrowed; texts cut to 511 bytes without splitting a
// UTF-8 sequence, always terminated). Returns the index of the key that was set, or -1
// (what != 1, unknown key, null key).
int qv_session_load(const SessionKey* keys, size_t count, int what, const char* key,
                    const char* value);

// Every key in table order through qvpg_save_key: integers as "%d", texts as stored.
void qv_session_save(const SessionKey* keys, size_t count, void* session);

// Array forms.
template <size_t N>
void qv_session_defaults(const SessionKey (&keys)[N]) {
    qv_session_defaults(keys, N);
}
template <size_t N>
int qv_session_load(const SessionKey (&keys)[N], int what, const char* key, const char* value) {
    return qv_session_load(keys, N, what, key, value);
}
template <size_t N>
void qv_session_save(const SessionKey (&keys)[N], void* session) {
    qv_session_save(keys, N, session);
}

// Copy a text into a QV_TEXT_BUF buffer by the same rule as a loaded text setting.
void qv_copy_text(char (&buf)[QV_TEXT_BUF], const char* text);
