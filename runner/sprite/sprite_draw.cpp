// Sprite drawing: frame selection, culling against the view, and the quads of
// bitmap frames through the texture table's drawing; nine-slice sprites go to
// their own drawing (nine_slice_draw.cpp); skeleton sprites go to their
// record's drawing path (skeleton_sprite.h); SWF vector and vector sprites go
// to their frame drawing (vector_draw.cpp).
#include <cmath>

#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/debug/profiler.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/core/instance.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

bool IsBitmapType(int32_t type) {
    return type != SPRITE_TYPE_SWF && type != SPRITE_TYPE_SKELETON && type != SPRITE_TYPE_VECTOR;
}

// A whole frame position wrapped into 0 .. count - 1.
int32_t WrapFrame(double whole, int32_t count) {
    // The usual case, a frame already in range, needs no division.
    if (whole >= 0 && whole < double(count)) return int32_t(whole);
    double r = std::fmod(whole, double(count));
    if (r < 0) r += double(count);
    return int32_t(r);
}

// The frame of subimg (floor, wrapped into the frame count); false when the
// sprite draws nothing for it.
bool SelectFrame(const CSprite& s, float subimg, int32_t* frame) {
    if (s.frameCount < 1 || (s.HasSequence() && subimg < 0)) return false;
    // A non-finite position picks the first frame rather than an undefined
    // conversion.
    if (!std::isfinite(subimg)) {
        *frame = 0;
        return true;
    }
    *frame = WrapFrame(std::floor(double(subimg)), s.frameCount);
    return true;
}

// The instance forms' frame: only the frame count is checked, and the
// simple form truncates the index instead of taking its floor.
bool SelectInstanceFrame(const CSprite& s, float imageIndex, bool truncate, int32_t* frame) {
    if (s.frameCount < 1) return false;
    if (!std::isfinite(imageIndex)) {
        *frame = 0;
        return true;
    }
    *frame = WrapFrame(truncate ? std::trunc(double(imageIndex)) : std::floor(double(imageIndex)), s.frameCount);
    return true;
}

// The frame given to a SWF timeline from the stretched and tiled forms:
// subimg truncated toward zero (the timeline wraps it by its own count).
int32_t SwfFrameOf(float subimg) { return std::isfinite(subimg) ? Real_ClampToInt32(double(subimg)) : 0; }

bool NineSliceOn(const CSprite& s) { return s.nineSlice && s.nineSlice->enabled; }

bool RefuseNineSlice(const CSprite& s) {
    if (!IsBitmapType(s.type) || !NineSliceOn(s)) return false;
    Core_RaiseError("This function can't be used to draw sprites that have nine-slice drawing enabled");
    return true;
}

// The frame's entry when the sprite keeps entries; logs a missing one. The
// index is checked against the entries themselves, since a skeleton's frame
// count is far larger than its atlas page list.
bool FrameEntry(const CSprite& s, int32_t frame, TexturePageEntry** entry) {
    *entry = size_t(frame) < s.frames.size() ? s.frames[size_t(frame)] : nullptr;
    if (!*entry && size_t(frame) < s.frames.size()) {
        Core_DebugPrintf("Error: Texture page for %s is not loaded\n", s.name ? s.name : "");
    }
    return *entry != nullptr;
}

int32_t FrameTexture(const CSprite& s, int32_t frame) {
    return size_t(frame) < s.textures.size() ? s.textures[size_t(frame)] : -1;
}

void Refused(const CSprite& s, int number) {
    if (number == 0) {
        Core_DebugPrintf("Error attempting to draw sprite %s\n", s.name ? s.name : "");
    } else {
        Core_DebugPrintf("Error attempting to draw sprite (%d) %s\n", number, s.name ? s.name : "");
    }
}

bool Culled(float x, float y, float radius) {
    if (!Sprite_GetCulling()) return false;
    return !GR_SphereInFrustum(x, y, GR_GetDepth(), radius, true);
}

// std::fmax without the library call: the other operand when one is NaN.
float LargerOf(float a, float b) { return (a > b || b != b) ? a : b; }

// A skeleton sprite's drawing at the unrounded frame; the instance forms
// add the drawing instance's pending frame advance and clear it. False for
// other sprites.
bool DrawSkeleton(CSprite& s, float frame, bool instanceForm, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) {
    if (s.type != SPRITE_TYPE_SKELETON) return false;
    if (s.frameCount < 1 || s.skeletonData == nullptr) return true;
    if (instanceForm && g_DrawingInstance != nullptr) {
        frame += g_DrawingInstance->imageWrapCarry;
        g_DrawingInstance->imageWrapCarry = 0;
    }
    s.skeletonData->DrawInstance(frame, x, y, xscale, yscale, angle, colour, alpha, &s);
    return true;
}

