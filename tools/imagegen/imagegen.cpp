// Writes the runner's embedded image table as C++ source: an int32 count,
// then per image {int32 size, int32 offset from the table's start}, then the
// images. 0 to 14 are raw 64 x 64 images ("RAW ", width, height, 0, RGBA
// pixels): 0 a white square, 1 to 14 the 14 built-in particle shapes (white,
// the shape drawn by the alpha channel); 15 is a raw 256 x 128 panel, the
// debug overlay's picture; 16 a 64 x 64 PNG of a soft white dot. Each shape
// is a coverage function over the image's continuous coordinates, averaged
// over 4 x 4 samples per pixel so that edges come out smooth. The same bytes
// on every run. Run at build time:  vandrel_imagegen <output.cpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/databuild/databuild_images.h"

namespace {

constexpr int32_t kSide = 64;
constexpr int32_t kShapeCount = 14;
constexpr float kPi = 3.14159265f;
constexpr float kCentre = kSide / 2.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// 1 inside radius r, 0 outside r + soft, linear between.
float SoftInside(float d, float r, float soft) { return Clamp01((r + soft - d) / soft); }

// A small fixed hash of a cell, 0 .. 1: the scatter of sparks and the
// texture of clouds, the same on every machine.
float Hash(int32_t x, int32_t y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Distance from p to the segment from the centre to (ex, ey), both relative
// to the centre.
float SegmentDistance(float px, float py, float ex, float ey) {
    const float len2 = ex * ex + ey * ey;
    const float t = Clamp01((px * ex + py * ey) / len2);
    return std::hypot(px - ex * t, py - ey * t);
}

bool InsideStar(float x, float y) {
    // Five points, the first straight up; inner radius 0.4 of the outer.
    float vx[10], vy[10];
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 == 0 ? 30.0f : 12.0f;
        const float a = -kPi / 2 + float(i) * kPi / 5;
        vx[i] = r * std::cos(a);
        vy[i] = r * std::sin(a);
    }
    bool inside = false;
    for (int i = 0, j = 9; i < 10; j = i++) {
        if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) {
            inside = !inside;
        }
    }
    return inside;
}

float Snowflake(float x, float y) {
    float best = 1e9f;
    for (int arm = 0; arm < 6; ++arm) {
        const float a = float(arm) * kPi / 3, c = std::cos(a), s = std::sin(a);
        best = std::min(best, SegmentDistance(x, y, 28 * c, 28 * s));
        // Two side branches two thirds along each arm.
        const float bx = 17 * c, by = 17 * s;
        for (float side : {-1.0f, 1.0f}) {
            const float ba = a + side * kPi / 4;
            best = std::min(best, SegmentDistance(x - bx, y - by, 9 * std::cos(ba), 9 * std::sin(ba)));
        }
    }
    return SoftInside(best, 1.5f, 1.0f);
}

// Coverage of a shape at (x, y) relative to the centre, 0 .. 1.
float Coverage(int32_t shape, float x, float y) {
    const float d = std::hypot(x, y);
    switch (shape) {
        case 0: {  // pixel: the centre cell opaque, its neighbours partly
            const float m = std::max(std::fabs(x), std::fabs(y));
            return m <= 1 ? 1.0f : m <= 2 ? 0.4f : 0.0f;
        }
        case 1: return SoftInside(d, 27, 1.5f);  // disk, about 57 across
        case 2: return std::fabs(x) <= 29 && std::fabs(y) <= 29 ? 1.0f : 0.0f;  // square 58 x 58
        case 3:  // line, 56 x 11, opaque in its middle rows
            if (std::fabs(x) > 28 || std::fabs(y) > 5.5f) return 0.0f;
            return std::fabs(y) <= 3.5f ? 1.0f : (5.5f - std::fabs(y)) / 2;
        case 4: return InsideStar(x, y) ? 1.0f : 0.0f;
        case 5: return SoftInside(std::fabs(d - 26.5f), 1.0f, 1.0f);  // circle, a thin ring
        case 6:  // ring, broad, fading inward
            if (d > 30) return 0.0f;
            return Clamp01((d - 12) / 14) * SoftInside(d, 28.5f, 1.5f);
        case 7: return 0.98f * Clamp01(1 - d / 31);  // sphere
        case 8:  // flare: a small bright centre and a wide faint halo
            return Clamp01(std::exp(-(d * d) / 18) + 0.25f * Clamp01(1 - d / 31));
        case 9: {  // spark: a small core with scattered sparks
            const float core = std::exp(-(d * d) / 8);
            const int32_t cx = int32_t(std::floor(x + kCentre)), cy = int32_t(std::floor(y + kCentre));
            const float scatter = d < 28 && Hash(cx, cy) > 0.93f + d / 600 ? 1.0f - d / 32 : 0.0f;
            return Clamp01(core + scatter);
        }
        case 10: {  // explosion: a ragged irregular blob
            const float a = std::atan2(y, x);
            const float r = 21 + 4 * std::sin(5 * a) + 3 * std::sin(11 * a + 1) + 2 * std::sin(17 * a + 2);
            return SoftInside(d, r, 2.5f) * (0.8f + 0.2f * Clamp01(1 - d / r));
        }
        case 11: {  // cloud: a very faint wide blotch, alpha at most 92
            const float wobble = 0.8f + 0.2f * std::sin(x * 0.21f) * std::cos(y * 0.17f);
            return (92.0f / 255.0f) * Clamp01(1 - d / 31) * wobble;
        }
        case 12: {  // smoke: a soft round puff
            const float f = Clamp01(1 - (d * d) / (29 * 29));
            return 0.85f * f * f;
        }
        case 13: return Snowflake(x, y);
        default: return 0.0f;
    }
}

