// Sprite collision masks and bounding boxes: finding a frame's mask, the
// point test (through the nine-slice geometry when the sprite has one), the
// box in its three modes, masks built at run time, the box an instance takes
// from its sprite, and the shape tests of the tile-map collision code.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "runner/debug/profiler.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace {

bool g_inclusiveBBox = false;
void (*g_maskChangedHook)(int32_t sprite) = nullptr;

int32_t WrapIndex(int32_t frame, int32_t count) {
    const int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

uint8_t AlphaAt(const CBitmap32* bitmap, int32_t x, int32_t y) {
    if (!bitmap || !bitmap->valid || !bitmap->pixels.pixels || x < 0 || y < 0 || x >= bitmap->width ||
        y >= bitmap->height) {
        return 0;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(bitmap->pixels.pixels);
    return p[(size_t(y) * size_t(bitmap->width) + size_t(x)) * 4 + 3];
}

void SetBit(SpriteMask& mask, int32_t dx, int32_t dy) {
    mask.bytes[size_t(dy) * size_t(mask.rowBytes) + size_t(dx / 8)] |= uint8_t(0x80u >> (dx % 8));
}

// A cleared mask laid out over the sprite's current box; empty (size 0) when
// the box has no layout.
// Whether the masks of every frame over the sprite's box stay within 32 MiB
// (256 Mi pixels to test). A box a script set far past the image, times
// every frame, would take gigabytes and minutes: past the limit the sprite
// gets no masks and collides by its box, as a box too large for one mask does.
bool MasksFit(const CSprite& s) {
    constexpr int64_t kMostMaskBytes = int64_t(1) << 25;
    const MaskLayout layout = Mask_Layout(s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom);
    return int64_t(layout.rows) * layout.rowBytes * std::max(s.frameCount, 1) <= kMostMaskBytes;
}

SpriteMask NewMask(const CSprite& s) {
    SpriteMask m;
    const MaskLayout layout = Mask_Layout(s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom);
    if (layout.rows == 0) return m;
    m.left = int32_t(s.bboxLeft);
    m.top = int32_t(s.bboxTop);
    m.width = layout.width;
    m.rows = layout.rows;
    m.rowBytes = layout.rowBytes;
    m.size = layout.rows * layout.rowBytes;
    m.bytes.assign(size_t(m.size), 0);
    return m;
}

// Frame bitmaps for a computation: the sprite's own, or ones read back from
// its texture pages that are deleted when this goes.
class FramePixels {
public:
    FramePixels(const CSprite& s, bool readBack) : sprite_(s) {
        if (!s.bitmaps.empty() || !readBack || s.type != SPRITE_TYPE_BITMAP) return;
        for (int32_t f = 0; f < s.frameCount; ++f) {
            CBitmap32* b = GenerateBitmapDataForFrame(s, f);
            if (!b) break;
            temporary_.emplace_back(b);
        }
    }
    bool Own() const { return !sprite_.bitmaps.empty(); }
    size_t Count() const { return Own() ? sprite_.bitmaps.size() : temporary_.size(); }
    const CBitmap32* At(size_t i) const {
        if (Own()) return sprite_.bitmaps[i];
        return i < temporary_.size() ? temporary_[i].get() : nullptr;
    }

private:
    const CSprite& sprite_;
    std::vector<std::unique_ptr<CBitmap32>> temporary_;
};

// One axis of the nine-slice mapping: the local coordinate v of a frame of
// `size` pixels with borders lo and hi drawn at |scale| s, in slice column
// (or row) `part`, with the slice's tile mode. False when the point falls in
// a part of a tile that is not drawn.
bool MapSliceAxis(float* v, int32_t part, int32_t mode, float size, float lo, float hi, float s) {
    const float localCentre = size - hi / s - lo / s;
    const float sourceCentre = size - hi - lo;
    if (part == 0) {
        *v = *v * s;
        return true;
    }
    if (part == 2) {
        *v = size - ((size - *v) - std::min(localCentre, 0.0f)) * s;
        return true;
    }
    if (mode == NINESLICE_TILE_STRETCH) {
        *v = (localCentre > 0 ? (*v - lo / s) / localCentre : 0.0f) * sourceCentre + lo;
        return true;
    }
    float u = (*v - lo / s) * s;
    if (s > 1 && sourceCentre > 0) {
        const float copies = u / sourceCentre;
        const int32_t n = copies >= 1 ? (copies < 2147483520.0f ? int32_t(copies) : 2147483520) : 0;
        if (n > 0) {
            if (mode == NINESLICE_TILE_SINGLE) return false;
            if (mode == NINESLICE_TILE_REPEAT || mode == NINESLICE_TILE_MIRROR) u -= float(n) * sourceCentre;
            if (mode == NINESLICE_TILE_MIRROR && (n % 2) == 1) u = sourceCentre - u;
        }
    }
    *v = u + lo;
    return true;
}

}  // namespace

MaskLayout Mask_Layout(float left, float top, float right, float bottom) {
    MaskLayout layout;
    const double rows = std::trunc(double(bottom) - double(top) + 1);
    const double width = std::trunc(double(right) - double(left) + 1);
    if (!(rows >= 1 && width >= 1)) return layout;
    const double rowBytes = std::floor((width + 7) / 8);
    // A mask's byte size is an int32; a box beyond that (or beyond the int32
    // coordinates the point test works in) gets no mask.
    if (rows * rowBytes > 2147483647.0 || std::fabs(double(left)) > 2147483647.0 ||
        std::fabs(double(top)) > 2147483647.0 || width > 2147483647.0) {
        return layout;
    }
    layout.rows = int32_t(rows);
    layout.rowBytes = int32_t(rowBytes);
    layout.width = int32_t(width);
    return layout;
}

SpriteMaskRef CSprite::GetMaskData(int32_t frame) const {
    SpriteMaskRef ref;
    if (!runtimeMasks.empty()) {
        const int32_t count = int32_t(runtimeMasks.size());
        const SpriteMask& m = runtimeMasks[size_t(perFrameMasks ? WrapIndex(frame, count) : 0)];
        if (m.bytes.empty()) return ref;
        ref = {m.bytes.data(), m.left, m.top, m.width, m.rows, m.rowBytes};
        return ref;
    }
    if (dataMasks && dataMaskCount > 0) {
        // Game-data masks keep the box they were read with.
        const int32_t i = perFrameMasks ? WrapIndex(frame, dataMaskCount) : 0;
        const size_t size = size_t(dataMaskRows) * size_t(dataMaskRowBytes);
        ref = {dataMasks + size_t(i) * size, dataMaskLeft, dataMaskTop, dataMaskWidth, dataMaskRows,
               dataMaskRowBytes};
    }
    return ref;
}

bool CSprite::PointInMask(float x, float y, const SpriteMaskRef& mask, float xscale, float yscale,
                          bool floorCoords) const {
    if (!mask.bytes) return true;
    if (nineSlice && nineSlice->enabled) {
        const float sx = std::fabs(xscale), sy = std::fabs(yscale);
        const float w = float(width), h = float(height);
        const float l = float(nineSlice->left), t = float(nineSlice->top);
        const float r = float(nineSlice->right), b = float(nineSlice->bottom);
        const int32_t column = x < l / sx ? 0 : (x >= w - r / sx ? 2 : 1);
        const int32_t row = y < t / sy ? 0 : (y >= h - b / sy ? 2 : 1);
        // Slice of each (row, column); corners (-1) have no mode.
        static const int32_t kSlice[3][3] = {{-1, NINESLICE_SLICE_TOP, -1},
                                             {NINESLICE_SLICE_LEFT, NINESLICE_SLICE_CENTRE, NINESLICE_SLICE_RIGHT},
                                             {-1, NINESLICE_SLICE_BOTTOM, -1}};
        const int32_t slice = kSlice[row][column];
        const int32_t mode = slice >= 0 ? nineSlice->tileMode[slice] : -1;
        if (mode == NINESLICE_TILE_HIDE) return false;
        if (!MapSliceAxis(&x, column, mode, w, l, r, sx) || !MapSliceAxis(&y, row, mode, h, t, b, sy)) {
            return false;
        }
    }
    if (floorCoords) {
        x = std::floor(x);
        y = std::floor(y);
    }
    const double tx = std::trunc(double(x)), ty = std::trunc(double(y));
    // Written so that a NaN coordinate fails too.
    if (!(tx >= double(bboxLeft) && tx <= double(bboxRight) && ty >= double(bboxTop) && ty <= double(bboxBottom))) {
        return false;
    }
    const double dx = tx - double(mask.left), dy = ty - double(mask.top);
    if (!(dx >= 0 && dx < double(mask.width) && dy >= 0 && dy < double(mask.rows))) return false;
    const size_t at = size_t(dy) * size_t(mask.rowBytes) + size_t(dx) / 8;
    return (mask.bytes[at] & (0x80u >> (size_t(dx) % 8))) != 0;
}

void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (bboxMode == BBOX_MODE_MANUAL) return;
    if (!transparent || bboxMode == BBOX_MODE_FULL_IMAGE) {
        // A skeleton takes its skeleton's box; without skeleton data the box
        // stays as it is.
        if (type == SPRITE_TYPE_SKELETON) {
            if (skeletonData != nullptr && skeletonData->IsValid()) {
                skeletonData->SetupBounds(&bboxLeft, &bboxTop, &bboxRight, &bboxBottom);
            }
            return;
        }
        bboxLeft = bboxTop = 0;
        bboxRight = float(width - 1);
        bboxBottom = float(height - 1);
        return;
    }
    if (frameCount == 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    // Vector sprites take their box from their shapes, which the vector
    // readers give; the box read with the sprite stays meanwhile.
    if (type == SPRITE_TYPE_SWF || type == SPRITE_TYPE_VECTOR) return;
    const FramePixels pixels(*this, type == SPRITE_TYPE_BITMAP);
    if (pixels.Count() == 0) return;
    BitmapBounds box{float(width - 1), float(height - 1), 0, 0};
    for (size_t i = 0; i < pixels.Count(); ++i) {
        const CBitmap32* b = pixels.At(i);
        if (!b) continue;
        BitmapBounds f{0, 0, 0, 0};
        b->GetOpaqueBounds(&f);
        box.left = std::min(box.left, f.left);
        box.top = std::min(box.top, f.top);
        box.right = std::max(box.right, f.right);
        box.bottom = std::max(box.bottom, f.bottom);
    }
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
}

void CSprite::GetSkeletonSize(int32_t* w, int32_t* h) const {
    float left = 0, top = 0, right = 0, bottom = 0;
    *w = *h = 0;
    if (skeletonData == nullptr || !skeletonData->SetupBounds(&left, &top, &right, &bottom)) return;
    *w = int32_t(right - left + 0.5f);
    *h = int32_t(bottom - top + 0.5f);
}

void CSprite::TakeSkeleton(SkeletonSpriteData* data) {
    delete skeletonData;
    skeletonData = data;
    type = SPRITE_TYPE_SKELETON;
    frameCount = SPRITE_SKELETON_FRAME_COUNT;
    GetSkeletonSize(&width, &height);
    bboxMode = BBOX_MODE_FULL_IMAGE;
    collisionKind = 0;
    ComputeBoundingBox();
}

void CSprite::SetBBoxMode(int32_t mode) {
    if (mode < BBOX_MODE_AUTOMATIC || mode > BBOX_MODE_MANUAL || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBBox(const SpriteRect& box) {
    if (bboxMode != BBOX_MODE_MANUAL) return;
    const bool changed =
        box.left != bboxLeft || box.top != bboxTop || box.right != bboxRight || box.bottom != bboxBottom;
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
    if (changed) GenerateMasks();
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const SpriteRect& box, int32_t kind,
                               int32_t tolerance) {
    if (type != SPRITE_TYPE_BITMAP) return;
    FreeRuntimeMasks();
    if (!frames.empty() && !ownsFrameEntries) return;
    const FramePixels pixels(*this, !(mode != BBOX_MODE_AUTOMATIC && kind == MASK_KIND_RECTANGULAR));

    bboxMode = mode;
    if (mode == BBOX_MODE_FULL_IMAGE) {
        bboxLeft = bboxTop = 0;
        bboxRight = float(width - 1);
        bboxBottom = float(height - 1);
    } else if (mode == BBOX_MODE_MANUAL) {
        if (kind == MASK_KIND_ELLIPSE || kind == MASK_KIND_DIAMOND) {
            bboxLeft = box.left;
            bboxTop = box.top;
            bboxRight = box.right;
            bboxBottom = box.bottom;
        } else {
            const float maxX = float(std::max(width - 1, 0)), maxY = float(std::max(height - 1, 0));
            bboxLeft = std::clamp(box.left, 0.0f, maxX);
            bboxRight = std::clamp(box.right, 0.0f, maxX);
            bboxTop = std::clamp(box.top, 0.0f, maxY);
            bboxBottom = std::clamp(box.bottom, 0.0f, maxY);
        }
    } else {
        float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
        for (size_t i = 0; i < pixels.Count(); ++i) {
            const CBitmap32* bitmap = pixels.At(i);
            if (!bitmap || !bitmap->valid) continue;
            for (int32_t y = 0; y < bitmap->height; ++y) {
                for (int32_t x = 0; x < bitmap->width; ++x) {
                    if (int32_t(AlphaAt(bitmap, x, y)) <= tolerance) continue;
                    l = std::min(l, float(x));
                    t = std::min(t, float(y));
                    r = std::max(r, float(x));
                    b = std::max(b, float(y));
                }
            }
        }
        if (l > r) l = t = r = b = 0;
        bboxLeft = l;
        bboxTop = t;
        bboxRight = r;
        bboxBottom = b;
        // Frames the sprite made from its own bitmaps are trimmed to their
        // visible pixels; an empty frame keeps one pixel at its top-left.
        if (ownsFrameEntries && pixels.Own()) {
            for (size_t i = 0; i < frames.size() && i < pixels.Count(); ++i) {
                TexturePageEntry* e = frames[i];
                const CBitmap32* bitmap = pixels.At(i);
                if (!e || !bitmap) continue;
                BitmapBounds f{0, 0, 0, 0};
                bitmap->GetOpaqueBounds(&f);
                const bool empty = f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0 &&
                                   AlphaAt(bitmap, 0, 0) == 0;
                const int16_t x = empty ? 0 : int16_t(f.left), y = empty ? 0 : int16_t(f.top);
                const int16_t w = empty ? 1 : int16_t(f.right - f.left + 1);
                const int16_t h = empty ? 1 : int16_t(f.bottom - f.top + 1);
                e->sourceX = e->targetX = x;
                e->sourceY = e->targetY = y;
                e->sourceWidth = e->targetWidth = w;
                e->sourceHeight = e->targetHeight = h;
            }
        }
    }

    if (kind != MASK_KIND_RECTANGULAR && MasksFit(*this)) {
        const float cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
        const float rx = cx - bboxLeft + 0.5f, ry = cy - bboxTop + 0.5f;
        for (int32_t f = 0; f < frameCount; ++f) {
            SpriteMask m = NewMask(*this);
            if (m.size == 0) break;  // an inverted or empty box has no masks
            const CBitmap32* bitmap = size_t(f) < pixels.Count() ? pixels.At(size_t(f)) : nullptr;
            for (int32_t dy = 0; dy < m.rows; ++dy) {
                for (int32_t dx = 0; dx < m.width; ++dx) {
                    const int32_t px = m.left + dx, py = m.top + dy;
                    const float ex = (float(px) - cx) / rx, ey = (float(py) - cy) / ry;
                    bool solid = false;
                    if (kind == MASK_KIND_PRECISE) {
                        solid = int32_t(AlphaAt(bitmap, px, py)) > tolerance;
                    } else if (kind == MASK_KIND_ELLIPSE) {
                        solid = rx > 0 && ry > 0 && ex * ex + ey * ey < 1;
                    } else if (kind == MASK_KIND_DIAMOND) {
                        solid = rx > 0 && ry > 0 && std::fabs(ex) + std::fabs(ey) < 1;
                    }
                    if (solid) SetBit(m, dx, dy);
                }
            }
            if (!separate && f > 0) {
                for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] |= runtimeMasks[0].bytes[i];
            }
            runtimeMasks.push_back(std::move(m));
        }
    }
    if (g_maskChangedHook) g_maskChangedHook(index);
}

void CSprite::GenerateMasks() {
    FreeRuntimeMasks();
    if (collisionKind != 1 || !transparent || frameCount == 0 || type != SPRITE_TYPE_BITMAP || bitmaps.empty() ||
        (!ownsFrameEntries && !frames.empty())) {
        return;
    }
    if (!MasksFit(*this)) return;
    for (int32_t f = 0; f < frameCount; ++f) {
        SpriteMask m = NewMask(*this);
        if (m.size == 0) return;
        const CBitmap32* bitmap = size_t(f) < bitmaps.size() ? bitmaps[size_t(f)] : nullptr;
        for (int32_t dy = 0; dy < m.rows; ++dy) {
            for (int32_t dx = 0; dx < m.width; ++dx) {
                if (AlphaAt(bitmap, m.left + dx, m.top + dy) != 0) SetBit(m, dx, dy);
            }
        }
        runtimeMasks.push_back(std::move(m));
    }
}

void CSprite::MasksFromRunLengths(const uint8_t* const* streams, const size_t* streamSizes, const void* companion,
                                  int32_t count) {
    FreeRuntimeMasks();
    if (collisionKind != 1 || count <= 0 || !streams || !streamSizes || !companion) return;
    for (int32_t f = 0; f < count; ++f) {
        SpriteMask m = NewMask(*this);
        if (m.size == 0) return;
        // Pixels run over whole rows of bytes (spare bits included), eight to
        // a byte with the first pixel in the top bit; a stream that ends early
        // leaves the rest clear and one that runs long is cut.
        const size_t total = m.bytes.size() * 8;
        size_t pixel = 0;
        const uint8_t* s = streams[f];
        for (size_t i = 0; s && i < streamSizes[f] && pixel < total; ++i) {
            const size_t run = std::min(size_t(s[i] & 0x7F) + 1, total - pixel);
            if ((s[i] & 0x80) != 0) {
                for (size_t p = pixel; p < pixel + run; ++p) m.bytes[p / 8] |= uint8_t(0x80u >> (p % 8));
            }
            pixel += run;
        }
        runtimeMasks.push_back(std::move(m));
    }
}

void CSprite::FreeRuntimeMasks() { runtimeMasks.clear(); }

SpriteRect CSprite::GetScaledBBox(float xscale, float yscale) const {
    const float e = g_inclusiveBBox ? 1.0f : 0.0f;
    const float sx = std::fabs(xscale), sy = std::fabs(yscale);
    SpriteRect r{bboxLeft, bboxTop, bboxRight + 1, bboxBottom + 1};
    if (nineSlice && nineSlice->enabled) {
        if (r.left == 0 && r.top == 0 && std::trunc(r.right) == std::trunc(float(width) - 1 + e) &&
            std::trunc(r.bottom) == std::trunc(float(height) - 1 + e)) {
            r = {0, 0, r.right * sx, r.bottom * sy};
        } else {
            // Each edge moves with the slice it lies in: borders keep their
            // size, the centre takes what is left of the scaled size.
            auto mapEdges = [](float* lo, float* hi, float size, float scale, float b0, float b1) {
                const float scaled = size * scale;
                const float first = b0 > scaled ? scaled : b0;
                const float grow = b0 > scaled ? 0.0f : std::max(0.0f, scaled - (b1 + b0));
                auto map = [&](float v) {
                    if (v <= b0) return std::min(v, scaled);
                    if (v >= size - b1) return std::min(v - (size - b1) + grow + first, scaled);
                    return std::min((v - b0) / (size - b1 - b0) * grow + first, scaled);
                };
                *lo = map(*lo);
                *hi = map(*hi);
            };
            mapEdges(&r.left, &r.right, float(width), sx, float(nineSlice->left), float(nineSlice->right));
            mapEdges(&r.top, &r.bottom, float(height), sy, float(nineSlice->top), float(nineSlice->bottom));
        }
        r.left -= float(originX) * sx;
        r.right -= float(originX) * sx;
        r.top -= float(originY) * sy;
        r.bottom -= float(originY) * sy;
    } else {
        r.left = (r.left - float(originX)) * sx;
        r.right = (r.right - float(originX)) * sx;
        r.top = (r.top - float(originY)) * sy;
        r.bottom = (r.bottom - float(originY)) * sy;
    }
    if (xscale < 0) {
        r.left = -r.left;
        r.right = -r.right;
    }
    if (yscale < 0) {
        r.top = -r.top;
        r.bottom = -r.bottom;
    }
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    r.right -= e;
    r.bottom -= e;
    return r;
}

void Sprite_SetInclusiveBBox(bool inclusive) { g_inclusiveBBox = inclusive; }

bool Sprite_InclusiveBBox() { return g_inclusiveBBox; }

void Sprite_SetMaskChangedHook(void (*hook)(int32_t sprite)) { g_maskChangedHook = hook; }
void (*Sprite_MaskChangedHook())(int32_t) { return g_maskChangedHook; }

bool Mask_EllipseOverlapsRect(const SpriteRect& rect, float x1, float y1, float x2, float y2) {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PRECISE_COLLISION);
    const double cx = (double(x1) + double(x2)) / 2, cy = (double(y1) + double(y2)) / 2;
    const double rx = (double(x2) - double(x1)) / 2, ry = (double(y2) - double(y1)) / 2;
    // Whole numbers from floor to ceil of the overlap, counted in double so
    // that coordinates of any size neither overflow nor stall the walk.
    const double left = std::floor(std::fmax(double(x1), double(rect.left)));
    const double right = std::ceil(std::fmin(double(x2), double(rect.right)));
    const double top = std::floor(std::fmax(double(y1), double(rect.top)));
    const double bottom = std::ceil(std::fmin(double(y2), double(rect.bottom)));
    if (!(right >= left && bottom >= top)) return false;
    // The test of a point is ex^2 + ey^2 <= 1, where ex depends on its column
    // alone and ey on its row alone: the overlap holds a point inside the
    // ellipse exactly when its column nearest the centre and its row nearest
    // the centre make one. Each is the floor or the ceiling of the centre
    // held to the overlap, whichever gives the smaller square; no walk over
    // the overlap's points is needed, however large it is.
    const auto nearest = [](double low, double high, double centre, double radius) {
        const double held = std::fmin(std::fmax(centre, low), high);
        const double a = (std::floor(held) - centre) / radius, b = (std::ceil(held) - centre) / radius;
        return std::isnan(a * a) || a * a > b * b ? b * b : a * a;
    };
    const double ex2 = nearest(left, right, cx, rx), ey2 = nearest(top, bottom, cy, ry);
    return ex2 + ey2 <= 1;
}

namespace {

// Steps the whole-number a over the rectangle's a-range along the line (a1,
// b1) to (a2, b2), a1 <= a2; true at the first step whose b lies in bLo .. bHi.
bool StepLine(float aLo, float aHi, float bLo, float bHi, float a1, float b1, float a2, float b2) {
    const float from = std::max(aLo, a1), to = std::min(aHi, a2);
    if (!(from >= -2147483520.0f && to <= 2147483520.0f)) return false;
    const int32_t start = int32_t(from), end = int32_t(to);
    const float slope = (b2 - b1) / (a2 - a1);
    float b = b1 + (float(start) - a1) * slope;
    for (int32_t a = start; a <= end; ++a, b += slope) {
        // A rectangle with a fractional edge (a layer offset of 0.5) starts
        // or ends between whole steps: the steps outside it are skipped, the
        // rest still test.
        if (float(a) < aLo || float(a) > aHi) continue;
        if (b >= bLo && b <= bHi) return true;
    }
    return false;
}

}  // namespace

bool Mask_LineOverlapsRect(const SpriteRect& rect, float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) return x1 >= rect.left && x1 < rect.right && y1 >= rect.top && y1 < rect.bottom;
    if (std::fabs(dx) >= std::fabs(dy)) return StepLine(rect.left, rect.right, rect.top, rect.bottom, x1, y1, x2, y2);
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    return StepLine(rect.top, rect.bottom, rect.left, rect.right, y1, x1, y2, x2);
}
