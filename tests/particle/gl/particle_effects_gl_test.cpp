// A small game module end to end on the OpenGL device through the harness,
// with no service faked. Its object, written with the authoring layer,
// calls the particle built-ins by registry index as compiled code does: the
// create event makes a type, a system with a streaming emitter, a second
// system it draws itself with part_system_drawit, and a particle-system
// asset from a struct, which it asks about with particle_exists and
// particle_get_info; the press of the space bar, injected through the
// window, makes a large explosion above everything. The frame read back
// after the press shows the explosion, and the particle counts per frame
// follow the lives the seeded run gave the explosion's particles; a second
// start gives the same counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/particle/particle_effects.h"
#include "runner/particle/particle_system.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/window/window.h"
#include "platform/window/window_backend.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tools/databuild/databuild_manifest.h"

#define FX_MANIFEST(X)                        \
    X(Event, vnl_Object_obj_fx_Create_0)      \
    X(Event, vnl_Object_obj_fx_KeyPress_32)   \
    X(Event, vnl_Object_obj_fx_Draw_0)

VNL_MANIFEST_DECLARE(FX_MANIFEST)
VNL_MANIFEST_NAMES(kFxManifest, FX_MANIFEST);

VNL_FUNC(part_type_create);
VNL_FUNC(part_type_shape);
VNL_FUNC(part_type_size);
VNL_FUNC(part_type_colour1);
VNL_FUNC(part_type_life);
VNL_FUNC(part_system_create);
VNL_FUNC(part_system_automatic_draw);
VNL_FUNC(part_system_position);
VNL_FUNC(part_system_drawit);
VNL_FUNC(part_particles_create);
VNL_FUNC(part_emitter_create);
VNL_FUNC(part_emitter_region);
VNL_FUNC(part_emitter_stream);
VNL_FUNC(particle_add);
VNL_FUNC(particle_exists);
VNL_FUNC(particle_get_info);
VNL_FUNC(effect_create_above);
VNL_VAR(xorigin);
VNL_VAR(emitters);

namespace {

constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr int32_t kSpace = 32;

// What the game's code left for the test to read.
struct GameState {
    int32_t stream = -1;  // the streaming system
    int32_t own = -1;     // the system the draw event draws
    bool assetExists = false;
    double assetOrigin = 0;
    int32_t assetEmitters = -1;
} g_game;

// The colour channels of a read-back pixel (blending leaves the target's
// alpha below opaque where particles were drawn).
uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }

}  // namespace

