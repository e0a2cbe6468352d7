// Colour helpers of the skeleton kit.
#include "runner/sprite/skeleton/color.h"

namespace skel {
namespace {

// NaN (a bad number in a data file) counts as 0.
float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void Color::Clamp() {
    r = Clamp01(r);
    g = Clamp01(g);
    b = Clamp01(b);
    a = Clamp01(a);
}

bool Color::FromHex(std::string_view text, bool withAlpha, Color* out) {
    const size_t channels = withAlpha ? 4 : 3;
    if (text.size() != 2 * channels) return false;
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < channels; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        v[i] = float(hi * 16 + lo) / 255.0f;
    }
    *out = Color{v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace skel
