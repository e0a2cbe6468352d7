// CSprite: clearing, frame lookup, bounds, the cull radius, and the frustum
// test sprite drawing culls with.
#include "runner/sprite/sprite.h"

#include <algorithm>
#include <cmath>

#include "runner/gfx/matrix.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton_sprite.h"

namespace {

// Resets a sprite and answers which texture, page entry or visible rectangle belongs to a frame,
// plus whether a sphere around it can be seen. Clear is also the destructor's whole work, so it
// must cope with a sprite that is already empty. GetTPE and GetTexture wrap the frame number and
// then check it against their own list, while GetFrameBounds rejects a frame out of range. The
// culling flag is shared by all sprites and merely stored here; Sprite_IsSphereVisible does not
// consult it.
bool g_spriteCulling = true;

}  // namespace

CSprite::CSprite() = default;

CSprite::~CSprite() { Clear(); }

void CSprite::Clear() {
    skeletonVersion = 0;
    skeletonJson = skeletonAtlas = nullptr;
    skeletonJsonLength = skeletonAtlasLength = 0;
    // Nulled after the delete because Clear runs again from the destructor.
    delete skeletonData;
    skeletonData = nullptr;
    FreeVectorData();
    // Entries the sprite made itself are freed; a list from the game data
    // may be shared with other sprites and is only let go.
    FreeOwnFrameEntries();
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    // Points into the game data, so it is dropped without being freed.
    sequence = nullptr;
    SetFrameSequence(nullptr);
    SetNineSlice(nullptr);
    for (int32_t& id : textures) {
        if (id >= 0) GR_Texture_Unload(id);
        id = -1;
    }
    textures.clear();
    frameCount = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    originX = originY = 0;
    transparent = 1;
    smooth = 0;
    preload = 1;
    bboxMode = 0;
    collisionKind = 1;
    frames.clear();
    dataMasks = nullptr;
    dataMaskCount = 0;
    dataMaskLeft = dataMaskTop = dataMaskWidth = dataMaskRows = dataMaskRowBytes = 0;
    FreeRuntimeMasks();
    name = nullptr;
    index = 0;
    type = SPRITE_TYPE_BITMAP;
}

namespace {

// The frame number wrapped into 0 .. count - 1, a negative one counting back.
int32_t WrapFrame(int32_t frame, int32_t count) {
    // The remainder takes the sign of frame: -1 with count 4 gives -1, then 3. count must be above
    // 0, which both callers check first.
    int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

}  // namespace

TexturePageEntry* CSprite::GetTPE(int32_t frame) const {
    if (type == SPRITE_TYPE_SWF || type == SPRITE_TYPE_VECTOR || frameCount <= 0) return nullptr;
    const int32_t f = WrapFrame(frame, frameCount);
    // A skeleton's frame count is far larger than its atlas page list, so the
    // wrapped frame is checked against the entries it indexes.
    return size_t(f) < frames.size() ? frames[size_t(f)] : nullptr;
}

int32_t CSprite::GetTexture(int32_t frame) const {
    // Frame entries take precedence: once the list holds any, the answer is -1 even if textures
    // exist.
    if (type == SPRITE_TYPE_SWF || type == SPRITE_TYPE_VECTOR || frameCount <= 0 || !frames.empty()) return -1;
    const int32_t f = WrapFrame(frame, frameCount);
    return size_t(f) < textures.size() ? textures[size_t(f)] : -1;
}

BitmapBounds CSprite::GetFrameBounds(int32_t frame) const {
    BitmapBounds b{0, 0, 0, 0};
    if (frame < 0 || frame >= frameCount) return b;
    if (type == SPRITE_TYPE_SWF || type == SPRITE_TYPE_VECTOR) {
        const VectorBounds* v = nullptr;
        if (type == SPRITE_TYPE_SWF && swfData && size_t(frame) < swfData->frames.size()) {
            v = &swfData->frames[size_t(frame)].bounds;
        } else if (type == SPRITE_TYPE_VECTOR && size_t(frame) < vectorFrameMap.size()) {
            // Frames reach their shape through the map, so several may share one; an index outside
            // the shapes leaves the bounds at 0.
            const int32_t shape = vectorFrameMap[size_t(frame)];
            if (shape >= 0 && size_t(shape) < vectorFrames.size()) v = &vectorFrames[size_t(shape)]->bounds;
        }
        if (v) b = BitmapBounds{v->xmin, v->ymin, v->xmax, v->ymax};
        return b;
    }
    if (!frames.empty()) {
        const TexturePageEntry* e = size_t(frame) < frames.size() ? frames[size_t(frame)] : nullptr;
        if (!e) return b;
        // targetX 3 with sourceWidth 10 gives left 3 and right 13, one past the last column.
        b.left = float(e->targetX);
        b.top = float(e->targetY);
        b.right = float(e->targetX + e->sourceWidth);
        b.bottom = float(e->targetY + e->sourceHeight);
        return b;
    }
    if (size_t(frame) < bitmaps.size() && bitmaps[size_t(frame)]) bitmaps[size_t(frame)]->GetOpaqueBounds(&b);
    return b;
}

// The distance from the origin to the farthest corner, which covers the unscaled sprite at any
// rotation. A 64 by 48 sprite gives 80 with its origin at 0, 0 and 40 with it at the centre.
void CSprite::ComputeCullRadius() {
    const float ox = float(originX), oy = float(originY);
    const float w = float(width), h = float(height);
    const float lengths[4] = {std::sqrt(ox * ox + oy * oy), std::sqrt((w - ox) * (w - ox) + oy * oy),
                              std::sqrt(ox * ox + (h - oy) * (h - oy)),
                              std::sqrt((w - ox) * (w - ox) + (h - oy) * (h - oy))};
    int32_t radius = 0;
    for (float l : lengths) {
        // Rounded up so the circle never falls short of a corner. The cap below is the largest
        // float under 2^31, beyond which the conversion to int32_t is undefined.
        const float up = std::ceil(l);
        // Huge sizes from hostile data stay in range rather than overflow.
        const int32_t r = up < 2147483520.0f ? int32_t(up) : 2147483520;
        radius = std::max(radius, r);
    }
    cullRadius = radius;
}

float Wrap_ImageIndex(float value, float count) {
    // Written as a negation so that a NaN count also returns value unchanged.
    if (!(count > 0) || (value >= 0 && value < count)) return value;
    const float c = count;
    // With count 4, -1.5 becomes 2.5 after the addition, while 9.25 becomes 5.25 and needs the
    // outer fmod to reach 1.25.
    return std::fmod(std::fmod(value, c) + c, c);
}

bool Sprite_IsSphereVisible(const float* centre, float radius, bool transformed) {
    if (!centre) {
        // With neither a centre nor a transform there is no position to test, so the sphere counts
        // as visible.
        if (!transformed) return true;
        return GR_SphereInFrustum(0, 0, 0, radius, true);
    }
    return GR_SphereInFrustum(centre[0], centre[1], centre[2], radius, transformed);
}

bool Sprite_GetCulling() { return g_spriteCulling; }
void Sprite_SetCulling(bool enabled) { g_spriteCulling = enabled; }