// pt = part_type_create(); part_type_shape(pt, pt_shape_disk);
// part_type_size(pt, 0.125, 0.125, 0, 0); part_type_colour1(pt, c_red); part_type_life(pt, 40, 40);
// stream = part_system_create(); em = part_emitter_create(stream);
// part_emitter_region(stream, em, 2, 10, 2, 10, ps_shape_rectangle, ps_distr_linear);
// part_emitter_stream(stream, em, pt, 1);
// own = part_system_create(); part_system_automatic_draw(own, false); part_system_position(own, 20, 0);
// part_particles_create(own, 8, 40, pt2, 1) with pt2 a blue disk living 1000 steps;
// asset = particle_add({ xorigin: 7, emitters: [] });
// exists = particle_exists(asset); info = particle_get_info(asset);
void vnl_Object_obj_fx_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fx_Create_0", self, other);
    f.Line(1);
    const vnl::Value pt = vnl::Call(f, vnl_fn_part_type_create);
    vnl::Call(f, vnl_fn_part_type_shape, pt, 1);
    vnl::Call(f, vnl_fn_part_type_size, pt, 0.125, 0.125, 0, 0);
    vnl::Call(f, vnl_fn_part_type_colour1, pt, 0x0000FF);
    vnl::Call(f, vnl_fn_part_type_life, pt, 40, 40);
    f.Line(2);
    const vnl::Value stream = vnl::Call(f, vnl_fn_part_system_create);
    const vnl::Value em = vnl::Call(f, vnl_fn_part_emitter_create, stream);
    vnl::Call(f, vnl_fn_part_emitter_region, stream, em, 2, 10, 2, 10, 0, 0);
    vnl::Call(f, vnl_fn_part_emitter_stream, stream, em, pt, 1);
    f.Line(3);
    const vnl::Value blue = vnl::Call(f, vnl_fn_part_type_create);
    vnl::Call(f, vnl_fn_part_type_shape, blue, 1);
    vnl::Call(f, vnl_fn_part_type_size, blue, 0.125, 0.125, 0, 0);
    vnl::Call(f, vnl_fn_part_type_colour1, blue, 0xFF0000);
    vnl::Call(f, vnl_fn_part_type_life, blue, 1000, 1000);
    const vnl::Value own = vnl::Call(f, vnl_fn_part_system_create);
    vnl::Call(f, vnl_fn_part_system_automatic_draw, own, false);
    vnl::Call(f, vnl_fn_part_system_position, own, 20, 0);
    vnl::Call(f, vnl_fn_part_particles_create, own, 8, 40, blue, 1);
    f.Line(4);
    const vnl::Value description = vnl::Struct();
    vnl::SetMember(description, vnl_var_xorigin, 7);
    vnl::SetMember(description, vnl_var_emitters, vnl::Array(f, {}));
    const vnl::Value asset = vnl::Call(f, vnl_fn_particle_add, description);
    f.Line(5);
    g_game.assetExists = vnl::Call(f, vnl_fn_particle_exists, asset).Real() != 0;
    const vnl::Value info = vnl::Call(f, vnl_fn_particle_get_info, asset);
    g_game.assetOrigin = vnl::Member(info, vnl_var_xorigin).Real();
    const vnl::Value infoEmitters = vnl::Member(info, vnl_var_emitters);
    g_game.assetEmitters = infoEmitters.Kind() == VALUE_ARRAY ? Array_Length(infoEmitters.Raw()) : -1;
    g_game.stream = int32_t(stream.Real());
    g_game.own = int32_t(own.Real());
}

// effect_create_above(ef_explosion, 40, 28, 2, c_yellow);
void vnl_Object_obj_fx_KeyPress_32(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fx_KeyPress_32", self, other);
    f.Line(1);
    vnl::Call(f, vnl_fn_effect_create_above, 0, 40, 28, 2, 0x00FFFF);
}

// part_system_drawit(own);
void vnl_Object_obj_fx_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fx_Draw_0", self, other);
    f.Line(1);
    vnl::Call(f, vnl_fn_part_system_drawit, g_game.own);
}

VNL_MANIFEST_TABLE(g_fxTable, FX_MANIFEST);

namespace particle_effects_gl_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_fxTable, int32_t(std::size(g_fxTable)));
}

class ParticleEffectsGl : public RoomGlFixture {
protected:
    ParticleEffectsGl() : RoomGlFixture(DescriptorInit) {}
};

// One run's particle counts of the explosion and of the stream, frame by
// frame from the press on, and the explosion's lives.
struct RunRecord {
    std::vector<int32_t> explosion, stream;
    std::vector<int32_t> lives;
};

