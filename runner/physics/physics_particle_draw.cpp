// Drawing the world's particles with a sprite frame: one quad of two
// triangles a particle, in batches of whole quads.
#include <algorithm>
#include <cmath>

#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/physics/physics_world.h"
#include "runner/sprite/sprite.h"

namespace {

// Most quads one reservation of the batch holds.
constexpr int32_t kQuadsPerBatch = GR_MaxBatchVerts / 6;
// Two triangles, 0-1-2 and 2-3-0, that share the diagonal from top-left to bottom-right. The
// corners are written out as six vertices because the batch gets a plain triangle list.
constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};

// How every particle's quad is made: the corner offsets from the particle
// (top-left, top-right, bottom-right, bottom-left), the texture rectangle,
// and either one colour from each particle or four shared corner colours.
struct QuadForm {
    float corners[4][2];
    float u0, v0, u1, v1;
    // DrawQuads reads colours only when this is false, so a form that clears it must fill all four
    // entries first.
    bool perParticleColour = true;
    uint32_t colours[4] = {};
};

// The sprite frame's texture and page entry, its zero crop made 1; false
// when there is nothing to draw with.
bool Frame(int32_t spriteIndex, int32_t subimage, CSprite** sprite, TexturePageEntry** entry, TextureEntry** texture) {
    // An invalid index becomes null here, so Sprite_Get is asked only for a valid one.
    CSprite* s = Sprite_IsValid(spriteIndex) ? Sprite_Get(spriteIndex) : nullptr;
    if (s == nullptr || s->frameCount <= 0) return false;
    // The subimage wraps both ways: with 4 frames, 5 gives frame 1, and -1 leaves a remainder of
    // -1, which the next line lifts to 3.
    int32_t frame = subimage % s->frameCount;
    if (frame < 0) frame += s->frameCount;
    TexturePageEntry* e = s->GetTPE(frame);
    if (e == nullptr) return false;
    TextureEntry* t = GR_Texture_Get(e->textureId, false, false, false, true);
    if (t == nullptr || t->texture == nullptr) return false;
    // This writes to the page entry itself, so the size of 1 stays for later users of the entry.
    // Without it the quad would have no area.
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    *sprite = s;
    *entry = e;
    *texture = t;
    return true;
}

// A particle with flags 0 passes whatever the mask is; otherwise one shared bit is enough. Flags
// 0x6 pass a mask of 0x2 but not 0x1. Category 0 accepts every particle.
bool Passes(uint32_t flags, int32_t particleCategory, uint32_t typeMask, int32_t category) {
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || particleCategory == category);
}

// Packs alpha into the top byte and red into the lowest: a 255, b 16, g 32, r 48 give 0xFF102030.
uint32_t ParticleColour(const PhysicsParticleColour& c) {
    return uint32_t(c.a) << 24 | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | uint32_t(c.r);
}

// Works in two passes: the first counts the matching particles, so that each reservation can be
// made at its exact size, and the second fills the vertices.
void DrawQuads(PhysicsParticleSystem& particles, float toRoom, uint32_t typeMask, int32_t category,
               GPUTexture* texture, const QuadForm& form) {
    const int32_t count = particles.Count();
    const uint32_t* flags = particles.Flags();
    const int32_t* categories = particles.Categories();
    int32_t matching = 0;
    for (int32_t i = 0; i < count; ++i) matching += Passes(flags[i], categories[i], typeMask, category) ? 1 : 0;
    if (matching == 0) return;
    const b2Vec2* positions = particles.Positions();
    const PhysicsParticleColour* colours = particles.Colours();
    const bool cornerIds = Draw_GetCornerIds();
    const float z = GR_GetDepth();
    const float u[4] = {form.u0, form.u1, form.u1, form.u0};
    const float v[4] = {form.v0, form.v0, form.v1, form.v1};
    int32_t next = 0;
    while (matching > 0) {
        // The last batch takes what is left. If a batch held 100 quads, 250 matches would go out
        // as 100, 100 and 50.
        const int32_t quads = std::min(matching, kQuadsPerBatch);
        auto* out = static_cast<VertexTexColourPos*>(
            GR_AllocVerts(PRIM_TRIANGLELIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, quads * 6));
        if (out == nullptr) return;
        // The particle index runs on across batches, while q moves only on a match. The loop has
        // no bound on next: it relies on the count above having used the same test over the same
        // arrays, so both tests must stay alike.
        for (int32_t q = 0; q < quads; ++next) {
            if (!Passes(flags[next], categories[next], typeMask, category)) continue;
            uint32_t corner[4];
            if (form.perParticleColour) {
                corner[0] = corner[1] = corner[2] = corner[3] = ParticleColour(colours[next]);
                // The ids are stamped after the colour is set, since they are put into the corner
                // colours themselves.
                if (cornerIds) Draw_StampCornerIds(corner);
            } else {
                std::copy(form.colours, form.colours + 4, corner);
            }
            // Only the particle's position is in metres. The corner offsets are in room units
            // already and are added after the conversion.
            const float px = positions[next].x * toRoom, py = positions[next].y * toRoom;
            for (int k = 0; k < 6; ++k) {
                const int c = kCorner[k];
                out[k] = VertexTexColourPos{u[c], v[c], corner[c], px + form.corners[c][0], py + form.corners[c][1], z};
            }
            out += 6;
            ++q;
        }
        matching -= quads;
    }
}

