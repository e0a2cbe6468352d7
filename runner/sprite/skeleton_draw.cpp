// Drawing a posed skeleton into the vertex batch: each slot's region or mesh
// as textured triangles (clipped while a clipping attachment is in force),
// coloured by skeleton, slot, attachment and draw colour, turned about the
// draw position, with the per-slot blend states, premultiplied pages and
// the tint-black uniform. Also the drawing values and the collision line.
#include "runner/sprite/skeleton_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gfx/gfx_types.h"
#include "runner/data/file_support.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_clipping.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"

namespace {

// Kept between draws, so the uniform lookup and the last tint sent carry over from one skeleton to
// the next.
SkeletonDrawValues g_values;

using V24 = VertexTexColourPos;

constexpr uint32_t Blend(GfxBlend b) { return uint32_t(b); }
constexpr uint32_t kOne = Blend(GfxBlend::One);
constexpr uint32_t kInvSrcColour = Blend(GfxBlend::InvSrcColor);
constexpr uint32_t kSrcAlpha = Blend(GfxBlend::SrcAlpha);
constexpr uint32_t kInvSrcAlpha = Blend(GfxBlend::InvSrcAlpha);
constexpr uint32_t kDestColour = Blend(GfxBlend::DestColor);
constexpr float kPi = 3.14159265f;

void SetBlend(uint32_t source, uint32_t destination) {
    RenderStateManager::SetRenderState(RS_SRCBLEND, source);
    RenderStateManager::SetRenderState(RS_DESTBLEND, destination);
    RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, source);
    RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, destination);
}

// True only when colour and alpha use the same pair, as SetBlend sets them. A game with separate
// alpha factors is therefore not matched, and the override in DrawSkeleton leaves its blending
// alone.
bool BlendIs(uint32_t source, uint32_t destination) {
    return RenderStateManager::GetRenderState(RS_SRCBLEND) == source &&
           RenderStateManager::GetRenderState(RS_DESTBLEND) == destination &&
           RenderStateManager::GetRenderState(RS_SRCBLENDALPHA) == source &&
           RenderStateManager::GetRenderState(RS_DESTBLENDALPHA) == destination;
}

// A channel of 0 .. 1 as a byte: truncated, held to 0 .. 255 (an alpha
// above 1 from the caller would otherwise spill into the next channel).
uint32_t Byte(float value) {
    const float scaled = value * 255.0f;
    // The negated comparison also turns NaN into 0. In range the fraction is dropped: 0.5 scales
    // to 127.5 and gives 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint32_t(scaled);
}

// The texture of an attachment's atlas region, fetched for drawing; null
// when it cannot be.
GPUTexture* RegionTexture(const skel::AtlasRegion* region) {
    const int32_t id = region != nullptr ? SkeletonPage_TextureId(region->page) : -1;
    TextureEntry* entry = GR_Texture_Get(id, false, false, false, true);
    return entry != nullptr ? entry->texture : nullptr;
}

// The blend state of a slot when blend modes are on.
void SlotBlend(skel::BlendMode mode, bool premultiplied) {
    // A premultiplied page takes One as source factor because DrawSkeleton has already multiplied
    // the vertex colour by alpha; SrcAlpha would apply alpha twice. Multiply and Screen use the
    // same factors for both kinds of page.
    switch (mode) {
        case skel::BlendMode::Additive: SetBlend(premultiplied ? kOne : kSrcAlpha, kOne); break;
        case skel::BlendMode::Multiply: SetBlend(kDestColour, kInvSrcAlpha); break;
        case skel::BlendMode::Screen: SetBlend(kOne, kInvSrcColour); break;
        default: SetBlend(premultiplied ? kOne : kSrcAlpha, kInvSrcAlpha); break;
    }
}

// Sends the tint-black value when it changed (or the shader did), the
// batch drawn first so the triangles before keep the old value.
void SendTint(const float value[4], bool* changed) {
    // The flag is needed beside the comparison: lastTint holds what the previous shader was sent,
    // so a new shader whose first value happens to be equal would otherwise never receive it.
    if (!*changed && std::equal(value, value + 4, g_values.lastTint)) return;
    GR_FlushVerts();
    std::copy(value, value + 4, g_values.lastTint);
    Shader_WriteUniform(Shader_GetObject(g_values.tintShader->objectIndex), g_values.tintHandle, value,
                        4 * sizeof(float));
    *changed = false;
}

}  // namespace

