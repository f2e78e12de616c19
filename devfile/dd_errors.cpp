// The reader's error list (ten entries and a final "Too many errors") and its texts.
#include <cstdio>
#include "dd_state.h"

DD_BUILD_BEGIN

namespace {

// One slot beyond DD_MAX_ERRORS holds the closing "Too many errors" entry.
DdError dd_errors[DD_MAX_ERRORS + 1];
// Number of filled entries, the closing "Too many errors" entry included, so it reaches
// DD_MAX_ERRORS + 1 at most.
int dd_errors_used = 0;

struct DdErrorMessage {
    int16_t code;
    const char* dcf;
    const char* eds;
};

// The DCF and EDS columns differ only in the node and invalid-file texts; message_of picks the
// column of this build.
constexpr DdErrorMessage dd_error_messages[] = {
    {DD_ERR_MEMORY, "Memory allocation error", "Memory allocation error"},
    {VAL_ERR_RANGE, "Invalid value", "Invalid value"},
    {VAL_ERR_TYPE, "Invalid (unsupported) data type", "Invalid (unsupported) data type"},
    {DD_ERR_OPEN, "File open error", "File open error"},
    {DD_ERR_TOO_MANY, "Too many errors", "Too many errors"},
    {DD_ERR_NODE, "Invalid DCF node", "Invalid EDS node"},
    {DD_ERR_ACCESS, "Invalid access type", "Invalid access type"},
    {DD_ERR_OBJECT_TYPE, "Invalid object type", "Invalid object type"},
    {DD_ERR_MANDATORY, "NOT all mandatory fields defined", "NOT all mandatory fields defined"},
    {DD_ERR_NO_DEVICE_TYPE, "Device Type (object 0x1000) is not defined", "Device Type (object 0x1000) is not defined"},
    {DD_ERR_INVALID_FILE, "Invalid DCF file", "Invalid EDS file"},
};

struct DdItemName {
    uint16_t item;
    const char* name;
};

constexpr DdItemName dd_item_names[] = {
    {DD_ID_DEVICE_TYPE, "Device Type (object 0x1000)"},    {DD_ID_VENDOR, "Vendor ID (object 0x1018 sub 1)"},
    {DD_ID_PRODUCT, "Product Code (object 0x1018 sub 2)"}, {DD_ID_REVISION, "Revision (object 0x1018 sub 3)"},
    {DD_ID_SERIAL, "Serial (object 0x1018 sub 4)"},
};

// The message of a code in this build, or nullptr for a code without one.
const char* message_of(int16_t code) {
    for (const DdErrorMessage& m : dd_error_messages)
        if (m.code == code) return dd_dcf ? m.dcf : m.eds;
    return nullptr;
}

const char* item_name(uint16_t item) {
    for (const DdItemName& n : dd_item_names)
        if (n.item == item) return n.name;
    // Fallback for an item flag not in the table, such as several flags combined.
    return "Identity item";
}

// What follows the message of an entry that names a missing identity item:
// ": Vendor ID (object 0x1018 sub 1) is not defined", "...: Invalid value".
void append_item_reason(const DdError& e, char* out, int size) {
    const char* name = item_name(e.item);
    // why holds either one of the two reason codes tested here or an error code, whose message is
    // appended after the item name.
    if (e.why == DD_WHY_NOT_IN_FILE) {
        std::snprintf(out, size, ": %s is not defined", name);
    } else if (e.why == DD_WHY_NO_DEFAULT_VALUE) {
        std::snprintf(out, size, ": %s has no DefaultValue", name);
    } else {
        const char* m = message_of(e.why);
        if (m)
            std::snprintf(out, size, ": %s: %s", name, m);
        else
            std::snprintf(out, size, ": %s: Error %4i", name, static_cast<int>(e.why));
    }
}

}  // namespace

// Only the count is reset; the old entries are overwritten by later adds.
void dd_clear_errors() { dd_errors_used = 0; }

int16_t dd_add_error(int16_t code, int32_t line) { return dd_append_error(DdError{code, line, 0, 0}); }

int16_t dd_append_error(const DdError& e) {
    // With DD_MAX_ERRORS at 10, adds one to ten return 0; the eleventh stores the "Too many
    // errors" entry in slot 10 and returns DD_ERR_TOO_MANY; every later add is dropped and gets
    // the same code.
    if (dd_errors_used < DD_MAX_ERRORS) {
        dd_errors[dd_errors_used++] = e;
        return 0;
    }
    if (dd_errors_used == DD_MAX_ERRORS) {
        dd_errors[dd_errors_used++] = DdError{DD_ERR_TOO_MANY, 0, 0, 0};
        return DD_ERR_TOO_MANY;
    }
    return DD_ERR_TOO_MANY;
}

int dd_error_count() { return dd_errors_used; }

// Entries are numbered from 1 to dd_error_count().
const DdError* dd_error(int n) {
    if (n < 1 || n > dd_errors_used) return nullptr;
    return &dd_errors[n - 1];
}

void dd_error_text(int n, char out[DD_ERROR_TEXT_SIZE]) {
    const DdError* e = dd_error(n);
    if (!e) {
        std::snprintf(out, DD_ERROR_TEXT_SIZE, "Invalid error number");
        return;
    }
    // used counts the characters written so far, so each later part is appended after the earlier
    // ones.
    int used = 0;
    if (e->line != 0)
        used = std::snprintf(out, DD_ERROR_TEXT_SIZE, "Line %-1i: ", static_cast<int>(e->line));
    else
        out[0] = '\0';
    // A code without a message prints as its number in four places, such as "Error   -5".
    if (const char* m = message_of(e->code))
        used += std::snprintf(out + used, DD_ERROR_TEXT_SIZE - used, "%s", m);
    else
        used += std::snprintf(out + used, DD_ERROR_TEXT_SIZE - used, "Error %4i", static_cast<int>(e->code));
    // snprintf returns the full length even when the text was cut, so used can reach the buffer
    // size; the item reason is appended only while room is left.
    if (e->item != 0 && used < DD_ERROR_TEXT_SIZE) append_item_reason(*e, out + used, DD_ERROR_TEXT_SIZE - used);
}

DD_BUILD_END