void TextureRect(const TexturePageEntry* e, const TextureEntry* t, QuadForm* form) {
    // The rectangle comes from the source size on the page, not the target size. With a texelWidth
    // of 1/256, sourceX 64 and sourceWidth 32 give u0 0.25 and u1 0.375.
    form->u0 = float(e->sourceX) * t->texelWidth;
    form->v0 = float(e->sourceY) * t->texelHeight;
    form->u1 = float(e->sourceX + e->sourceWidth) * t->texelWidth;
    form->v1 = float(e->sourceY + e->sourceHeight) * t->texelHeight;
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage) {
    CSprite* s = nullptr;
    TexturePageEntry* e = nullptr;
    TextureEntry* t = nullptr;
    if (!Frame(sprite, subimage, &s, &e, &t)) return;
    QuadForm form;
    // Puts the sprite's origin on the particle. A targetX of 2, an originX of 16 and a targetWidth
    // of 28 give a quad from -14 to 14.
    const float x0 = float(e->targetX - s->originX), y0 = float(e->targetY - s->originY);
    const float x1 = x0 + float(e->targetWidth), y1 = y0 + float(e->targetHeight);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &form.corners[0][0]);
    TextureRect(e, t, &form);
    DrawQuads(*particles_, 1.0f / scale, typeMask, category, t->texture, form);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage,
                                     float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    CSprite* s = nullptr;
    TexturePageEntry* e = nullptr;
    TextureEntry* t = nullptr;
    if (!Frame(sprite, subimage, &s, &e, &t)) return;
    QuadForm form;
    // The scale acts about the sprite's origin, so -14 to 14 at an xscale of 2 becomes -28 to 28,
    // and a negative scale mirrors the quad.
    const float x0 = float(e->targetX - s->originX) * xscale, y0 = float(e->targetY - s->originY) * yscale;
    const float x1 = x0 + float(e->targetWidth) * xscale, y1 = y0 + float(e->targetHeight) * yscale;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // The angle is in radians. Below this size the corners are kept exactly as scaled.
    const bool turn = std::fabs(angle) >= 0.001f;
    const float c = std::cos(angle), sn = std::sin(angle);
    for (int k = 0; k < 4; ++k) {
        const float ox = corners[k][0], oy = corners[k][1];
        // A quarter turn of pi/2 takes the offset (10, 0) to (0, -10), which is upwards where y
        // runs down.
        form.corners[k][0] = turn ? ox * c + oy * sn : ox;
        form.corners[k][1] = turn ? -ox * sn + oy * c : oy;
    }
    TextureRect(e, t, &form);
    // From here the particles' own colours are left out: all quads share the four corner colours
    // made from colour and alpha.
    form.perParticleColour = false;
    Draw_QuadCorners(colour, alpha, form.colours);
    DrawQuads(*particles_, 1.0f / scale, typeMask, category, t->texture, form);
}
