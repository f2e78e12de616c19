// Session settings of a plug-in as one table: each key names its kind, stored width,
// default, the range a restored value must lie in, and the variable that holds it. The
// helpers restore, default and save them all.
//
//   static char dcf_name[KIT_TEXT_BUF];
//   static uint8_t node_min;
//   static const SessionKey keys[] = {
//       kit_key_u32("kalv_sdo_timeout", &co_sdo_timeout_ms, 600)
//           .or_default(1, INT32_MAX, "Kalvet: session value of kalv_sdo_timeout is not a timeout; 600 ms used"),
//       kit_key_text("kalv_dcffile_name", dcf_name),
//       kit_key_u8("tess_nodeidmin", &node_min, 1).clamped(1, 127),
//   };
//   kit_session_defaults(keys);                         // in qvpg_init
//   kit_session_load(keys, what, key, value);           // in qvpg_load_session
//   kit_session_save(keys, session);                    // in qvpg_save_session
//
// A plug-in built on kit_plugin.h names its table in its declaration and calls none of these.
#pragma once
#include <cstddef>
#include <cstdint>

// Text settings live in 512-byte buffers and hold at most 511 bytes.
constexpr size_t KIT_TEXT_BUF = 512;
// Integers are formatted into a buffer of this size before they are saved.
constexpr size_t KIT_INT_TEXT_BUF = 256;

enum class SessionKind : uint8_t { Int, Text };

// What a restored integer outside its key's range becomes.
enum class OutOfRange : uint8_t {
    Clamp,        // the nearest end of the range
    KeepDefault,  // the key's default, and the key's report line goes to qv_error
};

struct SessionKey {
    const char* key;
    SessionKind kind;
    uint8_t width;   // stored width in bits: 8, 16 or 32 (integers); 0 for texts
    bool is_signed;  // 32-bit integers only: signed storage
    int32_t def;     // default of an integer; texts default to empty
    void* storage;   // uint8_t / uint16_t / (u)int32_t, or char[KIT_TEXT_BUF]
    // Range of a restored integer, checked on the value read from the session before it is
    // narrowed to the stored width. The full int range means no check.
    int32_t min = INT32_MIN;
    int32_t max = INT32_MAX;
    OutOfRange out_of_range = OutOfRange::Clamp;
    const char* report = nullptr;  // KeepDefault: the one line the host's error output gets

    // This key with a restored value kept in lo..hi by clamping.
    constexpr SessionKey clamped(int32_t lo, int32_t hi) const {
        SessionKey k = *this;
        k.min = lo;
        k.max = hi;
        k.out_of_range = OutOfRange::Clamp;
        return k;
    }
    // This key with a restored value outside lo..hi replaced by the default and reported.
    constexpr SessionKey or_default(int32_t lo, int32_t hi, const char* line) const {
        SessionKey k = *this;
        k.min = lo;
        k.max = hi;
        k.out_of_range = OutOfRange::KeepDefault;
        k.report = line;
        return k;
    }
};

constexpr SessionKey kit_key_u8(const char* key, uint8_t* v, int32_t def) {
    return {key, SessionKind::Int, 8, false, def, v};
}
constexpr SessionKey kit_key_u16(const char* key, uint16_t* v, int32_t def) {
    return {key, SessionKind::Int, 16, false, def, v};
}
constexpr SessionKey kit_key_u32(const char* key, uint32_t* v, int32_t def) {
    return {key, SessionKind::Int, 32, false, def, v};
}
constexpr SessionKey kit_key_i32(const char* key, int32_t* v, int32_t def) {
    return {key, SessionKind::Int, 32, true, def, v};
}
constexpr SessionKey kit_key_text(const char* key, char (&buf)[KIT_TEXT_BUF]) {
    return {key, SessionKind::Text, 0, false, 0, buf};
}

// Current value of an integer setting, as it is saved ("%d" of this).
int kit_session_int(const SessionKey& k);
// Store an int into the setting, narrowed to its stored width (low bits kept).
void kit_session_set_int(const SessionKey& k, int value);

// Every integer to its default, every text empty.
void kit_session_defaults(const SessionKey* keys, size_t count);

// One qvpg_load_session call. what = 1: the value of a known key is stored. Integers go
// through qvpg_keyval_get_int, then the key's range rule, then are narrowed; texts are cut
// to 511 bytes without splitting a UTF-8 sequence and always terminated. Returns the index
// of the key that was set, or -1 (what != 1, unknown key, null key).
int kit_session_load(const SessionKey* keys, size_t count, int what, const char* key, const char* value);

// Every key in table order through qvpg_save_key: integers as "%d", texts as stored.
void kit_session_save(const SessionKey* keys, size_t count, void* session);

// Array forms.
template <size_t N>
void kit_session_defaults(const SessionKey (&keys)[N]) {
    kit_session_defaults(keys, N);
}
template <size_t N>
int kit_session_load(const SessionKey (&keys)[N], int what, const char* key, const char* value) {
    return kit_session_load(keys, N, what, key, value);
}
template <size_t N>
void kit_session_save(const SessionKey (&keys)[N], void* session) {
    kit_session_save(keys, N, session);
}

// Copy a text into a KIT_TEXT_BUF buffer by the same rule as a loaded text setting.
void kit_copy_text(char (&buf)[KIT_TEXT_BUF], const char* text);
