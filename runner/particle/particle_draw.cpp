// Drawing particle systems: emitters in slot order, particles oldest or
// newest first, additive blending switched only where it changes, and the
// tables of shape textures and of the game's shape images.
#include "runner/particle/particle_draw.h"

#include <cmath>
#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/program_images.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_effects.h"
#include "runner/particle/particle_internal.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/sprite/sprite.h"

namespace {

// Draws a particle system by walking its emitters in slot order and turning live particles into
// sprites, the game's shape images or textured quads in the vertex batch. One DrawContext carries
// tint, offset and blend state through the walk. Shape textures and images sit in one shared table
// that must be filled before a draw can use it; an image takes precedence over the texture of the
// same shape. Shutdown empties that table together with the particle tables.
constexpr float kDegToRad = 0.017453292f;
// The program's images of the shapes: shape s is image 1 + s, a raw image
// whose RGBA pixels follow a 16-byte header.
constexpr int32_t kFirstShapeImage = 1;
constexpr uint32_t kRawHeaderBytes = 16;
constexpr int kBlendStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};

const char* const kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

struct ShapeTables {
    int32_t textures[kParticleShapeCount];       // runner's textures, -1 none
    TexturePageEntry* images[kParticleShapeCount];  // game's images, null none
};
// The fourteen -1 are written out because an omitted entry would start as 0, which the code takes
// for a texture id instead of none.
ShapeTables g_shapes = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {}};

// What one emitter's particles are drawn with.
struct DrawContext {
    const ParticleSystem& system;
    uint32_t colour;
    float alpha;
    float ox, oy;
    uint32_t kept[4];  // the blend factors found before the first particle
    bool additive;
};

void RestoreBlend(DrawContext& c) {
    for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(kBlendStates[i], c.kept[i]);
    c.additive = false;
}

// One runner's shape texture as six vertices of a triangle list, rotated
// about the particle's whole-pixel position.
void DrawShapeQuad(GPUTexture* texture, float x, float y, float sx, float sy, float angle, uint32_t colour,
                   float alpha) {
    const float px = std::trunc(x), py = std::trunc(y);
    float corners[4][2] = {{-32 * sx, -32 * sy}, {32 * sx, -32 * sy}, {32 * sx, 32 * sy}, {-32 * sx, 32 * sy}};
    if (std::fabs(angle) >= 0.0001f) {
        const float r = angle * kDegToRad, c = std::cos(r), s = std::sin(r);
        for (auto& corner : corners) {
            // Both values are copied first, because the second line still needs the x that the
            // first overwrites. With y pointing down this turns counter-clockwise: at 90 degrees
            // the top right corner (32, -32) goes to (-32, -32), the top left.
            const float dx = corner[0], dy = corner[1];
            corner[0] = dx * c + dy * s;
            corner[1] = dy * c - dx * s;
        }
    }
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    auto* v = static_cast<VertexTexColourPos*>(GR_AllocVerts(PRIM_TRIANGLELIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, 6));
    if (v == nullptr) return;
    const float z = GR_GetDepth();
    static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        const int k = kCorner[i];
        v[i] = VertexTexColourPos{kU[k], kV[k], colours[k], px + corners[k][0], py + corners[k][1], z};
    }
}

// Each reason to skip is tested before the blend state is touched, so a particle that draws
// nothing causes no switch. A valid sprite without frames is one of them; it does not fall back to
// the shape.
void DrawParticle(DrawContext& c, const Particle& p) {
    if (p.life <= 0) return;
    const ParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) return;
    CSprite* sprite = Sprite_IsValid(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
    GPUTexture* texture = nullptr;
    TexturePageEntry* image = nullptr;
    if (sprite != nullptr) {
        if (sprite->frameCount <= 0) return;
    } else {
        if (t->shape < 0 || t->shape >= kParticleShapeCount) return;
        image = g_shapes.images[t->shape];
        if (image == nullptr) {
            texture = GR_Texture_GetD3D(g_shapes.textures[t->shape]);
            if (texture == nullptr) return;
        }
    }
    float angle = p.angle + Particle_Wiggle(p.age, p.seed, 2, 16) * t->angWiggle;
    if (t->angRelative) angle += p.direction;
    // One wiggle value serves both sizes, so width and height sway together. The type's scale is
    // applied last: size 1, wiggle 0.5 of 0.2 and scale 2 give (1 + 0.1) * 2 = 2.2.
    const float w = Particle_Wiggle(p.age, p.seed, 1, 16);
    const float sx = (p.xsize + w * t->sizeXWiggle) * t->xscale;
    const float sy = (p.ysize + w * t->sizeYWiggle) * t->yscale;
    if (t->additive && !c.additive) {
        RenderStateManager::SetBlendKind(1);
        c.additive = true;
    } else if (!t->additive && c.additive) {
        RestoreBlend(c);
    }
    // The system's, the particle's and the caller's tints multiply; alphas of 0.5, 0.8 and 0.5 end
    // as 0.2.
    const uint32_t colour = Colour_Multiply(uint32_t(c.system.colour), Colour_Multiply(uint32_t(p.colour), c.colour));
    const float alpha = c.system.alpha * p.alpha * c.alpha;
    const float x = p.x + c.ox, y = p.y + c.oy;
    if (sprite != nullptr) {
        sprite->Draw(p.subimage, x, y, sx, sy, angle, colour, alpha);
    } else if (image != nullptr) {
        // 32, 32 is the middle of a 64-pixel shape image. The angle goes in as radians here, while
        // DrawShapeQuad converts from degrees itself.
        GR_Texture_DrawTPE(image, 32, 32, x, y, sx, sy, angle * kDegToRad, colour, alpha);
    } else {
        DrawShapeQuad(texture, x, y, sx, sy, angle, colour, alpha);
    }
}

