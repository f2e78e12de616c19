// Restoring, defaulting and saving a plug-in's session settings from its key table.
#include "session_keys.h"
#include <cstring>
#include <glib.h>
#include "host_api.h"

int kit_session_int(const SessionKey& k) {
    switch (k.width) {
    case 8:
        return *static_cast<const uint8_t*>(k.storage);
    case 16:
        return *static_cast<const uint16_t*>(k.storage);
    default:
        if (k.is_signed) return *static_cast<const int32_t*>(k.storage);
        // Formatted with "%d" like the signed form: values above INT_MAX show negative.
        return static_cast<int32_t>(*static_cast<const uint32_t*>(k.storage));
    }
}

void kit_session_set_int(const SessionKey& k, int value) {
    switch (k.width) {
    case 8:
        *static_cast<uint8_t*>(k.storage) = static_cast<uint8_t>(value);
        break;
    case 16:
        *static_cast<uint16_t*>(k.storage) = static_cast<uint16_t>(value);
        break;
    default:
        if (k.is_signed)
            *static_cast<int32_t*>(k.storage) = value;
        else
            *static_cast<uint32_t*>(k.storage) = static_cast<uint32_t>(value);
        break;
    }
}

void kit_copy_text(char (&buf)[KIT_TEXT_BUF], const char* text) {
    if (text == nullptr) text = "";
    size_t n = strnlen(text, KIT_TEXT_BUF);
    if (n > KIT_TEXT_BUF - 1) {
        n = KIT_TEXT_BUF - 1;
        // Do not keep the first bytes of a UTF-8 sequence whose rest was cut off: the
        // text goes to GTK later, which must never see undecodable bytes.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

void kit_session_defaults(const SessionKey* keys, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (keys[i].kind == SessionKind::Text)
            static_cast<char*>(keys[i].storage)[0] = '\0';
        else
            kit_session_set_int(keys[i], keys[i].def);
    }
}

namespace {

// The value a restored integer is stored as, by the key's range rule.
int in_range(const SessionKey& k, int v) {
    if (v >= k.min && v <= k.max) return v;
    if (k.out_of_range == OutOfRange::Clamp) return v < k.min ? k.min : k.max;
    if (k.report != nullptr) qv_error(k.report);
    return k.def;
}

}  // namespace

int kit_session_load(const SessionKey* keys, size_t count, int what, const char* key, const char* value) {
    if (what != 1 || key == nullptr) return -1;
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(keys[i].key, key) != 0) continue;
        if (keys[i].kind == SessionKind::Text) {
            kit_copy_text(*static_cast<char(*)[KIT_TEXT_BUF]>(keys[i].storage), value);
        } else {
            int v = 0;
            qvpg_keyval_get_int(value ? value : "", &v);
            kit_session_set_int(keys[i], in_range(keys[i], v));
        }
        return static_cast<int>(i);
    }
    return -1;
}

void kit_session_save(const SessionKey* keys, size_t count, void* session) {
    char text[KIT_INT_TEXT_BUF];
    for (size_t i = 0; i < count; ++i) {
        if (keys[i].kind == SessionKind::Text) {
            qvpg_save_key(session, keys[i].key, static_cast<const char*>(keys[i].storage));
        } else {
            g_snprintf(text, sizeof text, "%d", kit_session_int(keys[i]));
            qvpg_save_key(session, keys[i].key, text);
        }
    }
}
