// End to end through the in-process harness with no service faked: a
// game's create event makes a type, a system with an emitter and a depth
// change; the runner's start-up empties the tables, the pending changes
// move the system, the rooms area finds it, and shutdown frees everything.
// Two starts in one process. On the null device: a game's embedded image
// named like a particle shape is drawn in place of the runner's picture.
#include <gtest/gtest.h>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_simulation.h"
#include "runner/vm/authoring.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"

namespace particle_harness_tests {

namespace {

int32_t g_system = -1;
int32_t g_type = -1;

void MakeParticles(CInstance*, CInstance*) {
    g_type = ParticleType_Create();
    g_system = ParticleSystem_CreateOnLayer(-1, false, -1);
    ParticleEmitter_SetStream(g_system, ParticleEmitter_Create(g_system), g_type, 1);
    ParticleSystem_SetDepth(g_system, 25);
}

// A star particle at (20, 20), drawn by the system's layer.
void MakeStar(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_star_create", self, other);
    const int32_t star = ParticleType_Create();
    ParticleType_SetShape(star, 4);
    g_system = ParticleSystem_CreateOnLayer(-1, false, -1);
    ParticleSystem_CreateParticles(g_system, 20, 20, star, 1);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_maker_create", reinterpret_cast<CompiledFunction>(MakeParticles), nullptr},
    {"vnl_Event_star_create", reinterpret_cast<CompiledFunction>(MakeStar), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// The id the null device's record names a texture by (0 for none).
uint64_t ResourceId(const GPUTexture* texture) {
    if (texture == nullptr || texture->d3d == nullptr) return 0;
    return NullGfxDevice::IdOf(texture->d3d->texture.get());
}

TEST(ParticleHarness, StartUpEmptiesTheTablesAndShutdownFreesEverything) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    databuild::ObjectDescription maker;
    maker.name = "obj_maker";
    maker.events = {{0, 0, 0}};
    for (int run = 0; run < 2; ++run) {
        // Left over from before the start: the start-up drops them.
        ParticleType_Create();
        ParticleType_Create();
        ParticleSystem_Create(-1, false, nullptr, 0x900000);
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({maker}));
        ASSERT_TRUE(harness.Start(options)) << run;
        EXPECT_EQ(g_type, 0);
        EXPECT_EQ(g_system, 0);
        EXPECT_FALSE(ParticleSystem_Exists(0x900000));
        EXPECT_EQ(harness.StepFrames(2), 2);

        ParticleSystemInfo info;
        ASSERT_NE(Room_ElementServices().particleSystemFind, nullptr);
        EXPECT_TRUE(Room_ElementServices().particleSystemFind(g_system, &info));
        EXPECT_EQ(info.asset, -1);
        ASSERT_NE(Room_Current, nullptr);
        RoomLayer* layer = Room_Current->FindLayerById(ParticleSystem_GetLayer(g_system));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->depth, 25) << "moved by the pending changes";
        EXPECT_EQ(ParticleEmitter_GlobalCount(), 1);

        EXPECT_EQ(harness.Stop(), 0);
        EXPECT_EQ(ParticleSystem_CountSlots(), 0);
        EXPECT_EQ(ParticleType_Count(), 0);
        EXPECT_EQ(ParticleEmitter_GlobalCount(), 0);
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
    }
    Console_SetStdoutSink(previous);
}

}  // namespace

namespace {

TEST(ParticleHarness, AGameImageNamedLikeAShapeReplacesTheRunnersPicture) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    databuild::ObjectDescription maker;
    maker.name = "obj_star";
    maker.events = {{0, 0, 1}};
    for (bool embedded : {false, true}) {
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        databuild::Description game = OneRoomGame({maker});
        if (embedded) {
            databuild::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
            game.embeddedImages.push_back({"my_pt_shape_star", image});
        }
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.nullGraphics = true;
        ASSERT_TRUE(harness.Start(options)) << embedded;
        EXPECT_EQ(harness.StepFrames(1), 1);
        auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device, nullptr);
        TexturePageEntry* image = EmbeddedImage_Find("pt_shape_star", true);
        ASSERT_EQ(image != nullptr, embedded);
        const uint64_t runners = ResourceId(GR_Texture_GetD3D(Particles_ShapeTexture(4)));
        const uint64_t games = image != nullptr ? ResourceId(GR_Texture_GetD3D(image->textureId)) : 0;
        int withRunners = 0, withGames = 0;
        for (const NullGfxDraw& d : device->Draws()) {
            // A texture never drawn has no device texture (id 0).
            withRunners += runners != 0 && d.textures[0] == runners;
            withGames += games != 0 && d.textures[0] == games;
        }
        EXPECT_EQ(withRunners, embedded ? 0 : 1) << embedded;
        EXPECT_EQ(withGames, embedded ? 1 : 0) << embedded;
        EXPECT_EQ(harness.Stop(), 0);
        EXPECT_EQ(Particles_ShapeTexture(4), -1) << "released at shutdown";
        GameFile_SetDescriptorInit(nullptr);
    }
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace particle_harness_tests