void DrawParticles(DrawContext& c, const ParticleEmitter& emitter) {
    // The factors are read afresh for each emitter and put back after its last particle, so
    // additive factors do not carry over into the next emitter or whatever is drawn afterwards.
    for (int i = 0; i < 4; ++i) c.kept[i] = RenderStateManager::GetRenderState(kBlendStates[i]);
    c.additive = false;
    const int32_t n = emitter.particleCount;
    for (int32_t i = 0; i < n; ++i) {
        // With three particles this visits 0, 1, 2 or 2, 1, 0. The choice holds within one
        // emitter; emitters keep their slot order either way.
        const int32_t at = c.system.oldToNew ? i : n - 1 - i;
        DrawParticle(c, *emitter.particles[size_t(at)]);
    }
    if (c.additive) RestoreBlend(c);
}

}  // namespace

const char* Particles_ShapeName(int32_t shape) {
    return shape >= 0 && shape < kParticleShapeCount ? kShapeNames[shape] : nullptr;
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha) {
    const ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return;
    Matrix4 saved;
    if (s->globalSpace) {
        GR_GetMatrix(MATRIX_WORLD, &saved);
        GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
    }
    DrawContext c{*s, colour, alpha, s->globalSpace ? 0.0f : s->x, s->globalSpace ? 0.0f : s->y, {}, false};
    for (const auto& emitter : s->emitters) {
        // Only enabled is tested, not exists: ParticleEmitter_Destroy leaves enabled as it was, so
        // the remaining particles of a destroyed emitter can still be drawn.
        if (emitter->enabled) DrawParticles(c, *emitter);
    }
    if (s->globalSpace) GR_SetMatrix(MATRIX_WORLD, saved);
}

bool Particles_ShapeAlpha(int32_t shape, uint8_t* alpha) {
    if (shape < 0 || shape >= kParticleShapeCount) return false;
    uint32_t size = 0;
    const uint8_t* image = EmbeddedImage_TableData(kFirstShapeImage + shape, &size);
    constexpr uint32_t kPixels = uint32_t(kParticleShapeSize) * kParticleShapeSize;
    // The only size accepted is 16 + 4096 * 4 = 16400 bytes, which keeps the loop inside the
    // image; on failure the caller's buffer is untouched.
    if (image == nullptr || size != kRawHeaderBytes + kPixels * 4) return false;
    for (uint32_t i = 0; i < kPixels; ++i) alpha[i] = image[kRawHeaderBytes + i * 4 + 3];
    return true;
}

void Particles_CreateShapeTextures() {
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        // Loading only where the entry is -1 keeps a second call from overwriting, and so losing,
        // an id that shutdown must unload.
        if (g_shapes.textures[shape] == -1) g_shapes.textures[shape] = EmbeddedImage_LoadTexture(kFirstShapeImage + shape);
    }
}

int32_t Particles_ShapeTexture(int32_t shape) {
    return shape >= 0 && shape < kParticleShapeCount ? g_shapes.textures[shape] : -1;
}

void Particles_FindShapeImages() {
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        g_shapes.images[shape] = EmbeddedImage_Find(kShapeNames[shape], true);
    }
}

void Particles_ForgetShapeImages() {
    for (TexturePageEntry*& image : g_shapes.images) image = nullptr;
}

void Particles_Shutdown() {
    ParticleSystem_DestroyAll();
    ParticleAssets_FreeAll();
    ParticleType_DestroyAll();
    // The effects keep ids of systems and types that the calls above have destroyed, so these are
    // dropped too, and a later Effects_Init makes new ones.
    Effects_Forget();
    for (int32_t& texture : g_shapes.textures) {
        if (texture != -1) GR_Texture_Unload(texture);
        texture = -1;
    }
    Particles_ForgetShapeImages();
}
