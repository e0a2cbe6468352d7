// Particle drawing on the recording null device: the six vertices of a
// shape quad (whole-pixel centre, scale, rotation and its threshold, corner
// colours and texture coordinates), the draw order, which emitters draw,
// the blend switched only where it changes and restored, global space, the
// particles that draw nothing, and the built-in shape images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runner/gfx/colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/lib/random.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/gfx_test_support.h"

namespace {

// Drawn() reads the recorded vertex data through this layout, so the fields must keep the order
// and sizes in which the drawing code writes them.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// Two floats, one 32-bit colour and three floats make 8 + 4 + 12 bytes. Padding or an extra field
// would shift every vertex after the first.
static_assert(sizeof(Vertex) == 24);

// Gives each test one system with one emitter and one type of shape 1, all made afresh, so ids and
// render records do not carry over between tests.
class ParticleDraw : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        Particles_Init();
        Particles_CreateShapeTextures();
        // Clearing comes after the shape textures are made, so the record holds only what the test
        // itself draws.
        device->ClearRecord();
        system_ = ParticleSystem_Create(-1, false, nullptr, -1);
        slot_ = ParticleEmitter_Create(system_);
        type_ = ParticleType_Create();
        ParticleType_SetShape(type_, 1);
    }
    void TearDown() override {
        // Teardown runs opposite to SetUp: particles first, then the textures, and the device in
        // the base class last.
        Particles_Shutdown();
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }
    // Looks the system up on each call and dereferences the result unchecked, so system_ must
    // still exist and slot must be a valid emitter index.
    ParticleEmitter& Emitter(int32_t slot = 0) { return *ParticleSystem_Find(system_)->emitters[size_t(slot)]; }
    // A particle of a type placed by hand, as the simulation leaves it.
    Particle& Put(int32_t type, float x, float y, int32_t slot = 0) {
        // Spawns exactly one particle, which is then the last live one. The index comes from
        // particleCount and not from the vector's size, because tests empty an emitter by setting
        // only the count to 0.
        ParticleSystem_SpawnParticles(*ParticleSystem_Find(system_), Emitter(slot), x, y, type, 1, false, 0);
        Particle& p = *Emitter(slot).particles[size_t(Emitter(slot).particleCount - 1)];
        p.seed = 0;  // no wiggle phase
        return p;
    }
    // Takes the vertices out of the record, so a second call returns only what was drawn since the
    // first. If draws is given, it receives the number of draw calls.
    std::vector<Vertex> Drawn(size_t* draws = nullptr) { return TakeDrawnVertices<Vertex>(draws); }

    int32_t system_ = -1, slot_ = -1, type_ = -1;
};

