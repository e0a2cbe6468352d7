// Particle-system assets and room changes end to end through the in-process
// harness, with no service faked: the PSEM and PSYS chunks load, the asset
// lookup finds the asset by name, a particle system placed in the room data
// is made from its asset at room start and drawn on the null device, and at
// each room change the room-bound systems go while a persistent one moves
// to the next room's layer of the same name (any case), or to a new one.
#include <gtest/gtest.h>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/asset/asset_lookup.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_system.h"
#include "runner/room/layer.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kPlaced = 0x900001;  // the room data's own system id

void Quiet(const char*) {}

databuild::LayerRecord AssetLayer(const char* name, int32_t id, int32_t depth) {
    databuild::LayerRecord layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = databuild::LAYER_TYPE_ASSETS;
    layer.depth = depth;
    return layer;
}

// Three rooms: rm_a (persistent) with "Effects" (a placed system of
// ps_fire) and "Back", rm_b with "effects", rm_c with neither.
databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0, 1, 2};
    databuild::ParticleEmitterDescription spark;
    spark.name = "spark";
    spark.mode = 1;  // a burst of 4 when the system is made
    spark.number = 4;
    spark.width = spark.height = 10;
    spark.lifeMin = spark.lifeMax = 1000;
    game.particleEmitters = std::vector<databuild::ParticleEmitterDescription>{spark};
    databuild::ParticleSystemDescription fire;
    fire.name = "ps_fire";
    fire.emitters = {0};
    game.particleSystems = std::vector<databuild::ParticleSystemDescription>{fire};
    databuild::RoomDescription a, b, c;
    a.name = "rm_a";
    a.persistent = true;
    databuild::LayerRecord effects = AssetLayer("Effects", 10, 50);
    databuild::ParticleItem placed;
    placed.name = "fire_1";
    placed.systemId = kPlaced;
    placed.asset = 0;
    placed.x = 100;
    placed.y = 80;
    effects.particles = {placed};
    a.layers = {effects, AssetLayer("Back", 11, 200)};
    b.name = "rm_b";
    b.layers = {AssetLayer("effects", 20, 70)};
    c.name = "rm_c";
    c.layers = {AssetLayer("Other", 30, 10)};
    game.rooms = std::vector<databuild::RoomDescription>{a, b, c};
    return game;
}

// The vertices drawn with a texture since the device's list was last read.
uint32_t VerticesWith(int32_t textureId) {
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    const GPUTexture* texture = GR_Texture_GetD3D(textureId);
    if (device == nullptr || texture == nullptr || texture->d3d == nullptr) return 0;
    const uint64_t id = NullGfxDevice::IdOf(texture->d3d->texture.get());
    uint32_t vertices = 0;
    for (const NullGfxDraw& d : device->Draws()) vertices += d.textures[0] == id ? d.vertexCount : 0;
    return vertices;
}

RoomLayer* LayerOf(int32_t system) { return Room_Current->FindLayerById(ParticleSystem_GetLayer(system)); }