const SkeletonDrawValues& SkeletonDraw_Values() { return g_values; }

void SkeletonDraw_Reset() {
    // The buffer has to go before the assignment, which overwrites the only pointer to it.
    // Clearing tintShader also makes the next draw under a shader look its uniform up again.
    std::free(g_values.worldVertices);
    g_values = SkeletonDrawValues();
}

// The buffer stays owned here, and the pointer holds only until a later call grows it or
// SkeletonDraw_Reset frees it. A mesh asking for 50 units gets 64 when the buffer must grow.
// Returns null when the allocation fails.
float* SkeletonDraw_WorldVertices(uint32_t units, bool mesh) {
    if (units <= g_values.worldCapacity && g_values.worldVertices != nullptr) return g_values.worldVertices;
    uint32_t capacity = mesh ? NextPowerOfTwo(units) : std::max<uint32_t>(units, 4);
    // Keeps the promised room even if the rounding were to come out below the request.
    if (capacity < units) capacity = units;
    std::free(g_values.worldVertices);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t bytes = (size_t(capacity) * 8 + 127) / 128 * 128;
    g_values.worldVertices = static_cast<float*>(std::aligned_alloc(128, bytes));
    // After a failed allocation the capacity goes back to 0 along with the null pointer, so the
    // next call tries again.
    g_values.worldCapacity = g_values.worldVertices != nullptr ? capacity : 0;
    return g_values.worldVertices;
}