TEST_F(ParticleDraw, ShapeQuadCornersRotationAndColours) {
    ParticleType_SetScale(type_, 2, 1);
    ParticleSystem_SetColour(system_, 0x80FF40, 0.5f);
    struct Case {
        float angle;
        bool turned;
    } cases[] = {{0, false}, {0.00005f, false}, {-0.00005f, false}, {90, true}, {-30, true}};
    for (const Case& c : cases) {
        // Drops the previous case's particle, otherwise the second case would yield twelve
        // vertices instead of six.
        Emitter().particleCount = 0;
        Particle& p = Put(type_, 10.7f, 20.2f);
        p.angle = c.angle;
        p.colour = 0x0000FF;
        p.alpha = 0.8f;
        ParticleSystem_SetPosition(system_, 3, -4);
        ParticleSystem_Draw(system_, 0xFFFFFF, 0.5f);
        size_t draws = 0;
        const std::vector<Vertex> v = Drawn(&draws);
        ASSERT_EQ(v.size(), 6u) << c.angle;
        EXPECT_EQ(draws, 1u);
        // The centre is the particle plus the system position, truncated:
        // (13.7, 16.2) -> (13, 16); 64 x 64 scaled by (2, 1).
        float offsets[4][2] = {{-64, -32}, {64, -32}, {64, 32}, {-64, 32}};
        if (c.turned) {
            // The factor turns degrees into radians. At 90 degrees the cosine is about 0 and the
            // sine 1, so the corner offset (-64, -32) becomes (-32, 64) and lands at (-19, 80)
            // around the centre (13, 16).
            const float r = c.angle * 0.017453292f, cs = std::cos(r), sn = std::sin(r);
            for (auto& o : offsets) {
                // Both old values are copied first, since o[0] is overwritten before o[1] is
                // worked out from it.
                const float dx = o[0], dy = o[1];
                o[0] = dx * cs + dy * sn;
                o[1] = dy * cs - dx * sn;
            }
        }
        // Two triangles, 0-1-2 and 2-3-0, share the diagonal from the top-left to the bottom-right
        // corner, so four corners give six vertices.
        const int corner[6] = {0, 1, 2, 2, 3, 0};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const uint32_t colour = Colour_Multiply(0x80FF40, Colour_Multiply(0x0000FF, 0xFFFFFF));
        // The opacities of the system, the particle and the draw call multiply: 0.5 * 0.8 * 0.5 *
        // 255 gives 51, or 0x33, in the top byte above the three colour bytes.
        const uint32_t word = (uint32_t(0.5f * 0.8f * 0.5f * 255) << 24) | colour;
        for (int i = 0; i < 6; ++i) {
            const int k = corner[i];
            EXPECT_NEAR(v[size_t(i)].x, 13 + offsets[k][0], 1e-3) << c.angle << " vertex " << i;
            EXPECT_NEAR(v[size_t(i)].y, 16 + offsets[k][1], 1e-3) << c.angle << " vertex " << i;
            EXPECT_EQ(v[size_t(i)].u, uv[k][0]);
            EXPECT_EQ(v[size_t(i)].v, uv[k][1]);
            EXPECT_EQ(v[size_t(i)].colour, word) << i;
            EXPECT_EQ(v[size_t(i)].z, GR_GetDepth());
        }
    }
}

// The expected numbers are written out by hand and not taken from the rotation formula of the test
// above, so a wrong sign shared by that formula and the drawing code would still show. The corner
// offset (-32, -32) turns to (-32, 32).
TEST_F(ParticleDraw, QuarterTurnIsCounterClockwiseOnScreen) {
    Put(type_, 100, 100).angle = 90;
    ParticleSystem_Draw(system_, 0xFFFFFF, 1);
    const std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The image's top-left corner (u, v = 0, 0) ends up bottom-left on a
    // screen whose y grows downward.
    EXPECT_NEAR(v[0].x, 100 - 32, 1e-3);
    EXPECT_NEAR(v[0].y, 100 + 32, 1e-3);
}

TEST_F(ParticleDraw, OrderAndWhichEmittersDraw) {
    // Spawned from left to right, so the x positions also tell the particles' ages: 100 is the
    // oldest and 300 the newest.
    for (float x : {1.0f, 2.0f, 3.0f}) Put(type_, x * 100, 0);
    const int32_t disabled = ParticleEmitter_Create(system_);
    Put(type_, 400, 0, disabled);
    ParticleEmitter_Enable(system_, disabled, false);
    const int32_t draining = ParticleEmitter_Create(system_);
    Put(type_, 500, 0, draining);
    // The emitter is destroyed while its particle is still alive, and that particle is expected to
    // go on being drawn.
    ParticleEmitter_Destroy(system_, draining);
    struct Case {
        bool oldToNew;
        std::vector<float> centres;
    } cases[] = {{true, {100, 200, 300, 500}}, {false, {300, 200, 100, 500}}};
    for (const Case& c : cases) {
        ParticleSystem_SetDrawOrder(system_, c.oldToNew);
        ParticleSystem_Draw(system_, 0xFFFFFF, 1);
        const std::vector<Vertex> v = Drawn();
        std::vector<float> centres;
        // The first of each six vertices is the top-left corner, 32 left of the centre for an
        // unscaled 64-pixel image.
        for (size_t i = 0; i < v.size(); i += 6) centres.push_back(v[i].x + 32);
        EXPECT_EQ(centres, c.centres) << c.oldToNew;
    }
}

