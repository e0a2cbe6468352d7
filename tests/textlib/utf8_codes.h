// The code points of a UTF-8 text as the text library's grids hold them, for
// tests that compare a model's glyphs with the text they were built from,
// and the UTF-8 text of code points, from the runner's encoder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/utf8.h"

namespace utf8_codes {

// Two-byte forms and ASCII only (the tests' Russian and Latin texts).
inline std::vector<double> Codes(const std::string& text) {
    std::vector<double> codes;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b0 = uint8_t(text[i]);
        if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size()) {
            codes.push_back(double(((b0 & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F)));
            ++i;
        } else {
            codes.push_back(b0);
        }
    }
    return codes;
}

// The UTF-8 text of the code points.
inline std::string Utf8(std::initializer_list<uint32_t> codes) {
    std::string out;
    for (uint32_t c : codes) {
        char bytes[4];
        out.append(bytes, size_t(UTF8_EncodeChar(bytes, c)));
    }
    return out;
}

}  // namespace utf8_codes
