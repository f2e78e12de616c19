// Session value text -> int, as both hosts convert it: leading blanks, optional sign,
// decimal digits; anything else ends the number; no digits gives 0; values beyond the
// int range saturate. Never fails, so a damaged session file can not crash a plug-in.
#pragma once
#include <cerrno>
#include <climits>
#include <cstdlib>

inline int qv_parse_int(const char* text) {
    if (text == nullptr) return 0;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