TEST_F(ParticleDraw, AdditiveBlendSwitchesOnlyAtChangesAndIsRestored) {
    const int32_t glow = ParticleType_Create();
    ParticleType_SetShape(glow, 1);
    ParticleType_SetBlend(glow, true);
    RenderStateManager::SetRenderState(RS_DESTBLEND, 4);  // found as the game left it
    uint32_t before[4];
    const int states[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    // Read after the destination factor is changed above, so the comparison is with the caller's
    // own state and not with the defaults.
    for (int i = 0; i < 4; ++i) before[i] = RenderStateManager::GetRenderState(states[i]);
    // The runs are glow twice, plain once, glow once and plain twice, which makes four draws out
    // of six particles.
    for (int32_t t : {glow, glow, type_, glow, type_, type_}) Put(t, 0, 0);
    ParticleSystem_Draw(system_, 0xFFFFFF, 1);
    // Vertices wait in a batch until flushed. This test reads the device's draws directly and not
    // through Drawn(), so it must flush before looking at them.
    GR_FlushVerts();
    // One draw per run of equal blending: the batch breaks at each change.
    std::vector<GfxBlend> destinations;
    for (const NullGfxDraw& d : device->Draws()) destinations.push_back(d.blend.renderTarget[0].destBlend);
    device->ClearRecord();
    ASSERT_EQ(destinations.size(), 4u);
    EXPECT_EQ(destinations[0], GfxBlend::One);
    EXPECT_NE(destinations[1], GfxBlend::One);
    EXPECT_EQ(destinations[2], GfxBlend::One);
    EXPECT_NE(destinations[3], GfxBlend::One);
    EXPECT_EQ(destinations[1], destinations[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), before[i]) << states[i];
    // Ending on an additive particle restores the factors too.
    Emitter().particleCount = 0;
    // The list above ended on plain particles, so its last switch back came between two particles.
    // Here no plain particle follows, and the restoring has to happen at the end of the draw.
    Put(glow, 0, 0);
    ParticleSystem_Draw(system_, 0xFFFFFF, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), before[i]) << states[i];
}

TEST_F(ParticleDraw, GlobalSpaceIgnoresThePosition) {
    Put(type_, 50, 60);
    Matrix4 world = Matrix_Identity();
    // A value other than the identity's 0, so a world matrix left reset after the draw would be
    // noticed.
    world.m[3][0] = 7;
    GR_SetMatrix(MATRIX_WORLD, world);
    ParticleSystem_SetPosition(system_, 1000, 1000);
    ParticleSystem_SetGlobalSpace(system_, true);
    ParticleSystem_Draw(system_, 0xFFFFFF, 1);
    const std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 50 - 32);
    EXPECT_EQ(v[0].y, 60 - 32);
    Matrix4 after;
    GR_GetMatrix(MATRIX_WORLD, &after);
    EXPECT_EQ(after.m[3][0], 7) << "the world matrix is put back";
    // In local space the position moves the particles.
    ParticleSystem_SetGlobalSpace(system_, false);
    ParticleSystem_Draw(system_, 0xFFFFFF, 1);
    // The position is added to the vertices themselves: 1000 + 50 - 32 = 1018. The world matrix's
    // 7 does not appear in them.
    EXPECT_EQ(Drawn()[0].x, 1050 - 32);
}

