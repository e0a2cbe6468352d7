// The frames of vector sprites: a SWF frame's display items with their clip
// masks kept in the stencil buffer, a vector sprite's one shape a frame, the
// states both save and restore, and the tiling of both. The shapes
// themselves are drawn by VectorShape_Render (vector_render.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/vector_render.h"

namespace {

// Stencil comparisons and operations as the render-state table takes them.
constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
// Twips to pixels.
constexpr float kTwip = 0.05f;
// Most tiles along one axis of a tiled vector draw.
constexpr double kMostTiles = 65536;

// The states a frame draw changes, saved on entry and restored on exit in
// this order: U and V addressing of stage 0, stencil reference, enable,
// comparison, pass operation, colour write mask, depth write.
struct SavedStates {
    uint32_t addressU, addressV, reference, enable, function, pass, colourWrite, depthWrite;

    SavedStates()
        : addressU(RenderStateManager::GetSamplerState(0, SS_ADDRESSU)),
          addressV(RenderStateManager::GetSamplerState(0, SS_ADDRESSV)),
          reference(RenderStateManager::GetRenderState(RS_STENCILREF)),
          enable(RenderStateManager::GetRenderState(RS_STENCILENABLE)),
          function(RenderStateManager::GetRenderState(RS_STENCILFUNC)),
          pass(RenderStateManager::GetRenderState(RS_STENCILPASS)),
          colourWrite(RenderStateManager::GetRenderState(RS_COLORWRITEENABLE)),
          depthWrite(RenderStateManager::GetRenderState(RS_ZWRITEENABLE)) {}

    ~SavedStates() {
        RenderStateManager::SetSamplerState(0, SS_ADDRESSU, addressU);
        RenderStateManager::SetSamplerState(0, SS_ADDRESSV, addressV);
        RenderStateManager::SetRenderState(RS_STENCILREF, reference);
        RenderStateManager::SetRenderState(RS_STENCILENABLE, enable);
        RenderStateManager::SetRenderState(RS_STENCILFUNC, function);
        RenderStateManager::SetRenderState(RS_STENCILPASS, pass);
        RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, colourWrite);
        RenderStateManager::SetRenderState(RS_ZWRITEENABLE, depthWrite);
    }
};

// The vertex colour of a draw's colour and alpha (alpha in the top byte).
uint32_t Tint(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    const uint32_t byte = a >= 256.0f ? 255u : a < 0.0f || a != a ? 0u : std::min(uint32_t(a), 255u);
    return Colour_WithAlpha(colour, byte);
}

// translate(-origin x k, -origin y k) x scale(xscale / k, yscale / k) x
// rotate(angle) x translate(x, y): k = 1 / 0.05 for twips, 1 for pixels.
Matrix4 FrameMatrix(float unit, float originX, float originY, float x, float y, float xscale, float yscale,
                    float angle) {
    Matrix4 m = Matrix_Translation(-originX / unit, -originY / unit);
    Matrix_Product(&m, m, Matrix_Scaling(xscale * unit, yscale * unit));
    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, angle);
    Matrix_Product(&m, m, rotation);
    Matrix_Product(&m, m, Matrix_Translation(x, y));
    return m;
}

// The texture plain vertices may carry and its one coordinate: the top-left
// corner of the first page entry; without entries the white texture at
// (0, 0). Textured only while a game shader is current.
struct PlainTexture {
    GPUTexture* texture = nullptr;
    float u = 0, v = 0;
    bool textured = false;
};

PlainTexture PlainTextureOf(const CSprite& s) {
    PlainTexture p;
    if (s.frames.empty()) {
        p.texture = GR_WhiteTexture();
    } else if (const TexturePageEntry* e = s.frames[0]; e != nullptr) {
        if (TextureEntry* t = GR_Texture_Get(e->textureId, false, false, false, true); t != nullptr) {
            p.texture = t->texture;
            p.u = float(e->sourceX) * t->texelWidth;
            p.v = float(e->sourceY) * t->texelHeight;
        }
    }
    p.textured = p.texture != nullptr && Shader_Current() != nullptr;
    return p;
}

void SetStencilWrite(uint32_t pass) {
    RenderStateManager::SetRenderState(RS_STENCILFUNC, kCompareAlways);
    RenderStateManager::SetRenderState(RS_STENCILPASS, pass);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
}

void SetStencilTest(int32_t clips, const SavedStates& saved) {
    RenderStateManager::SetRenderState(RS_STENCILREF, uint32_t(clips));
    RenderStateManager::SetRenderState(RS_STENCILFUNC, kCompareEqual);
    RenderStateManager::SetRenderState(RS_STENCILPASS, kStencilKeep);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, saved.colourWrite);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, saved.depthWrite);
}

// Where the tiles of one axis go: the first tile's position, the step and
// the count.
struct TileAxis {
    float first = 0, size = 0;
    int32_t count = 1;
};

TileAxis AxisOf(float origin, float scale, float extent, float position, bool tiled, float areaStart,
                float areaSize) {
    TileAxis a;
    float offset = origin * scale;
    a.size = std::fabs(scale) * extent;
    if (offset < 0) offset += a.size;
    // An axis that is not tiled draws its one tile where it is asked for, as
    // the tiling of bitmap frames does.
    if (!tiled) {
        a.first = position;
        return a;
    }
    float start = position - areaStart - offset;
    if (a.size > 0 && (start < 0 || start >= a.size)) start = std::fmod(std::fmod(start, a.size) + a.size, a.size);
    a.first = offset + areaStart + (start > 0 ? start - a.size : start);
    if (a.size > 0) {
        const double n = std::ceil(double(areaSize) / double(a.size)) + 1;
        a.count = n >= 0 ? int32_t(std::min(n, kMostTiles)) : 0;
    }
    return a;
}

