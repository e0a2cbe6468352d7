// The Arabic form table that the library state turns into its four form maps
// at start-up (and from them the two joining maps): one row per Arabic key
// with the key's four contextual presentation forms. The table is data
// written from the Unicode Character Database (ruzovazo_arabic_forms.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace textlib {

// One key and its forms; a key without a form of its own carries the form
// that stands in for it.
struct ArabicForms {
    int32_t key;
    int32_t isolated;
    int32_t final;
    int32_t initial;
    int32_t medial;
};

// The 45 rows, in code point order.
std::span<const ArabicForms> ArabicFormTable();

}  // namespace textlib