TEST_F(ParticleDraw, ParticlesThatDrawNothing) {
    const int32_t frameless = Sprite_NewSlot();
    ASSERT_TRUE(Sprite_IsValid(frameless));
    struct Case {
        const char* what;
        void (*setUp)(int32_t type, int32_t sprite, Particle& p);
    } cases[] = {
        {"shape 14", [](int32_t t, int32_t, Particle&) { ParticleType_SetShape(t, 14); }},
        {"shape -1", [](int32_t t, int32_t, Particle&) { ParticleType_SetShape(t, -1); }},
        {"a sprite with no frames", [](int32_t t, int32_t s, Particle&) { ParticleType_SetSprite(t, s, false, false, false); }},
        {"life 0", [](int32_t, int32_t, Particle& p) { p.life = 0; }},
        {"a destroyed type", [](int32_t t, int32_t, Particle&) { ParticleType_Destroy(t); }},
    };
    for (const Case& c : cases) {
        // A new type for each case keeps one case's shape, sprite or destruction from reaching the
        // next.
        const int32_t t = ParticleType_Create();
        Emitter().particleCount = 0;
        Particle& p = Put(t, 10, 10);
        // Runs after the particle is spawned, so the change meets a particle that is already live.
        c.setUp(t, frameless, p);
        ParticleSystem_Draw(system_, 0xFFFFFF, 1);
        EXPECT_TRUE(Drawn().empty()) << c.what;
        // In the last case the type is already gone, so this destroys the same id a second time.
        ParticleType_Destroy(t);
    }
    Sprite_Delete(frameless);
    ParticleSystem_Draw(12345, 0xFFFFFF, 1);  // unknown system
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ParticleDraw, ShapeImages) {
    uint8_t alpha[kParticleShapeSize * kParticleShapeSize];
    // Reads row by row from the shared buffer, so it answers for whichever shape was written there
    // last.
    const auto at = [&](int x, int y) { return alpha[y * kParticleShapeSize + x]; };
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        ASSERT_TRUE(Particles_ShapeAlpha(shape, alpha)) << shape;
        int most = 0, covered = 0;
        for (uint8_t a : alpha) {
            most = std::max<int>(most, a);
            covered += a > 0;
        }
        EXPECT_GT(covered, 0) << Particles_ShapeName(shape);
        EXPECT_EQ(at(0, 0), 0) << Particles_ShapeName(shape) << ": clear in the corner";
        if (shape == 11) {
            EXPECT_LE(most, 92) << "the cloud is faint";
        }
        ASSERT_NE(Particles_ShapeTexture(shape), -1) << shape;
        const TextureEntry* e = GR_Texture_GetEntry(Particles_ShapeTexture(shape));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, 64);
        EXPECT_EQ(e->height, 64);
    }
    // The loop above covers each valid shape number, and 14 has to be refused.
    EXPECT_FALSE(Particles_ShapeAlpha(14, alpha));
    // A few landmarks: the disk is full at its centre and clear past its
    // rim; the circle is empty inside; the square reaches 3 pixels from the
    // edge; the line is a bar.
    Particles_ShapeAlpha(1, alpha);
    EXPECT_EQ(at(32, 32), 255);
    EXPECT_EQ(at(32, 62), 0);
    Particles_ShapeAlpha(5, alpha);
    EXPECT_EQ(at(32, 32), 0);
    EXPECT_GT(at(32, 5), 128);
    Particles_ShapeAlpha(2, alpha);
    EXPECT_EQ(at(3, 3), 255);
    EXPECT_EQ(at(2, 3), 0);
    Particles_ShapeAlpha(3, alpha);
    EXPECT_EQ(at(10, 32), 255);
    EXPECT_EQ(at(32, 20), 0);
    Particles_ShapeAlpha(0, alpha);
    // The point is full at (31, 31), partly covered one pixel to the left and clear three pixels
    // to the left, so its edge is soft.
    EXPECT_EQ(at(31, 31), 255);
    EXPECT_GT(at(30, 31), 0);
    EXPECT_LT(at(30, 31), 255);
    EXPECT_EQ(at(28, 31), 0);
    // The same pictures every time.
    uint8_t again[kParticleShapeSize * kParticleShapeSize];
    Particles_ShapeAlpha(0, again);
    // The buffer still holds shape 0 from the call above. Loading another shape into it in between
    // would make this compare two different pictures.
    EXPECT_EQ(std::memcmp(alpha, again, sizeof alpha), 0);
}

}  // namespace
