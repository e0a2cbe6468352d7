// The view drawn pixel for pixel, and room rectangles as bands of its
// target (view_bands.h).
#include "game/view/view_bands.h"

#include <algorithm>
#include <cmath>

#include "runner/core/value_convert.h"

VNL_VAR(view_camera);
VNL_VAR(view_surface_id);
VNL_FUNC(surface_get_target);
VNL_FUNC(surface_get_width);
VNL_FUNC(surface_get_height);
VNL_FUNC(gpu_get_scissor);
VNL_FUNC(variable_struct_get);
VNL_FUNC(camera_get_view_angle);
VNL_FUNC(gpu_get_blendmode);
VNL_FUNC(gpu_get_blendenable);
VNL_FUNC(gpu_get_blendequation);

namespace game {

namespace {

bool g_bands = true;
uint64_t g_bandedLayers = 0;

// A whole number within a million either way, as an int32.
bool Whole(double value, int32_t* out) {
    if (!std::isfinite(value) || std::abs(value) > 1e6 || value != std::floor(value)) return false;
    *out = Real_TruncateToInt32(value);
    return true;
}

// A number or a resource reference (a surface's id) as a whole number.
bool WholeValue(const vnl::Value& value, int32_t* out) {
    if (!RValue_IsNumber(value.Raw()) && value.Kind() != VALUE_REF) return false;
    return Whole(value.Real(), out);
}

}  // namespace

void SetViewBands(bool on) { g_bands = on; }

bool ViewBandsOn() { return g_bands; }

uint64_t ViewBandedLayers() { return g_bandedLayers; }

void CountBandedLayer() { ++g_bandedLayers; }

bool TargetWhole(vnl::Frame& f, const vnl::Value& surface, int32_t* width, int32_t* height) {
    int32_t target = 0, own = 0;
    if (!WholeValue(surface, &own) || own < 0) return false;
    if (!WholeValue(vnl::Call(f, vnl_fn_surface_get_target), &target) || target != own) return false;
    if (!WholeValue(vnl::Call(f, vnl_fn_surface_get_width, surface), width) || *width <= 0) return false;
    if (!WholeValue(vnl::Call(f, vnl_fn_surface_get_height, surface), height) || *height <= 0) return false;
    const vnl::Value scissor = vnl::Call(f, vnl_fn_gpu_get_scissor);
    int32_t rect[4] = {};
    const char* names[] = {"x", "y", "w", "h"};
    for (int32_t i = 0; i < 4; ++i) {
        if (!WholeValue(vnl::Call(f, vnl_fn_variable_struct_get, scissor, names[i]), &rect[i])) return false;
    }
    return rect[0] == 0 && rect[1] == 0 && rect[2] == *width && rect[3] == *height;
}

bool ViewOneToOne(vnl::Frame& f, double x, double y, double w, double h, ViewPixels* out) {
    if (!g_bands) return false;
    ViewPixels view;
    if (!Whole(x, &view.x0) || !Whole(y, &view.y0) || !Whole(w, &view.width) || !Whole(h, &view.height)) return false;
    if (view.width <= 0 || view.height <= 0) return false;
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    if (vnl::Call(f, vnl_fn_camera_get_view_angle, camera).Real() != 0) return false;
    int32_t width = 0, height = 0;
    if (!TargetWhole(f, vnl::GetElement(f, vnl_var_view_surface_id, 0), &width, &height)) return false;
    if (width != view.width || height != view.height) return false;
    *out = view;
    return true;
}

bool NormalBlend(vnl::Frame& f) {
    return vnl::Call(f, vnl_fn_gpu_get_blendmode).Real() == 0 && vnl::Call(f, vnl_fn_gpu_get_blendenable).Bool() &&
           vnl::Call(f, vnl_fn_gpu_get_blendequation).Real() == 1;
}

namespace {

int64_t Area(const PixelBand& b) { return int64_t(b.w) * b.h; }

PixelBand Box(const PixelBand& a, const PixelBand& b) {
    const int32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

bool Meet(const PixelBand& a, const PixelBand& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

void MergeBands(std::vector<PixelBand>* bands, int64_t waste, bool disjoint) {
    std::vector<PixelBand>& list = *bands;
    // The search is cubic in the bands at worst: a view of many scattered
    // bands is left as it is (DrawInBands draws such a view whole).
    if (list.size() > kMergedBandsAtMost) return;
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size();) {
            const PixelBand box = Box(list[i], list[j]);
            bool join = Area(box) <= Area(list[i]) + Area(list[j]) + waste;
            for (size_t k = 0; join && disjoint && k < list.size(); ++k) join = k == i || k == j || !Meet(box, list[k]);
            if (!join) {
                ++j;
                continue;
            }
            // The grown box may now take bands it passed over: look again.
            list[i] = box;
            list.erase(list.begin() + std::ptrdiff_t(j));
            j = i + 1;
        }
    }
}

bool RoomRectToBand(const ViewPixels& view, double x, double y, double w, double h, int32_t margin,
                    PixelBand* out) {
    // Pixel i's centre is at room x0 + i + 0.5: the rectangle [x, x + w)
    // holds the pixels from ceil(x - x0 - 0.5) to ceil(x + w - x0 - 0.5).
    const double left = std::ceil(x - view.x0 - 0.5) - margin;
    const double top = std::ceil(y - view.y0 - 0.5) - margin;
    const double right = std::ceil(x + w - view.x0 - 0.5) + margin;
    const double bottom = std::ceil(y + h - view.y0 - 0.5) + margin;
    const double l = std::max(left, 0.0), t = std::max(top, 0.0);
    const double r = std::min(right, double(view.width)), b = std::min(bottom, double(view.height));
    if (!(l < r && t < b)) return false;
    *out = PixelBand{int32_t(l), int32_t(t), int32_t(r - l), int32_t(b - t)};
    return true;
}

}  // namespace game
