// The code points of a UTF-8 text as the text library's grids hold them, for
// tests that compare a model's glyphs with the text they were built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace utf8_codes