// The alpha of a shape's 64 x 64 picture, row by row.
std::vector<uint8_t> RenderShape(int32_t shape) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> alpha(size_t(kSide) * kSide);
    for (int32_t py = 0; py < kSide; ++py) {
        for (int32_t px = 0; px < kSide; ++px) {
            float sum = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = float(px) + (float(sx) + 0.5f) / kSamples - kCentre;
                    const float y = float(py) + (float(sy) + 0.5f) / kSamples - kCentre;
                    sum += Coverage(shape, x, y);
                }
            }
            const float mean = sum / (kSamples * kSamples);
            alpha[size_t(py) * kSide + size_t(px)] = uint8_t(std::lround(Clamp01(mean) * 255));
        }
    }
    return alpha;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A raw image blob of RGBA pixels.
std::vector<uint8_t> Raw(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' '};
    Put32(blob, uint32_t(width));
    Put32(blob, uint32_t(height));
    Put32(blob, 0);
    blob.insert(blob.end(), rgba.begin(), rgba.end());
    return blob;
}

// White pixels whose alpha is given.
std::vector<uint8_t> WhiteWithAlpha(const std::vector<uint8_t>& alpha) {
    std::vector<uint8_t> rgba;
    rgba.reserve(alpha.size() * 4);
    for (uint8_t a : alpha) rgba.insert(rgba.end(), {255, 255, 255, a});
    return rgba;
}

// The overlay's panel: dark blue-grey, mostly opaque, with a lighter
// two-pixel frame.
std::vector<uint8_t> OverlayPanel(int32_t width, int32_t height) {
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            if (frame) {
                rgba.insert(rgba.end(), {150, 160, 180, 255});
            } else {
                const uint8_t shade = uint8_t(30 + 20 * y / height);
                rgba.insert(rgba.end(), {shade, uint8_t(shade + 4), uint8_t(shade + 12), 224});
            }
        }
    }
    return rgba;
}

// A soft white dot: full in the middle, fading to clear at the rim.
std::vector<uint8_t> SoftDot() {
    std::vector<uint8_t> alpha(size_t(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const float d = std::hypot(float(x) + 0.5f - kCentre, float(y) + 0.5f - kCentre);
            const float f = Clamp01(1 - d / 30);
            alpha[size_t(y) * kSide + size_t(x)] = uint8_t(std::lround(f * f * 255));
        }
    }
    return WhiteWithAlpha(alpha);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> images;
    images.push_back(Raw(kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 4, 255)));
    for (int32_t shape = 0; shape < kShapeCount; ++shape) {
        images.push_back(Raw(kSide, kSide, WhiteWithAlpha(RenderShape(shape))));
    }
    images.push_back(Raw(256, 128, OverlayPanel(256, 128)));
    images.push_back(databuild::EncodePng(databuild::Image{kSide, kSide, SoftDot()}));
    if (images.back().empty()) {
        std::fprintf(stderr, "%s: the PNG image could not be encoded\n", argv[0]);
        return 1;
    }
    std::vector<uint8_t> table;
    Put32(table, uint32_t(images.size()));
    uint32_t offset = 4 + 8 * uint32_t(images.size());
    for (const std::vector<uint8_t>& image : images) {
        Put32(table, uint32_t(image.size()));
        Put32(table, offset);
        offset += uint32_t(image.size());
    }
    for (const std::vector<uint8_t>& image : images) table.insert(table.end(), image.begin(), image.end());
    std::string bytes;
    for (size_t i = 0; i < table.size(); ++i) {
        bytes += std::to_string(table[i]) + ",";
        if (i % 32 == 31) bytes += "\n";
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Generated by vandrel_imagegen; do not edit.\n"
        << "#include \"runner/gfx/program_images.h\"\n\n"
        << "alignas(4) const uint8_t g_EmbeddedImageTable[] = {\n" << bytes << "\n};\n";
    out.close();
    return out ? 0 : 1;
}
