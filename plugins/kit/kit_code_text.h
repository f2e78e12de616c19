// A table of codes and their texts, and the lookup of a code in it: the status, node-state
// and emergency texts of the plug-ins are such tables.
//
//   constexpr KitCodeText<uint16_t> emcy_texts[] = {{0x8181, "CAN hardware overrun"}, ...};
//   const char* text = kit_code_text(emcy_texts, code, "???");
#pragma once
#include <cstddef>

template <class Code>
struct KitCodeText {
    using code_type = Code;
    Code code;
    const char* text;
};

// The text of `code` in the table, or `none` when the table does not have it. The code's
// type is the table's (it is not deduced from the argument).
template <class Code, size_t N>
constexpr const char* kit_code_text(const KitCodeText<Code> (&table)[N], typename KitCodeText<Code>::code_type code,
                                    const char* none = nullptr) {
    for (const KitCodeText<Code>& t : table)
        if (t.code == code) return t.text;
    return none;
}
