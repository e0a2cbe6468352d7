// Drawing a layer that covers the whole view only over bands of it. A
// renderer whose shader leaves the target unchanged outside some cells (it
// returns transparent black there), or whose pixels a later opaque layer
// overwrites, draws the same quad once under each band's scissor: the
// pixels inside a band get exactly the values of the whole draw (the
// geometry, and so every interpolated coordinate, is the same), the rest
// are left out. The software renderer runs the fragment shader for every
// pixel a quad covers, so the cost follows the bands' area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game_code.h"

namespace game {

// A rectangle of target pixels: left, top, width, height.
struct PixelBand {
    int32_t x, y, w, h;
};

// Where the view being drawn lies on its target when it is drawn pixel for
// pixel: room point (x0 + i + 0.5, y0 + j + 0.5) is the centre of target
// pixel (i, j), and the target is width by height pixels.
struct ViewPixels {
    int32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// Turns the bands on (the default) or off, so that every layer makes its
// whole draw: the tests compare the two pictures.
void SetViewBands(bool on);
bool ViewBandsOn();
// How many layers have been drawn over bands (not wholly) since the start.
uint64_t ViewBandedLayers();

// Whether the view of camera 0 at (x, y) of size (w, h) is being drawn pixel
// for pixel into its own surface (the current target, as large as the view,
// the scissor its whole area, the camera not turned), and where; false
// sends a renderer back to its whole draw. Call it in a Draw event.
bool ViewOneToOne(vnl::Frame& f, double x, double y, double w, double h, ViewPixels* out);

// Whether surface is the current target, drawn whole (the scissor its whole
// area), and its size.
bool TargetWhole(vnl::Frame& f, const vnl::Value& surface, int32_t* width, int32_t* height);

// Whether the blend is the normal one (blending on, source alpha and its
// inverse for colour and alpha, added), which keeps the target under alpha
// 0 and replaces it under alpha 1.
bool NormalBlend(vnl::Frame& f);

// Rectangle r of room pixels (x, y, w, h, room coordinates) as target
// pixels, grown by margin on each side and clipped to the target; false
// when nothing of it is left.
bool RoomRectToBand(const ViewPixels& view, double x, double y, double w, double h, int32_t margin,
                    PixelBand* out);

// Joins bands into their bounding box while that adds at most waste pixels
// a join (each draw has a cost of its own): a layer the box's extra pixels
// cannot change (it leaves them as they are, or draws what it would
// anyway). With disjoint the bands stay apart: no box that meets another
// band is made.
void MergeBands(std::vector<PixelBand>* bands, int64_t waste, bool disjoint);
// The waste the renderers allow a join: about what one more draw costs the
// software renderer.
constexpr int64_t kBandWaste = 4096;
// The waste a light's or a beam's strips allow a join (they stay disjoint):
// a draw costs the calling thread about 20 microseconds, while a pixel of a
// light's program costs the raster threads several times a tile's, and the
// joins add up (a round light joined at 16384 took a quarter more pixels).
constexpr int64_t kStripWaste = 1024;
// MergeBands leaves more bands than this as they are.
constexpr size_t kMergedBandsAtMost = 64;
// DrawInBands draws the view whole rather than in more bands than this.
constexpr size_t kBandsAtMost = 256;

// Runs draw once under each band's scissor, then puts the whole target's
// scissor back (the one ViewOneToOne saw); bands that together cover no
// less than the whole view, or more than kBandsAtMost of them, make one
// whole draw instead. draw must submit
// the same geometry each time; bands may overlap only where a second draw
// gives what the first did (an opaque layer, or one that writes alpha 0 or 1).
template <typename Draw>
void DrawInBands(vnl::Frame& f, const ViewPixels& view, const std::vector<PixelBand>& bands, Draw&& draw);

void CountBandedLayer();

namespace view_bands_links {
VNL_FUNC(gpu_set_scissor);
}  // namespace view_bands_links

template <typename Draw>
void DrawInBands(vnl::Frame& f, const ViewPixels& view, const std::vector<PixelBand>& bands, Draw&& draw) {
    using namespace view_bands_links;
    int64_t area = 0;
    for (const PixelBand& band : bands) area += int64_t(band.w) * band.h;
    if (area >= int64_t(view.width) * view.height || bands.size() > kBandsAtMost) {
        draw();
        return;
    }
    CountBandedLayer();
    if (bands.empty()) return;
    for (const PixelBand& band : bands) {
        vnl::Call(f, vnl_fn_gpu_set_scissor, band.x, band.y, band.w, band.h);
        draw();
    }
    vnl::Call(f, vnl_fn_gpu_set_scissor, 0, 0, view.width, view.height);
}

}  // namespace game
