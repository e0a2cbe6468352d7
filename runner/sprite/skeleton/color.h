// Colours of the skeleton kit: four floats, 0 to 1 in use.
#pragma once

#include <string_view>

namespace skel {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    // A colour from four floats.
    static Color FromFloats(float r, float g, float b, float a) { return Color{r, g, b, a}; }
    // Each channel held to 0 .. 1.
    void Clamp();
    // Reads "RRGGBBAA" (withAlpha) or "RRGGBB" (alpha 1) hex text; false
    // when the text is not exactly that, *out unchanged.
    static bool FromHex(std::string_view text, bool withAlpha, Color* out);

    bool operator==(const Color&) const = default;
};

}  // namespace skel
