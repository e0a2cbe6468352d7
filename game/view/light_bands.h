// A light's square drawn only over the part of its target the light can
// change. The light shader gives alpha 0 past the light's radius and, for a
// beam, outside its cone (but for the few pixels round its source); under a
// blend where a source alpha of 0 leaves the target as it is, the square's
// other pixels change nothing. So the square is drawn under the scissor of
// one band a strip of rows, each band the strip's part of a shape holding
// every pixel the light can reach: the same quad, so the pixels drawn get
// exactly the values of the whole draw. The bands never meet, so no pixel
// is blended twice.
#pragma once

#include <cstdint>
#include <vector>

#include "game/game_code.h"
#include "game/view/view_bands.h"

namespace game {

// A light as its shader sees it, in the coordinates of the square drawn:
// centre, radius, direction and cone width (radians, as u_lightAngle and
// u_lightFOV).
struct LightShape {
    double x, y, radius, angle, fov;
};

// The rows of a band.
constexpr int32_t kLightStripRows = 16;

// The bands of the target (drawn pixel for pixel as view says) where the
// light can show: one a strip of kLightStripRows rows that the light meets,
// disjoint; empty when it meets none.
std::vector<PixelBand> LightBands(const ViewPixels& view, const LightShape& light);

// The bands (as LightBands makes them) holding every pixel whose centre
// lies within reach of the segment from (ax, ay) to (bx, by).
std::vector<PixelBand> SegmentBands(const ViewPixels& view, double ax, double ay, double bx, double by, double reach);

// Whether the current target is surface, drawn pixel for pixel from (0, 0)
// (its scissor its whole area), and its size.
bool SurfaceOneToOne(vnl::Frame& f, const vnl::Value& surface, ViewPixels* out);
// The same for whichever surface is the current target.
bool TargetOneToOne(vnl::Frame& f, ViewPixels* out);

// Whether a source alpha of 0 leaves the target as it is under the current
// blend: blending on, added, each source factor zero or the source alpha and
// each target factor one or the inverse source alpha.
bool ZeroAlphaKeepsTarget(vnl::Frame& f);

// How many lights' squares have been drawn over bands (not wholly) since the
// start, for the tests; the light controller counts them.
uint64_t LightsBanded();
void CountBandedLight();

}  // namespace game
