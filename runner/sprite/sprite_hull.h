// The convex outline of one frame of a bitmap sprite, computed from the
// frame's pixels (visible: alpha not 0) on each call, optionally reduced to a
// number of points by merging the shortest edges. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class CBitmap32;

// A point of an outline, relative to the sprite's origin (rows downward).
struct HullPoint {
    float x = 0;
    float y = 0;
};

// The outline of an image's visible pixels with the origin subtracted, in
// hull order (starting at the rightmost visible pixel of the lowest row that
// has one); at most maxPoints points when maxPoints is above 0. Empty for an
// invalid image or one without a visible pixel.
std::vector<HullPoint> Bitmap_ConvexHull(const CBitmap32& image, int32_t originX, int32_t originY,
                                         int32_t maxPoints);

// The outline of a sprite's frame. The sprite's frame bitmaps are read back
// once, when it has none, and kept. Empty when the index names no bitmap
// sprite or the frame names no bitmap (negative, past the bitmaps, or one
// that could not be read back).
std::vector<HullPoint> Sprite_GetConvexHull(int32_t sprite, int32_t maxPoints, int32_t frame);
