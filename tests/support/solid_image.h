// An opaque image of one colour for game data built in tests and
// benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/databuild/databuild.h"

// width x height pixels of (r, g, b) with alpha 255.
inline databuild::Image SolidImage(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    databuild::Image image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = r;
        image.rgba[i + 1] = g;
        image.rgba[i + 2] = b;
        image.rgba[i + 3] = 255;
    }
    return image;
}
