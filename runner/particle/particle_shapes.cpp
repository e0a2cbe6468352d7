// The runner's own pictures of the 14 built-in particle shapes: each a
// white 64 x 64 image whose alpha channel draws the shape, centred. Each
// shape is a coverage function over the image's continuous coordinates,
// averaged over 4 x 4 samples per pixel so that edges come out smooth. The
// pictures depend on nothing but the shape number.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/particle/particle_draw.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCentre = kParticleShapeSize / 2.0f;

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

void Render(int32_t shape, uint8_t* alpha) {
    constexpr int kSamples = 4;
    for (int32_t py = 0; py < kParticleShapeSize; ++py) {
        for (int32_t px = 0; px < kParticleShapeSize; ++px) {
            float sum = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = float(px) + (float(sx) + 0.5f) / kSamples - kCentre;
                    const float y = float(py) + (float(sy) + 0.5f) / kSamples - kCentre;
                    sum += Coverage(shape, x, y);
                }
            }
            const float mean = sum / (kSamples * kSamples);
            alpha[py * kParticleShapeSize + px] = uint8_t(std::lround(Clamp01(mean) * 255));
        }
    }
}

constexpr size_t kShapeBytes = size_t(kParticleShapeSize) * kParticleShapeSize;

}  // namespace

bool Particles_ShapeAlpha(int32_t shape, uint8_t* alpha) {
    if (shape < 0 || shape >= kParticleShapeCount) return false;
    // Rendered once per process: every start of the runner draws the same.
    static const std::vector<uint8_t> pictures = [] {
        std::vector<uint8_t> all(kShapeBytes * kParticleShapeCount);
        for (int32_t s = 0; s < kParticleShapeCount; ++s) Render(s, all.data() + kShapeBytes * size_t(s));
        return all;
    }();
    std::copy_n(pictures.data() + kShapeBytes * size_t(shape), kShapeBytes, alpha);
    return true;
}