template <typename DrawTile>
void Tile(const CSprite& s, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
          float areaTop, float areaWidth, float areaHeight, DrawTile&& draw) {
    if (xscale == 0 || yscale == 0) return;
    const TileAxis ax = AxisOf(float(s.originX), xscale, float(s.width), x, htile, areaLeft, areaWidth);
    const TileAxis ay = AxisOf(float(s.originY), yscale, float(s.height), y, vtile, areaTop, areaHeight);
    for (int32_t i = 0; i < ay.count; ++i) {
        for (int32_t j = 0; j < ax.count; ++j) draw(ax.first + float(j) * ax.size, ay.first + float(i) * ay.size);
    }
}

}  // namespace

void CSprite::DrawSWFFrame(int32_t frame, float originX, float originY, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha) {
    if (swfShapes.empty() || !swfData || swfData->frames.empty()) return;
    const int32_t count = int32_t(std::min<size_t>(swfData->frames.size(), INT32_MAX));
    int32_t f = frame % count;
    if (f < 0) f += count;
    const SWFFrame& shown = swfData->frames[size_t(f)];
    const Matrix4 matrix = FrameMatrix(kTwip, originX, originY, x, y, xscale, yscale, angle);
    const Matrix4 mapping = VectorGradient_Mapping();
    const uint32_t tint = Tint(colour, alpha);
    const bool antiAlias = Draw_SwfAAEnabled();
    const SavedStates saved;
    // Active clips by their place in the frame's item list.
    std::vector<size_t> clips;
    clips.reserve(shown.items.size());
    for (size_t index = 0; index < shown.items.size(); ++index) {
        const SWFDisplayItem& item = shown.items[index];
        for (size_t k = clips.size(); k-- > 0;) {
            const SWFDisplayItem& clip = shown.items[clips[k]];
            if (clip.clipDepth >= item.depth) continue;
            // Drawing the mask again takes its count back off the stencil.
            SetStencilWrite(kStencilDecrement);
            DrawSWFItem(clip, matrix, mapping, tint, false);
            clips.erase(clips.begin() + std::ptrdiff_t(k));
            SetStencilTest(int32_t(clips.size()), saved);
        }
        const bool pushed = item.clipDepth > 0;
        if (pushed) {
            RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
            SetStencilWrite(kStencilIncrement);
            clips.push_back(index);
        }
        if (clips.empty()) RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
        DrawSWFItem(item, matrix, mapping, tint, pushed ? false : antiAlias);
        if (pushed) SetStencilTest(int32_t(clips.size()), saved);
    }
    if (!clips.empty()) {
        SetStencilWrite(kStencilDecrement);
        for (size_t k = clips.size(); k-- > 0;) DrawSWFItem(shown.items[clips[k]], matrix, mapping, tint, false);
    }
}

void CSprite::DrawSWFItem(const SWFDisplayItem& item, const Matrix4& spriteMatrix, const Matrix4& gradientMapping,
                          uint32_t tint, bool antiAlias) {
    if (item.kind == 0 || item.dictionaryIndex < 0 || size_t(item.dictionaryIndex) >= swfShapes.size()) return;
    SWFItem& entry = swfShapes[size_t(item.dictionaryIndex)];
    if (entry.kind != SWF_ITEM_SHAPE || !entry.shape) return;
    Matrix4 matrix;
    Matrix_Product(&matrix, VectorMatrix_ToMatrix4(item.matrix), spriteMatrix);
    const float factor = antiAlias ? Vector_FringeFactor(matrix, Draw_SwfAALevel()) : 1.0f;
    const PlainTexture plain = PlainTextureOf(*this);
    VectorShape_Render(this, entry.shape.get(), matrix, factor, antiAlias, plain.textured, gradientMapping, tint,
                       item.colourMultiply, item.colourAdd, plain.texture, plain.u, plain.v);
}

void CSprite::DrawVectorFrame(int32_t frame, float originX, float originY, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha) {
    if (vectorFrames.empty() || vectorFrameMap.empty()) return;
    if (frame < 0 || size_t(frame) >= vectorFrameMap.size()) return;
    const int32_t shape = vectorFrameMap[size_t(frame)];
    if (shape < 0 || size_t(shape) >= vectorFrames.size() || !vectorFrames[size_t(shape)]) return;
    const SavedStates saved;
    DrawVectorShape(vectorFrames[size_t(shape)].get(),
                    FrameMatrix(1.0f, originX, originY, x, y, xscale, yscale, angle), VectorGradient_Mapping(),
                    Tint(colour, alpha), Draw_SvgAAEnabled());
}

void CSprite::DrawVectorShape(VectorShape* shape, const Matrix4& matrix, const Matrix4& gradientMapping,
                              uint32_t tint, bool antiAlias) {
    static const int32_t kMultiply[4] = {256, 256, 256, 256};
    static const int32_t kAdd[4] = {0, 0, 0, 0};
    const float factor = antiAlias ? Vector_FringeFactor(matrix, Draw_SvgAALevel()) : 1.0f;
    const PlainTexture plain = PlainTextureOf(*this);
    VectorShape_Render(this, shape, matrix, factor, antiAlias, plain.textured, gradientMapping, tint, kMultiply, kAdd,
                       plain.texture, plain.u, plain.v);
}

void CSprite::DrawSWFTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                           float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                           float alpha) {
    Tile(*this, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight, [&](float tx, float ty) {
        DrawSWFFrame(frame, float(originX), float(originY), tx, ty, xscale, yscale, 0, colour, alpha);
    });
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) {
    Tile(*this, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight, [&](float tx, float ty) {
        DrawVectorFrame(frame, float(originX), float(originY), tx, ty, xscale, yscale, 0, colour, alpha);
    });
}