TEST_F(ParticleEffectsGl, AKeyPressMakesAnExplosionThatLivesItsSeededLives) {
    databuild::ObjectDescription fx;
    fx.name = "obj_fx";
    fx.events = {{0, 0, 0}, {9, uint32_t(kSpace), 1}, {8, 0, 2}};
    databuild::Description game = RoomGl_OneInstanceGame(fx, "rm_fx", kGrey);
    databuild::ApplyManifest(kFxManifest, std::size(kFxManifest), &game);
    // At 30 steps a second the effects use their numbers as written,
    // however many frames the drawing lets the runner count.
    game.header->gameSpeed = 30;

    RunRecord runs[2];
    for (RunRecord& run : runs) {
        g_game = GameState{};
        ROOM_GL_START(game);
        ASSERT_NE(g_game.stream, -1);
        EXPECT_TRUE(g_game.assetExists);
        EXPECT_EQ(g_game.assetOrigin, 7);
        EXPECT_EQ(g_game.assetEmitters, 0);

        // The stream fills up: one a step, each living 40.
        EXPECT_EQ(harness_.StepFrames(45), 45);
        EXPECT_EQ(ParticleSystem_CountParticles(g_game.stream), 40);
        EXPECT_EQ(Effects_AboveSystem(), -1) << "no effect yet";
        EXPECT_EQ(GlTest_EnginePixel(40, 28), kGrey);
        EXPECT_TRUE(GlTest_Near(Rgb(GlTest_EnginePixel(6, 6)), Rgb(kRed), 8)) << "the stream's disks";
        // Drawn by the draw event through its system's matrix: moved by the
        // system's position, and not by its layer.
        EXPECT_TRUE(GlTest_Near(Rgb(GlTest_EnginePixel(28, 40)), Rgb(kBlue), 8));
        EXPECT_EQ(GlTest_EnginePixel(8, 40), kGrey);

        g_MainWindow.mainWindow->InjectKey(kSpace, true);
        // The window's messages are pumped at the end of a frame; the press
        // reaches the game's key-press event in the frame after.
        int32_t waited = 0;
        while (Effects_AboveSystem() == -1 && waited < 3) {
            EXPECT_EQ(harness_.StepFrames(1), 1);
            ++waited;
        }
        g_MainWindow.mainWindow->InjectKey(kSpace, false);
        ASSERT_NE(Effects_AboveSystem(), -1);
        const float f = Effects_SpeedFactor();
        EXPECT_EQ(f, 1);

        // The press frame aged the new particles once.
        const ParticleSystem& above = *ParticleSystem_Find(Effects_AboveSystem());
        ASSERT_EQ(ParticleSystem_CountParticles(above.id), 21);
        for (const auto& e : above.emitters) {
            for (int32_t i = 0; i < e->particleCount; ++i) run.lives.push_back(e->particles[size_t(i)]->life);
        }
        for (size_t i = 0; i < 20; ++i) {
            EXPECT_GE(run.lives[i], int32_t(std::nearbyint(15 / f)));
            EXPECT_LE(run.lives[i], int32_t(std::nearbyint(20 / f)));
        }
        EXPECT_EQ(run.lives[20], int32_t(std::nearbyint(20 / f))) << "the centre";

        // The explosion covers its point, in its colour or the black of its
        // centre; far from it the background shows.
        const uint32_t centre = GlTest_EnginePixel(40, 28);
        EXPECT_FALSE(GlTest_Near(centre, kGrey, 16)) << std::hex << centre;
        EXPECT_EQ(GlTest_EnginePixel(62, 2), kGrey);
        EXPECT_EQ(GlTest_EnginePixel(2, 46), kGrey);

        const int32_t longest = int32_t(std::nearbyint(20 / f));
        for (int32_t frame = 1; frame <= longest + 5; ++frame) {
            run.explosion.push_back(ParticleSystem_CountParticles(above.id));
            run.stream.push_back(ParticleSystem_CountParticles(g_game.stream));
            int32_t alive = 0;
            for (int32_t life : run.lives) alive += life > frame ? 1 : 0;
            EXPECT_EQ(run.explosion.back(), alive) << "frame " << frame << " after the press";
            EXPECT_EQ(run.stream.back(), 40) << "frame " << frame;
            EXPECT_EQ(harness_.StepFrames(1), 1);
        }
        EXPECT_EQ(run.explosion.back(), 0) << "all gone after the longest life";
        EXPECT_EQ(GlTest_EnginePixel(40, 28), kGrey);
        EXPECT_EQ(harness_.Stop(), 0);
    }
    EXPECT_EQ(runs[0].lives, runs[1].lives) << "the same seed, the same lives";
    EXPECT_EQ(runs[0].explosion, runs[1].explosion);
}

}  // namespace

}  // namespace particle_effects_gl_tests

#undef FX_MANIFEST
