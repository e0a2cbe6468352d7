// The parts of a light's square its light can change (light_bands.h).
#include "game/view/light_bands.h"

#include <algorithm>
#include <cmath>

VNL_FUNC(surface_get_target);
VNL_FUNC(gpu_get_blendenable);
VNL_FUNC(gpu_get_blendmode_ext_sepalpha);
VNL_FUNC(gpu_get_blendequation_sepalpha);
VNL_FUNC(array_get);

namespace game {

namespace {

constexpr double kPi = 3.14159265358979323846;
// What the shape is grown by against the shader's single precision: room
// pixels on its edges, radians on the cone's sides.
constexpr double kGrow = 2;
constexpr double kGrowAngle = 0.01;
// The shader lights every direction within this share of the radius.
constexpr double kSourceShare = 0.08;
// The cone's arc as this many straight sides outside it.
constexpr int32_t kArcSides = 8;

uint64_t g_lightsBanded = 0;

struct Span {
    double low = HUGE_VAL, high = -HUGE_VAL;
    void Take(double x) {
        low = std::min(low, x);
        high = std::max(high, x);
    }
    bool Empty() const { return !(low <= high); }
};

struct Point {
    double x, y;
};

// The disc's x extent over the rows from top to bottom.
Span DiscSpan(double cx, double cy, double r, double top, double bottom) {
    Span span;
    const double dy = cy < top ? top - cy : cy > bottom ? cy - bottom : 0;
    if (dy >= r) return span;
    const double half = std::sqrt(r * r - dy * dy);
    span.Take(cx - half);
    span.Take(cx + half);
    return span;
}

// A convex polygon's x extent over the rows from top to bottom: its corners
// between them and its sides' crossings of the two lines.
Span PolygonSpan(const std::vector<Point>& corners, double top, double bottom) {
    Span span;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Point& p = corners[i];
        const Point& q = corners[(i + 1) % corners.size()];
        if (p.y >= top && p.y <= bottom) span.Take(p.x);
        for (const double line : {top, bottom}) {
            if ((p.y < line) != (q.y < line)) span.Take(p.x + (q.x - p.x) * (line - p.y) / (q.y - p.y));
        }
    }
    return span;
}

// One band a strip of rows over the x extent spanOf(top, bottom) gives for
// the centres of its pixels (grown by a pixel), where that is not empty.
template <typename SpanOf>
std::vector<PixelBand> StripBands(const ViewPixels& view, SpanOf&& spanOf) {
    std::vector<PixelBand> bands;
    for (int32_t row = 0; row < view.height; row += kLightStripRows) {
        const int32_t rows = std::min(kLightStripRows, view.height - row);
        const Span span = spanOf(view.y0 + row + 0.5 - 1, view.y0 + row + rows - 0.5 + 1);
        if (span.Empty()) continue;
        const double left = std::max(std::floor(span.low - view.x0) - 1, 0.0);
        const double right = std::min(std::ceil(span.high - view.x0) + 1, double(view.width));
        if (!(left < right)) continue;
        bands.push_back({int32_t(left), row, int32_t(right - left), rows});
    }
    return bands;
}

}  // namespace

std::vector<PixelBand> LightBands(const ViewPixels& view, const LightShape& light) {
    const double radius = std::max(light.radius, 1e-4);
    const double reach = radius + kGrow;
    // A cone narrower than a half turn lies in a convex fan: its centre and
    // the arc, both sides grown.
    const double half = std::max(light.fov * 0.5, 1e-4) + kGrowAngle;
    const bool cone = std::isfinite(light.fov) && light.fov < 2 * kPi - 0.1 && half < kPi / 2 - kGrowAngle;
    std::vector<Point> fan;
    if (cone) {
        const double outer = radius / std::cos(half / kArcSides) + kGrow;
        fan.push_back({light.x, light.y});
        for (int32_t k = 0; k <= kArcSides; ++k) {
            const double a = light.angle - half + 2 * half * k / kArcSides;
            fan.push_back({light.x + outer * std::cos(a), light.y + outer * std::sin(a)});
        }
    }
    const double source = radius * kSourceShare + kGrow;
    return StripBands(view, [&](double top, double bottom) {
        Span span = DiscSpan(light.x, light.y, reach, top, bottom);
        if (!cone || span.Empty()) return span;
        const Span fanSpan = PolygonSpan(fan, top, bottom);
        Span lit;
        if (!fanSpan.Empty() && std::max(span.low, fanSpan.low) <= std::min(span.high, fanSpan.high)) {
            lit.Take(std::max(span.low, fanSpan.low));
            lit.Take(std::min(span.high, fanSpan.high));
        }
        const Span near = DiscSpan(light.x, light.y, source, top, bottom);
        if (!near.Empty()) {
            lit.Take(near.low);
            lit.Take(near.high);
        }
        return lit;
    });
}

std::vector<PixelBand> SegmentBands(const ViewPixels& view, double ax, double ay, double bx, double by, double reach) {
    return StripBands(view, [&](double top, double bottom) {
        // The part of the segment within reach of the rows, grown by reach.
        Span span;
        double from = 0, to = 1;
        const double low = top - reach, high = bottom + reach;
        if (ay == by) {
            if (ay < low || ay > high) return span;
        } else {
            double t0 = (low - ay) / (by - ay), t1 = (high - ay) / (by - ay);
            if (t0 > t1) std::swap(t0, t1);
            from = std::max(from, t0);
            to = std::min(to, t1);
            if (from > to) return span;
        }
        for (const double t : {from, to}) {
            const double x = ax + (bx - ax) * t;
            span.Take(x - reach);
            span.Take(x + reach);
        }
        return span;
    });
}

uint64_t LightsBanded() { return g_lightsBanded; }

void CountBandedLight() { ++g_lightsBanded; }

bool SurfaceOneToOne(vnl::Frame& f, const vnl::Value& surface, ViewPixels* out) {
    if (!ViewBandsOn()) return false;
    ViewPixels view;
    if (!TargetWhole(f, surface, &view.width, &view.height)) return false;
    *out = view;
    return true;
}

bool TargetOneToOne(vnl::Frame& f, ViewPixels* out) {
    return SurfaceOneToOne(f, vnl::Call(f, vnl_fn_surface_get_target), out);
}

bool ZeroAlphaKeepsTarget(vnl::Frame& f) {
    if (!vnl::Call(f, vnl_fn_gpu_get_blendenable).Bool()) return false;
    const vnl::Value equations = vnl::Call(f, vnl_fn_gpu_get_blendequation_sepalpha);
    for (int32_t i = 0; i < 2; ++i) {
        if (vnl::Call(f, vnl_fn_array_get, equations, i).Real() != 1) return false;  // added
    }
    // bm_zero 1, bm_one 2, bm_src_alpha 5, bm_inv_src_alpha 6; source,
    // target, then the same for alpha.
    const vnl::Value factors = vnl::Call(f, vnl_fn_gpu_get_blendmode_ext_sepalpha);
    for (int32_t i = 0; i < 4; ++i) {
        const double factor = vnl::Call(f, vnl_fn_array_get, factors, i).Real();
        const bool keeps = i % 2 == 0 ? factor == 1 || factor == 5 : factor == 2 || factor == 6;
        if (!keeps) return false;
    }
    return true;
}

}  // namespace game