// The bitmap or culled drawing shared by Draw and DrawInstance; the error
// numbers are the form's own (0 for Draw).
void DrawFrame(CSprite& s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
               uint32_t colour, float alpha, int framesError, int texturesError);
// The same for DrawSimple and DrawSimpleInstance; a nine-slice sprite draws
// nineSliceFrame.
void DrawSimpleFrame(CSprite& s, int32_t frame, int32_t nineSliceFrame, float x, float y, int framesError,
                     int texturesError);

}  // namespace

void CSprite::Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_SPRITE_DRAW);
    if (DrawSkeleton(*this, subimg, false, x, y, xscale, yscale, angle, colour, alpha)) return;
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    DrawFrame(*this, frame, x, y, xscale, yscale, angle, colour, alpha, 0, 0);
}

void CSprite::DrawInstance(float imageIndex, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) {
    if (DrawSkeleton(*this, imageIndex, true, x, y, xscale, yscale, angle, colour, alpha)) return;
    int32_t frame = 0;
    if (!SelectInstanceFrame(*this, imageIndex, false, &frame)) return;
    DrawFrame(*this, frame, x, y, xscale, yscale, angle, colour, alpha, 3, 4);
}

void CSprite::DrawSimple(float subimg, float x, float y) {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_SPRITE_DRAW_SIMPLE);
    if (DrawSkeleton(*this, subimg, false, x, y, 1, 1, 0, 0xFFFFFFFFu, 1)) return;
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    DrawSimpleFrame(*this, frame, frame, x, y, 7, 6);
}

void CSprite::DrawSimpleInstance(float imageIndex, float x, float y) {
    if (DrawSkeleton(*this, imageIndex, true, x, y, 1, 1, 0, 0xFFFFFFFFu, 1)) return;
    int32_t frame = 0;
    if (!SelectInstanceFrame(*this, imageIndex, true, &frame)) return;
    // The nine-slice path wraps the index before truncating it.
    const float wrapped = Wrap_ImageIndex(imageIndex, frameCount);
    const int32_t nineSliceFrame = std::isfinite(wrapped) ? int32_t(std::trunc(wrapped)) : 0;
    DrawSimpleFrame(*this, frame, nineSliceFrame, x, y, 9, 8);
}

