// The bands a light's square is drawn in, checked pixel by pixel against the
// light shader's rule: a pixel whose alpha can be other than 0 (inside the
// radius, and inside the cone or close to the source) must lie in exactly
// one band; pixels are drawn at most once. Lights in every direction, beams
// pointing each way (across the angle's wrap too), a cone past a half turn,
// lights partly or wholly off the target, views at an offset; and the bands
// near a segment, which the orbital beam is drawn in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/view/light_bands.h"

namespace light_bands_test {

using game::LightShape;
using game::PixelBand;
using game::ViewPixels;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTurn = 2 * kPi;

// Whether the light shader can give pixel (i, j) an alpha other than 0.
bool MayLight(const ViewPixels& view, const LightShape& light, int32_t i, int32_t j) {
    const double dx = view.x0 + i + 0.5 - light.x, dy = view.y0 + j + 0.5 - light.y;
    const double along = std::sqrt(dx * dx + dy * dy) / std::max(light.radius, 1e-4);
    if (along >= 1) return false;
    if (light.fov >= kTurn - 1e-3 || dx * dx + dy * dy <= 1e-6) return true;
    const double off = std::abs(std::fmod(std::atan2(dy, dx) - light.angle + kTurn * 1.5 + 4 * kTurn, kTurn) - kPi);
    return off < std::max(light.fov * 0.5, 1e-4) || along < 0.08;
}

struct Case {
    const char* name;
    ViewPixels view;
    LightShape light;
    double mostShare;  // the bands' area at most this share of the view
};

TEST(LightBands, EveryPixelTheLightCanReachLiesInExactlyOneBand) {
    const ViewPixels view{0, 0, 721, 406};
    const ViewPixels offset{1200, -300, 721, 406};
    const Case cases[] = {
        {"round light in the middle", view, {360, 203, 200, 0, kTurn}, 0.5},
        {"round light over a corner", view, {-50, -30, 100, 0, kTurn}, 0.05},
        {"round light off the target", view, {-200, 100, 50, 0, kTurn}, 0},
        {"lighthouse beam to the left", view, {221, 236, 1000, -kPi, 70 * kPi / 180}, 0.25},
        {"lighthouse beam across the view", view, {700, 150, 1000, -kPi, 70 * kPi / 180}, 0.85},
        {"narrow beam to the right", view, {10, 300, 800, 0, 30 * kPi / 180}, 0.55},
        {"wide beam upwards", view, {360, 400, 300, -kPi / 2, 120 * kPi / 180}, 0.6},
        {"cone past a half turn", view, {360, 203, 150, 1, 200 * kPi / 180}, 0.4},
        {"beam across the wrap", view, {600, 200, 400, 3.1, 10 * kPi / 180}, 0.25},
        {"beam across the wrap, other side", view, {600, 200, 400, -3.1, 10 * kPi / 180}, 0.25},
        {"tiny light", view, {100.25, 50.75, 0.5, 0, kTurn}, 0.01},
        {"beam in a view at an offset", offset, {1500, -100, 600, 2.5, 45 * kPi / 180}, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PixelBand> bands = game::LightBands(c.view, c.light);
        std::vector<int32_t> count(size_t(c.view.width) * size_t(c.view.height), 0);
        int64_t area = 0;
        for (const PixelBand& b : bands) {
            ASSERT_GE(b.x, 0);
            ASSERT_GE(b.y, 0);
            ASSERT_GT(b.w, 0);
            ASSERT_GT(b.h, 0);
            ASSERT_LE(b.x + b.w, c.view.width);
            ASSERT_LE(b.y + b.h, c.view.height);
            area += int64_t(b.w) * b.h;
            for (int32_t j = b.y; j < b.y + b.h; ++j) {
                for (int32_t i = b.x; i < b.x + b.w; ++i) ++count[size_t(j) * size_t(c.view.width) + size_t(i)];
            }
        }
        int64_t lost = 0, twice = 0;
        for (int32_t j = 0; j < c.view.height; ++j) {
            for (int32_t i = 0; i < c.view.width; ++i) {
                const int32_t n = count[size_t(j) * size_t(c.view.width) + size_t(i)];
                lost += n == 0 && MayLight(c.view, c.light, i, j);
                twice += n > 1;
            }
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(twice, 0);
        EXPECT_LE(double(area), c.mostShare * c.view.width * c.view.height);
    }
}

// The orbital beam's rule: a pixel can take something when its point (the
// centre of its block when pixelated) lies within four half widths of the
// column (the ripple shrinks the reach, never grows it).
TEST(LightBands, EveryPixelNearASegmentLiesInExactlyOneBand) {
    struct Segment {
        const char* name;
        double ax, ay, bx, by, halfWidth, block;
        double mostShare;
    };
    const ViewPixels view{0, 0, 721, 406};
    const Segment segments[] = {
        {"slanted column from above the view", 160, -64, 260, 600, 25, 4, 0.45},
        {"upright column", 400, -64, 400, 300, 25, 1, 0.35},
        {"level segment", -50, 200, 800, 200, 6, 4, 0.2},
        {"a point", 300, 100, 300, 100, 10, 1, 0.05},
        {"off the view", -500, 0, -400, 400, 25, 4, 0},
    };
    for (const Segment& c : segments) {
        SCOPED_TRACE(c.name);
        const double reach = 4 * c.halfWidth + c.block + 2;
        const std::vector<PixelBand> bands = game::SegmentBands(view, c.ax, c.ay, c.bx, c.by, reach);
        std::vector<int32_t> count(size_t(view.width) * size_t(view.height), 0);
        int64_t area = 0;
        for (const PixelBand& b : bands) {
            ASSERT_TRUE(b.x >= 0 && b.y >= 0 && b.w > 0 && b.h > 0);
            ASSERT_TRUE(b.x + b.w <= view.width && b.y + b.h <= view.height);
            area += int64_t(b.w) * b.h;
            for (int32_t j = b.y; j < b.y + b.h; ++j) {
                for (int32_t i = b.x; i < b.x + b.w; ++i) ++count[size_t(j) * size_t(view.width) + size_t(i)];
            }
        }
        const double sx = c.bx - c.ax, sy = c.by - c.ay;
        const double len2 = std::max(sx * sx + sy * sy, 1e-6);
        int64_t lost = 0, twice = 0;
        for (int32_t j = 0; j < view.height; ++j) {
            for (int32_t i = 0; i < view.width; ++i) {
                const double px = (std::floor((i + 0.5) / c.block) + 0.5) * c.block;
                const double py = (std::floor((j + 0.5) / c.block) + 0.5) * c.block;
                const double t = std::clamp(((px - c.ax) * sx + (py - c.ay) * sy) / len2, 0.0, 1.0);
                const double d = std::hypot(px - (c.ax + sx * t), py - (c.ay + sy * t));
                const int32_t n = count[size_t(j) * size_t(view.width) + size_t(i)];
                lost += n == 0 && d <= 4 * c.halfWidth;
                twice += n > 1;
            }
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(twice, 0);
        EXPECT_LE(double(area), c.mostShare * view.width * view.height);
    }
}

// The strips as the light controller and the orbital beam draw them, joined
// while a join adds at most game::kStripWaste pixels: every pixel of a strip
// still lies in exactly one band (a pixel blended twice would change the
// picture), the joins save draws, and no join grows the area past its waste.
TEST(LightBands, JoinedStripsKeepEachPixelOnceWithinTheirWaste) {
    const ViewPixels view{0, 0, 721, 406};
    struct Joined {
        const char* name;
        std::vector<PixelBand> strips;
        bool halved;  // the joins at least halve the draws
    };
    const Joined cases[] = {
        {"round light in the middle", game::LightBands(view, {360, 203, 200, 0, kTurn}), true},
        {"small round light", game::LightBands(view, {100, 100, 40, 0, kTurn}), true},
        {"lighthouse beam across the view", game::LightBands(view, {700, 150, 1000, -kPi, 70 * kPi / 180}), false},
        {"cone past a half turn", game::LightBands(view, {360, 203, 150, 1, 200 * kPi / 180}), false},
        {"slanted column", game::SegmentBands(view, 160, -64, 260, 600, 4 * 25 + 4 + 2), true},
        {"level segment", game::SegmentBands(view, -50, 200, 800, 200, 4 * 6 + 4 + 2), true},
    };
    for (const Joined& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.strips.empty());
        std::vector<PixelBand> joined = c.strips;
        game::MergeBands(&joined, game::kStripWaste, true);
        EXPECT_LE(joined.size(), c.strips.size());
        if (c.halved) {
            EXPECT_LE(joined.size() * 2, c.strips.size());
        }
        std::vector<int32_t> before(size_t(view.width) * size_t(view.height), 0), after(before.size(), 0);
        int64_t stripArea = 0, joinedArea = 0;
        const auto cover = [&](const std::vector<PixelBand>& bands, std::vector<int32_t>* count, int64_t* area) {
            for (const PixelBand& b : bands) {
                *area += int64_t(b.w) * b.h;
                for (int32_t j = b.y; j < b.y + b.h; ++j) {
                    for (int32_t i = b.x; i < b.x + b.w; ++i) ++(*count)[size_t(j) * size_t(view.width) + size_t(i)];
                }
            }
        };
        cover(c.strips, &before, &stripArea);
        cover(joined, &after, &joinedArea);
        int64_t lost = 0, twice = 0;
        for (size_t p = 0; p < after.size(); ++p) {
            lost += before[p] > 0 && after[p] == 0;
            twice += after[p] > 1;
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(twice, 0);
        EXPECT_LE(joinedArea, stripArea + int64_t(c.strips.size() - joined.size()) * game::kStripWaste);
    }
}

}  // namespace light_bands_test