// The skeleton must be posed already; this only reads its bones and slots. Slots are taken in draw
// order, which matters for more than overlap: clipping started by one slot applies to those after
// it, and blend and tint changes have to fall between the right triangles.
void SkeletonSpriteData::DrawSkeleton(skel::Skeleton* skeleton, float x, float y, uint32_t colour, float alpha,
                                      float angle) {
    if (skeleton == nullptr) return;
    const bool blendModes = Draw_SkeletonBlendModes();
    // There are two ways to manage blending. With blend modes on, each drawn slot sets its own.
    // Otherwise, with the override on and the standard alpha blend in force, the state changes
    // only when slots switch between premultiplied and straight pages. In any other case the
    // game's blend state is left as it is.
    const bool handling = blendModes || (Draw_SkeletonBlendOverride() && BlendIs(kSrcAlpha, kInvSrcAlpha));
    uint32_t saved[4] = {};
    if (handling) {
        saved[0] = RenderStateManager::GetRenderState(RS_SRCBLEND);
        saved[1] = RenderStateManager::GetRenderState(RS_DESTBLEND);
        saved[2] = RenderStateManager::GetRenderState(RS_SRCBLENDALPHA);
        saved[3] = RenderStateManager::GetRenderState(RS_DESTBLENDALPHA);
    }
    // Red is the lowest byte of colour, so 0x0000FF gives drawR = 1 and the other two 0.
    const float drawR = float(colour & 0xFF) / 255.0f, drawG = float((colour >> 8) & 0xFF) / 255.0f;
    const float drawB = float((colour >> 16) & 0xFF) / 255.0f;
    // The sign is flipped because y grows downwards. At 90 degrees c is 0 and s is -1, so a vertex
    // at (10, 0) lands at (x, y - 10), above the draw position.
    const float theta = -angle * kPi / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    bool tintChanged = false;
    // The uniform is looked up only when the current shader differs from the last draw's. No
    // shader gives handle -1, which turns the tint off below.
    if (Shader_Current() != g_values.tintShader) {
        g_values.tintShader = Shader_Current();
        g_values.tintHandle =
            g_values.tintShader != nullptr ? Shader_FindUniform(g_values.tintShader, kSkeletonTintBlackUniform) : -1;
        tintChanged = true;
    }
    const float z = GR_GetDepth();
    // False matches the state on entry: without blend modes, handling is on only if the straight
    // alpha blend was already set, so a first straight page needs no change.
    bool lastPremultiplied = false;
    for (skel::Slot* slot : skeleton->drawOrder) {
        skel::Attachment* attachment = slot->GetAttachment();
        if (attachment == nullptr) {
            // An empty slot may still be the one where clipping is due to end; without this call
            // the clip would run on into later slots.
            if (clipper != nullptr) clipper->ClipEnd(*slot);
            continue;
        }
        skel::Color tint;
        const skel::AtlasRegion* region = nullptr;
        if (attachment->Type() == skel::AttachmentType::Region) {
            const auto* r = static_cast<const skel::RegionAttachment*>(attachment);
            tint = r->color;
            region = r->region;
        } else if (attachment->Type() == skel::AttachmentType::Mesh) {
            const auto* m = static_cast<const skel::MeshAttachment*>(attachment);
            tint = m->color;
            region = m->region;
        }
        const bool premultiplied = region != nullptr && region->page != nullptr && region->page->pma;
        const float a = skeleton->color.a * slot->color.a * tint.a * alpha;
        float r = skeleton->color.r * slot->color.r * tint.r * drawR;
        float g = skeleton->color.g * slot->color.g * tint.g * drawG;
        float b = skeleton->color.b * slot->color.b * tint.b * drawB;
        if (blendModes) {
            SlotBlend(slot->data.blendMode, premultiplied);
        } else if (handling && premultiplied != lastPremultiplied) {
            if (premultiplied) SetBlend(kOne, kInvSrcAlpha);
            else SetBlend(kSrcAlpha, kInvSrcAlpha);
            lastPremultiplied = premultiplied;
        }
        // The colour is multiplied by alpha only where the blend is managed here. With r = 1 and a
        // = 0.5 the red byte becomes 127. Under the game's own blend state the colour stays
        // straight.
        if ((blendModes || handling) && premultiplied) {
            r *= a;
            g *= a;
            b *= a;
        }
        // Red goes in the lowest byte and alpha in the highest: opaque red is 0xFF0000FF.
        const uint32_t vertexColour = Byte(r) | Byte(g) << 8 | Byte(b) << 16 | Byte(a) << 24;
        if (g_values.tintHandle != -1 && g_values.tintShader != nullptr) {
            // A slot without a dark colour sends zeros, so it does not inherit the dark colour of
            // the slot before. This comes ahead of GR_AllocVerts because SendTint may flush the
            // batch, and this slot's triangles must follow the new value.
            const skel::Color dark = slot->data.hasDarkColor ? slot->darkColor : skel::Color{0, 0, 0, 0};
            const float value[4] = {drawR * dark.r, drawG * dark.g, drawB * dark.b, alpha};
            SendTint(value, &tintChanged);
        }

        const float* world = nullptr;
        const float* uvs = nullptr;
        const int32_t* indices = nullptr;
        int32_t vertexCount = 0, indexCount = 0;
        static const int32_t kQuad[6] = {0, 1, 2, 2, 3, 0};
        if (attachment->Type() == skel::AttachmentType::Region) {
            const auto* rg = static_cast<const skel::RegionAttachment*>(attachment);
            // Four units of 8 bytes hold the four x, y pairs of the quad.
            float* out = SkeletonDraw_WorldVertices(4, false);
            if (out == nullptr) continue;
            rg->ComputeWorldVertices(*slot->bone, out);
            world = out;
            uvs = rg->uvs;
            indices = kQuad;
            vertexCount = 4;
            indexCount = 6;
        } else if (attachment->Type() == skel::AttachmentType::Mesh) {
            const auto* mesh = static_cast<const skel::MeshAttachment*>(attachment);
            const int32_t length = std::max(mesh->worldVerticesLength, 0);
            // The length counts floats while the buffer counts 8-byte units, so the request leaves
            // more room than the vertices fill.
            float* out = SkeletonDraw_WorldVertices(uint32_t(length), true);
            if (out == nullptr) continue;
            mesh->ComputeWorldVertices(*slot, *skeleton, out);
            world = out;
            // Texture coordinates come one pair per vertex; a mesh whose
            // arrays disagree draws the vertices both cover.
            vertexCount = std::min<int32_t>(length / 2, int32_t(mesh->uvs.size() / 2));
            uvs = mesh->uvs.data();
            indices = mesh->triangles.data();
            // Leftover indices that make no whole triangle are dropped: 8 become 6.
            indexCount = int32_t(mesh->triangles.size()) / 3 * 3;
        } else if (attachment->Type() == skel::AttachmentType::Clipping) {
            // The clipper is made at the first clipping attachment and then reused. The slot
            // itself draws nothing, and the continue skips ClipEnd so that the clip stays in force
            // for the slots that follow.
            if (clipper == nullptr) clipper = new skel::SkeletonClipping();
            clipper->ClipStart(*skeleton, *slot, static_cast<const skel::ClippingAttachment*>(attachment));
            continue;
        } else {
            if (clipper != nullptr) clipper->ClipEnd(*slot);
            continue;
        }
        // From here the pointers refer to the clipper's own arrays, which must not be clipped into
        // again before the vertices are copied out below. Counts are taken from the clipped
        // result, and if nothing is left the drawing is skipped.
        if (clipper != nullptr && clipper->IsClipping()) {
            clipper->ClipTriangles(world, vertexCount, indices, indexCount, uvs);
            world = clipper->ClippedVertices().data();
            uvs = clipper->ClippedUVs().data();
            indices = clipper->ClippedTriangles().data();
            vertexCount = int32_t(clipper->ClippedVertices().size() / 2);
            indexCount = int32_t(clipper->ClippedTriangles().size());
        }
        GPUTexture* texture = RegionTexture(region);
        if (indexCount > 0 && vertexCount > 0 && texture != nullptr) {
            // One vertex per index; the batch takes at most so many at once.
            for (int32_t start = 0; start < indexCount; start += GR_MaxBatchVerts / 3 * 3) {
                const int32_t n = std::min(indexCount - start, GR_MaxBatchVerts / 3 * 3);
                auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_TRIANGLELIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, n));
                // When the batch gives no room, the rest of this slot is dropped, but the loop
                // goes on to ClipEnd and the next slot.
                if (v == nullptr) break;
                for (int32_t i = 0; i < n; ++i) {
                    int32_t k = indices[start + i];
                    // An index past the vertices (bad data) draws vertex 0.
                    if (k < 0 || k >= vertexCount) k = 0;
                    const float vx = world[2 * k], vy = world[2 * k + 1];
                    v[i].u = uvs[2 * k];
                    v[i].v = uvs[2 * k + 1];
                    v[i].colour = vertexColour;
                    v[i].x = c * vx - s * vy + x;
                    v[i].y = s * vx + c * vy + y;
                    v[i].z = z;
                }
            }
        }
        // Called after the triangles are made, so the slot that ends the clip is still clipped
        // itself.
        if (clipper != nullptr) clipper->ClipEnd(*slot);
    }
    // Closes a clip whose end slot never came up in the draw order, which would otherwise carry
    // over into the next skeleton drawn with this clipper.
    if (clipper != nullptr) clipper->ClipEnd();
    // Without blend modes, a restore is needed only if the last page drawn was premultiplied;
    // after a straight one the state is already the pair found on entry.
    if (handling && (blendModes || BlendIs(kOne, kInvSrcAlpha))) {
        RenderStateManager::SetRenderState(RS_SRCBLEND, saved[0]);
        RenderStateManager::SetRenderState(RS_DESTBLEND, saved[1]);
        RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, saved[2]);
        RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, saved[3]);
    }
}

void Skeleton_DrawLine(float x1, float y1, float x2, float y2) {
    if (Shader_Current() == nullptr) {
        Draw_LinePrim(x1, y1, x2, y2);
        return;
    }
    GPUTexture* white = GR_WhiteTexture();
    if (white == nullptr) return;
    auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_LINELIST, white, VERTEX_FORMAT_TEX_COLOUR_POS, 2));
    if (v == nullptr) return;
    const uint32_t word = Draw_GetColourWord();
    const float z = GR_GetDepth();
    // Both ends sample the same corner of the white texture, so the vertex colour alone decides
    // what the shader receives.
    v[0] = V24{0, 0, word, x1, y1, z};
    v[1] = V24{0, 0, word, x2, y2, z};
}
