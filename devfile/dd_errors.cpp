// The reader's error list (ten entries and a final "Too many errors") and its texts.
#include <cstdio>
#include "dd_state.h"

namespace {

DdError dd_errors[DD_MAX_ERRORS + 1];
int dd_errors_used = 0;

struct DdErrorMessage {
    int16_t code;
    const char* dcf;
    const char* eds;
};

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
    {DD_ERR_NO_DEVICE_TYPE, "Device Type (object 0x1000) is not defined",
     "Device Type (object 0x1000) is not defined"},
    {DD_ERR_INVALID_FILE, "Invalid DCF file", "Invalid EDS file"},
};

}  // namespace

void dd_clear_errors() { dd_errors_used = 0; }

int16_t dd_add_error(int16_t code, int32_t line) {
    if (dd_errors_used < DD_MAX_ERRORS) {
        dd_errors[dd_errors_used++] = DdError{code, line};
        return 0;
    }
    if (dd_errors_used == DD_MAX_ERRORS) {
        dd_errors[dd_errors_used++] = DdError{DD_ERR_TOO_MANY, 0};
        return DD_ERR_TOO_MANY;
    }
    return DD_ERR_TOO_MANY;
}

int dd_error_count() { return dd_errors_used; }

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
    int used = 0;
    if (e->line != 0) used = std::snprintf(out, DD_ERROR_TEXT_SIZE, "Line %-1i: ", static_cast<int>(e->line));
    else out[0] = '\0';
    for (const DdErrorMessage& m : dd_error_messages) {
        if (m.code == e->code) {
            std::snprintf(out + used, DD_ERROR_TEXT_SIZE - used, "%s", dd_dcf ? m.dcf : m.eds);
            return;
        }
    }
    std::snprintf(out + used, DD_ERROR_TEXT_SIZE - used, "Error %4i", static_cast<int>(e->code));
}
