// Particles end to end on the OpenGL device through the harness, with no
// service faked: a room instance's create event makes a particle system on
// a room layer, a disk type and a stream emitter through the particle
// operations; the runner's own update steps the system and its layer draws
// it. The read-back frame shows a disk at every particle the seeded run
// made, and a second start in the same process gives the same particles
// and the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace particle_gl_tests {

namespace {

constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr int32_t kEffectsLayer = 5;

int32_t g_system = -1;

// The maker's create event: a system on the "Effects" layer; small red
// disks that live 40 steps, flying at 0.5 to 1.5 pixels a step in any
// direction; one emitted a step over (16, 12) to (48, 36).
void MakeParticles(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_make_particles", self, other);
    g_system = ParticleSystem_CreateOnLayer(kEffectsLayer, false, -1);
    const int32_t disk = ParticleType_Create();
    ParticleType_SetShape(disk, 1);
    ParticleType_SetSize(disk, 0.25f, 0.25f, 0, 0);
    ParticleType_SetColour1(disk, 0x0000FF);
    ParticleType_SetLife(disk, 40, 40);
    ParticleType_SetSpeed(disk, 0.5f, 1.5f, 0, 0);
    ParticleType_SetDirection(disk, 0, 360, 0, 0);
    const int32_t emitter = ParticleEmitter_Create(g_system);
    ParticleEmitter_SetRegion(g_system, emitter, 16, 48, 12, 36, 0, 0);
    ParticleEmitter_SetStream(g_system, emitter, disk, 1);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_make_particles", reinterpret_cast<CompiledFunction>(MakeParticles), nullptr},
};

class ParticleGl : public RoomGlFixture {
protected:
    ParticleGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

struct RunRecord {
    std::vector<float> positions;  // x, y of every live particle
    std::vector<uint8_t> frame;    // the engine target, 64 x 48 RGBA
};

TEST_F(ParticleGl, SeededParticlesAreDrawnWhereTheRunPutsThem) {
    databuild::ObjectDescription maker;
    maker.name = "obj_maker";
    maker.visible = false;
    maker.events = {{0, 0, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(maker, "rm_particles", kGrey);
    databuild::LayerRecord effects;
    effects.name = "Effects";
    effects.id = kEffectsLayer;
    effects.type = databuild::LAYER_TYPE_ASSETS;
    effects.depth = 0;
    (*game.rooms)[0].layers.insert((*game.rooms)[0].layers.begin(), effects);

    RunRecord runs[2];
    for (RunRecord& run : runs) {
        g_system = -1;
        ROOM_GL_START(game);
        ASSERT_NE(g_system, -1);
        EXPECT_EQ(ParticleSystem_GetLayer(g_system), kEffectsLayer);
        EXPECT_EQ(harness_.StepFrames(12), 12);
        const ParticleEmitter& e = *ParticleSystem_Find(g_system)->emitters[0];
        ASSERT_EQ(e.particleCount, 12) << "one a step";
        for (int32_t i = 0; i < e.particleCount; ++i) {
            const Particle& p = *e.particles[size_t(i)];
            run.positions.push_back(p.x);
            run.positions.push_back(p.y);
            // Each disk (about 14 pixels across) covers its centre.
            const int x = int(std::trunc(p.x)), y = int(std::trunc(p.y));
            EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(x, y), kRed, 8)) << "particle " << i << " at " << x << ", " << y;
        }
        // Far from every particle the room's background shows.
        int background = 0;
        for (int y = 0; y < 48; y += 3) {
            for (int x = 0; x < 64; x += 3) {
                bool far = true;
                for (size_t i = 0; i < run.positions.size(); i += 2) {
                    if (std::hypot(run.positions[i] - float(x), run.positions[i + 1] - float(y)) < 10) far = false;
                }
                if (!far) continue;
                EXPECT_EQ(GlTest_EnginePixel(x, y), kGrey) << x << ", " << y;
                ++background;
            }
        }
        EXPECT_GT(background, 20);
        int format = 0;
        void* pixels = GR_ReadEngineTarget(0, 0, 64, 48, &format);
        ASSERT_NE(pixels, nullptr);
        run.frame.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + 64 * 48 * 4);
        MemoryManager_Free(pixels);
        EXPECT_EQ(harness_.Stop(), 0);
        EXPECT_EQ(ParticleSystem_CountSlots(), 0) << "shut down with the runner";
    }
    EXPECT_EQ(runs[0].positions, runs[1].positions) << "the same seed, the same particles";
    EXPECT_TRUE(runs[0].frame == runs[1].frame) << "and the same picture";
}

}  // namespace

}  // namespace particle_gl_tests