namespace {

void DrawFrame(CSprite& s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
               uint32_t colour, float alpha, int framesError, int texturesError) {
    const int32_t type = s.type;
    const int32_t cullRadius = s.cullRadius;
    if (type != SPRITE_TYPE_SKELETON &&
        Culled(x, y, LargerOf(std::fabs(float(cullRadius) * xscale), std::fabs(float(cullRadius) * yscale)))) {
        return;
    }
    if (type == SPRITE_TYPE_SWF) {
        s.DrawSWFFrame(frame, float(s.originX), float(s.originY), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (type == SPRITE_TYPE_VECTOR) {
        s.DrawVectorFrame(frame, float(s.originX), float(s.originY), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (!IsBitmapType(type)) return;
    if (NineSliceOn(s)) {
        s.nineSlice->Draw(x, y, float(s.width) * xscale, float(s.height) * yscale, angle, colour, alpha, frame, &s,
                          false);
        return;
    }
    if (!s.frames.empty()) {
        TexturePageEntry* entry = nullptr;
        if (!FrameEntry(s, frame, &entry)) return;
        if (!GR_Texture_DrawTPE(entry, float(s.originX), float(s.originY), x, y, xscale, yscale,
                                angle * kDegreesToRadians, colour, alpha)) {
            Refused(s, framesError);
        }
        return;
    }
    if (!GR_Texture_Draw(FrameTexture(s, frame), float(s.originX), float(s.originY), x, y, xscale, yscale,
                         angle * kDegreesToRadians, colour, alpha)) {
        Refused(s, texturesError);
    }
}

void DrawSimpleFrame(CSprite& s, int32_t frame, int32_t nineSliceFrame, float x, float y, int framesError,
                     int texturesError) {
    if (s.type != SPRITE_TYPE_SKELETON && Culled(x, y, float(s.cullRadius))) return;
    if (s.type == SPRITE_TYPE_SWF) {
        s.DrawSWFFrame(frame, float(s.originX), float(s.originY), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (s.type == SPRITE_TYPE_VECTOR) {
        s.DrawVectorFrame(frame, float(s.originX), float(s.originY), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (!IsBitmapType(s.type)) return;
    if (NineSliceOn(s)) {
        s.nineSlice->Draw(x, y, float(s.width), float(s.height), 0, 0xFFFFFFFFu, 1, nineSliceFrame, &s, false);
        return;
    }
    const float left = x - float(s.originX), top = y - float(s.originY);
    if (!s.frames.empty()) {
        TexturePageEntry* entry = nullptr;
        if (!FrameEntry(s, frame, &entry)) return;
        if (!GR_Texture_DrawSimpleTPE(entry, left, top)) Refused(s, framesError);
        return;
    }
    if (!GR_Texture_DrawSimple(FrameTexture(s, frame), left, top)) Refused(s, texturesError);
}

}  // namespace

void CSprite::DrawStretched(float subimg, float x, float y, float w, float h, uint32_t colour, float alpha) {
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
    if (IsBitmapType(type) && NineSliceOn(*this)) {
        nineSlice->Draw(x, y, w, h, 0, colour, alpha, frame, this, true);
        return;
    }
    const float xscale = w / float(width), yscale = h / float(height);
    if (type == SPRITE_TYPE_SWF) {
        DrawSWFFrame(SwfFrameOf(subimg), 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    if (type == SPRITE_TYPE_VECTOR) {
        DrawVectorFrame(frame, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    // Skeleton sprites come here only with errors suppressed; they take the
    // bitmap path over their atlas pages, bounded by FrameEntry.
    if (!frames.empty()) {
        TexturePageEntry* entry = nullptr;
        if (!FrameEntry(*this, frame, &entry)) return;
        if (!GR_Texture_DrawTPE(entry, 0, 0, x, y, xscale, yscale, 0, colour, alpha)) Refused(*this, 10);
        return;
    }
    if (type == SPRITE_TYPE_SKELETON) return;
    if (!GR_Texture_Draw(FrameTexture(*this, frame), 0, 0, x, y, xscale, yscale, 0, colour, alpha)) {
        Refused(*this, 11);
    }
}

void CSprite::DrawTiled(float subimg, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    if (type == SPRITE_TYPE_SWF) {
        DrawSWFTiled(SwfFrameOf(subimg), x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight,
                     colour, alpha);
        return;
    }
    if (type == SPRITE_TYPE_VECTOR) {
        DrawVectorTiled(frame, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight, colour,
                        alpha);
        return;
    }
    if (RefuseNineSlice(*this)) return;
    if (!frames.empty()) {
        TexturePageEntry* entry = nullptr;
        if (!FrameEntry(*this, frame, &entry)) return;
        if (!GR_Texture_DrawTiledTPE(entry, float(originX), float(originY), x, y, xscale, yscale, htile, vtile,
                                     colour, alpha)) {
            Refused(*this, 16);
        }
        return;
    }
    if (type == SPRITE_TYPE_SKELETON) return;
    if (!GR_Texture_DrawTiled(FrameTexture(*this, frame), float(originX), float(originY), x, y, xscale, yscale, htile,
                              vtile, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)) {
        Refused(*this, 17);
    }
}

void CSprite::DrawPart(float subimg, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    if (!IsBitmapType(type)) return;
    if (RefuseNineSlice(*this)) return;
    if (!frames.empty()) {
        TexturePageEntry* entry = nullptr;
        if (!FrameEntry(*this, frame, &entry)) return;
        if (!GR_Texture_DrawPartTPE(entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
            Refused(*this, 12);
        }
        return;
    }
    if (!GR_Texture_DrawPart(FrameTexture(*this, frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
        Refused(*this, 13);
    }
}

void CSprite::DrawGeneral(float subimg, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) {
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    if (!IsBitmapType(type)) return;
    if (RefuseNineSlice(*this)) return;
    if (Sprite_GetCulling()) {
        const double W = double(w) * xscale, H = double(h) * yscale, a = double(angle);
        const double cx = x + (W * std::cos(a) + H * std::sin(a)) / 2;
        const double cy = y + (H * std::cos(a) - W * std::sin(a)) / 2;
        if (Culled(float(cx), float(cy), float(std::sqrt(W * W + H * H) / 2))) return;
    }
    if (!frames.empty()) {
        TexturePageEntry* entry = nullptr;
        if (!FrameEntry(*this, frame, &entry)) return;
        if (!GR_Texture_DrawGeneralTPE(entry, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha)) {
            Refused(*this, 14);
        }
        return;
    }
    if (!GR_Texture_DrawGeneral(FrameTexture(*this, frame), left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3,
                                c4, alpha)) {
        Refused(*this, 15);
    }
}

void CSprite::DrawPos(float subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    int32_t frame = 0;
    if (!SelectFrame(*this, subimg, &frame)) return;
    if (!IsBitmapType(type) || frames.empty()) return;
    if (RefuseNineSlice(*this)) return;
    TexturePageEntry* entry = nullptr;
    if (!FrameEntry(*this, frame, &entry)) return;
    if (!GR_Texture_DrawPosTPE(entry, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) Refused(*this, 5);
}