TEST(ParticleRoomsHarness, PlacedSystemsAreMadeAndDrawnAndPersistentOnesFollowTheLayerName) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    options.nullGraphics = true;
    ASSERT_TRUE(harness.Start(options));
    ASSERT_EQ(harness.StepFrames(1), 1);

    AssetKind kind = -1;
    EXPECT_EQ(Asset_FindByName("ps_fire", &kind), 0);
    EXPECT_EQ(kind, ASSET_PARTICLE_SYSTEM);
    std::vector<RValue> name{TextArgument("ps_fire")};
    RValue found = CallRegistered("asset_get_index", name);
    EXPECT_EQ(RValue_Kind(&found), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&found), kParticleSystemAssetRef);
    EXPECT_EQ(RValue_RefIndex(&found), 0);
    RValue_Free(&found);
    RValue_Free(&name[0]);

    // The placed system: made from its asset with the room data's id, on
    // its element's layer, its burst drawn as one quad per particle.
    const ParticleSystem* placed = ParticleSystem_Find(kPlaced);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->assetIndex, 0);
    EXPECT_EQ(ParticleSystem_CountParticles(kPlaced), 4);
    ASSERT_NE(LayerOf(kPlaced), nullptr);
    EXPECT_EQ(LayerOf(kPlaced)->id, 10);
    EXPECT_EQ(VerticesWith(Particles_ShapeTexture(0)), 4u * 6u);

    const int32_t persistent = ParticleSystem_CreateOnLayer(10, true, -1);
    const int32_t roomBound = ParticleSystem_CreateOnLayer(11, false, -1);
    // On no named layer: it goes to the next room at its depth.
    const int32_t loose = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_SetDepth(loose, 40);
    ASSERT_EQ(harness.StepFrames(1), 1);
    ASSERT_TRUE(LayerOf(loose)->dynamic);
    ASSERT_EQ(LayerOf(persistent)->id, 10);
    ASSERT_EQ(LayerOf(roomBound)->id, 11);

    Command_RoomGoto(1);
    ASSERT_EQ(harness.StepFrames(1), 1);
    ASSERT_EQ(g_RunRoom.currentRoom, 1);
    EXPECT_FALSE(ParticleSystem_Exists(roomBound));
    EXPECT_FALSE(ParticleSystem_Exists(kPlaced)) << "room-bound, from the sorted list";
    ASSERT_TRUE(ParticleSystem_Exists(persistent));
    ASSERT_NE(LayerOf(persistent), nullptr);
    EXPECT_EQ(LayerOf(persistent)->id, 20) << "\"Effects\" found as \"effects\"";
    ASSERT_NE(LayerOf(loose), nullptr);
    EXPECT_TRUE(LayerOf(loose)->dynamic);
    EXPECT_EQ(LayerOf(loose)->depth, 40);

    Command_RoomGoto(2);
    ASSERT_EQ(harness.StepFrames(1), 1);
    ASSERT_EQ(g_RunRoom.currentRoom, 2);
    RoomLayer* made = LayerOf(persistent);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "effects");
    EXPECT_FALSE(made->dynamic);
    EXPECT_EQ(made->depth, 50) << "at the system's depth";
    EXPECT_EQ(Room_Current->FindLayerByName("Effects"), made);

    // Back in the stored room: it kept its own element, which gets a new
    // system of its asset, and the persistent system joins it there.
    Command_RoomGoto(0);
    ASSERT_EQ(harness.StepFrames(1), 1);
    ASSERT_EQ(g_RunRoom.currentRoom, 0);
    ASSERT_NE(LayerOf(persistent), nullptr);
    EXPECT_EQ(LayerOf(persistent)->id, 10);
    int32_t fromAsset = 0, systems = 0;
    for (const LayerElement* e = Room_Current->FindLayerById(10)->first; e != nullptr; e = e->next) {
        if (e->kind != LAYER_ELEMENT_PARTICLE_SYSTEM) continue;
        const auto* element = static_cast<const LayerParticleElement*>(e);
        ++systems;
        const ParticleSystem* s = ParticleSystem_Find(element->systemId);
        fromAsset += s != nullptr && s->assetIndex == 0 && element->asset == 0;
    }
    EXPECT_EQ(systems, 2);
    EXPECT_EQ(fromAsset, 1);
    // The room-bound system's element stayed behind without a system.
    const LayerElement* back = Room_Current->FindLayerById(11)->first;
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->kind, LAYER_ELEMENT_PARTICLE_SYSTEM);
    EXPECT_EQ(static_cast<const LayerParticleElement*>(back)->systemId, -1);

    EXPECT_EQ(harness.Stop(), 0);
    EXPECT_EQ(ParticleSystem_CountSlots(), 0);
    EXPECT_EQ(ParticleSystemAsset_Count(), 0);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace
