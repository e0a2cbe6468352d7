// Particle systems on the layers of a running room built from game data:
// creation on a layer, on depth 0 and on a missing layer; part_system_clear's
// re-layering; depth changes applied with the pending changes; moving to a
// layer of this room and of a stored room; and destruction taking the
// element and an emptied dynamic layer with it.
#include <gtest/gtest.h>

#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/particle/particle_effects.h"
#include "runner/particle/particle_system.h"
#include "runner/room/room.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "tests/room/room_run_support.h"

namespace particle_layers_tests {

namespace {

using namespace roomtest;

constexpr int32_t kBack = 50, kMain = 51, kFar = 60;

// Room 0 rm_main (started): "Back" (id 50, depth 100) and "Main" (id 51,
// depth 0). Room 1 rm_other: "Far" (id 60, depth 30).
class ParticleLayers : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        g_RunRoom = RunRoomState{};
        databuild::RoomDescription main;
        main.name = "rm_main";
        databuild::LayerRecord back, layer;
        back.name = "Back";
        back.id = kBack;
        back.depth = 100;
        layer.name = "Main";
        layer.id = kMain;
        layer.depth = 0;
        main.layers = {back, layer};
        databuild::RoomDescription other;
        other.name = "rm_other";
        databuild::LayerRecord far;
        far.name = "Far";
        far.id = kFar;
        far.depth = 30;
        other.layers = {far};
        Load({TracedObject("obj_a")}, {main, other});
        Room_SetElementServices(nullptr);
        Room_Start(0, true);
        g_RunRoom.currentRoom = 0;
        Particles_Init();
    }
    void TearDown() override {
        Particles_Init();
        Room_ApplyLayerElementRemovals();
        Room_SetTargetRoomIndex(-1);
        g_RunRoom = RunRoomState{};
        RoomRunTest::TearDown();
    }
    static RoomLayer* LayerOf(int32_t system) {
        return Room_Current->FindLayerById(ParticleSystem_GetLayer(system));
    }
    static const LayerParticleElement* ElementOf(int32_t system) {
        const LayerElement* e = Room_Current->FindElementById(ParticleSystem_Find(system)->elementId);
        return e != nullptr && e->kind == LAYER_ELEMENT_PARTICLE_SYSTEM ? static_cast<const LayerParticleElement*>(e)
                                                                         : nullptr;
    }
};

TEST_F(ParticleLayers, CreationOnALayerOnDepthZeroAndOnAMissingLayer) {
    struct Case {
        int32_t layerId;
        bool made;
        int32_t depth;
        bool dynamic;
    } cases[] = {
        {kBack, true, 100, false},
        {kMain, true, 0, false},
        {-1, true, 0, true},  // the dynamic layer of depth 0, made for it
        {99, false, 0, false},
        {kFar, false, 0, false},  // a layer of another room, not the target
    };
    for (const Case& c : cases) {
        const int32_t slots = ParticleSystem_CountSlots();
        const int32_t id = ParticleSystem_CreateOnLayer(c.layerId, false, -1);
        if (!c.made) {
            EXPECT_EQ(id, -1) << c.layerId;
            EXPECT_EQ(ParticleSystem_CountSlots(), slots) << c.layerId;
            continue;
        }
        ASSERT_TRUE(ParticleSystem_Exists(id)) << c.layerId;
        RoomLayer* layer = LayerOf(id);
        ASSERT_NE(layer, nullptr) << c.layerId;
        if (c.layerId != -1) {
            EXPECT_EQ(layer->id, c.layerId);
        }
        EXPECT_EQ(layer->depth, c.depth);
        EXPECT_EQ(layer->dynamic, c.dynamic);
        EXPECT_EQ(ParticleSystem_Find(id)->depth, float(c.depth));
        ASSERT_NE(ElementOf(id), nullptr);
        EXPECT_EQ(ElementOf(id)->systemId, id);
        EXPECT_TRUE(ParticleSystem_Find(id)->roomBound);
    }
    EXPECT_FALSE(ParticleSystem_Find(ParticleSystem_CreateOnLayer(kMain, true, -1))->roomBound);

    // The stored room as the target: its layer is found there, and the
    // element goes to depth 0 of the current room.
    Room_SetTargetRoomIndex(1);
    const int32_t elsewhere = ParticleSystem_CreateOnLayer(kFar, false, -1);
    ASSERT_NE(elsewhere, -1);
    EXPECT_EQ(LayerOf(elsewhere)->depth, 0);
    EXPECT_EQ(ParticleSystem_Find(elsewhere)->depth, 0);

    // A caller-given id is made on the layer too.
    Room_SetTargetRoomIndex(-1);
    EXPECT_EQ(ParticleSystem_CreateOnLayer(kBack, false, 0x900000), 0x900000);
    EXPECT_EQ(ParticleSystem_GetLayer(0x900000), kBack);
}

// Without a current room a system of no layer is still made, one asked for
// on a layer is not.
TEST_F(ParticleLayers, WithoutARoomOnlyASystemOfNoLayerIsMade) {
    CRoom* current = Room_Current;
    Room_Current = nullptr;
    const int32_t slots = ParticleSystem_CountSlots();
    const int32_t onLayer = ParticleSystem_CreateOnLayer(kBack, false, -1);
    const int32_t free = ParticleSystem_CreateOnLayer(-1, false, -1);
    Room_Current = current;
    EXPECT_EQ(onLayer, -1);
    ASSERT_TRUE(ParticleSystem_Exists(free));
    EXPECT_EQ(ParticleSystem_CountSlots(), slots + 1);
}

// A stored room's layer remembers an effect system of a room it left: that
// id, now naming a system of the current room, is not trusted.
TEST_F(ParticleLayers, AStoredRoomsEffectSystemIdNamingAnotherSystemIsNotTrusted) {
    CRoom* stored = Room_GetAsset(1);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored, Room_Current);
    RoomLayer* far = stored->FindLayerById(kFar);
    ASSERT_NE(far, nullptr);
    const int32_t unrelated = ParticleSystem_CreateOnLayer(kMain, false, -1);
    far->effectParticleSystem = unrelated;
    Room_SetTargetRoomIndex(1);
    const int32_t chosen = Effects_LayerSystem(stored, far);
    const int32_t again = Effects_LayerSystem(stored, far);
    Room_SetTargetRoomIndex(-1);
    EXPECT_NE(chosen, unrelated);
    EXPECT_EQ(again, chosen) << "the system made for the layer is kept";
    EXPECT_EQ(ParticleSystem_GetLayer(unrelated), kMain) << "the current room's system is left alone";
}

TEST_F(ParticleLayers, ClearingMovesASystemOffADeepLayerOnly) {
    const int32_t deep = ParticleSystem_CreateOnLayer(kBack, false, -1);
    const int32_t flat = ParticleSystem_CreateOnLayer(kMain, false, -1);
    const int32_t flatElement = ParticleSystem_Find(flat)->elementId;
    const int32_t backElements = Room_Current->FindLayerById(kBack)->elementCount;
    ParticleSystem_Reset(deep, true);
    ParticleSystem_Reset(flat, true);
    EXPECT_EQ(LayerOf(deep)->depth, 0);
    EXPECT_EQ(ElementOf(deep)->systemId, deep);
    EXPECT_EQ(Room_Current->FindLayerById(kBack)->elementCount, backElements - 1);
    EXPECT_EQ(ParticleSystem_GetLayer(flat), kMain);
    EXPECT_EQ(ParticleSystem_Find(flat)->elementId, flatElement) << "it stays";

    // A system without an element gets one at depth 0.
    const int32_t bare = ParticleSystem_Create(-1, false, nullptr, -1);
    EXPECT_EQ(ParticleSystem_GetLayer(bare), -1);
    ParticleSystem_Reset(bare, true);
    EXPECT_EQ(LayerOf(bare)->depth, 0);
}

TEST_F(ParticleLayers, DepthChangesWaitForThePendingChanges) {
    RunServices& s = Run_Services();
    const RunServices saved = s;
    Run_ResetServices();
    s.applyParticleSystemDepths = ParticleSystem_ApplyPendingDepths;
    const int32_t id = ParticleSystem_CreateOnLayer(kMain, false, -1);
    ParticleSystem_SetDepth(id, 40.7f);
    ParticleSystem_SetDepth(id, 40.9f);
    EXPECT_EQ(ParticleSystem_PendingDepths(), std::vector<int32_t>{id}) << "listed once";
    EXPECT_EQ(ParticleSystem_GetLayer(id), kMain) << "not at once";
    Run_ProcessPendingChanges();
    EXPECT_TRUE(ParticleSystem_PendingDepths().empty());
    RoomLayer* layer = LayerOf(id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 40);
    EXPECT_TRUE(layer->dynamic);
    EXPECT_EQ(ElementOf(id)->systemId, id);

    // A system destroyed while listed leaves the list: a new system that
    // takes its id stays where it was made.
    ParticleSystem_SetDepth(id, 10);
    ParticleSystem_Destroy(id);
    EXPECT_TRUE(ParticleSystem_PendingDepths().empty());
    EXPECT_EQ(ParticleSystem_CreateOnLayer(kBack, false, -1), id);
    Run_ProcessPendingChanges();
    EXPECT_EQ(Room_Current->FindLayerAtDepth(10, true), nullptr);
    EXPECT_EQ(ParticleSystem_GetLayer(id), kBack);
    s = saved;
}

TEST_F(ParticleLayers, MovingToALayerHereAndToALayerOfAStoredRoom) {
    const int32_t id = ParticleSystem_CreateOnLayer(kMain, false, -1);
    ParticleSystem_MoveToLayer(id, kBack);
    EXPECT_EQ(ParticleSystem_GetLayer(id), kBack);
    EXPECT_EQ(ParticleSystem_Find(id)->depth, 100);
    EXPECT_EQ(Room_Current->FindLayerById(kMain)->elementCount, 0);

    // A layer of the stored room draws nothing here: the system stays
    // attached at its own depth in the current room.
    Room_SetTargetRoomIndex(1);
    ParticleSystem_MoveToLayer(id, kFar);
    RoomLayer* layer = LayerOf(id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 100);
    EXPECT_EQ(ElementOf(id)->systemId, id);
    EXPECT_EQ(ParticleSystem_Find(id)->depth, 100);
    EXPECT_TRUE(layer->dynamic);
    EXPECT_EQ(Room_Current->FindLayerById(kBack)->elementCount, 0) << "the old element is gone";
}

TEST_F(ParticleLayers, DestroyingRemovesTheElementAndAnEmptiedDynamicLayer) {
    const int32_t a = ParticleSystem_CreateOnLayer(-1, false, -1);
    const int32_t b = ParticleSystem_CreateOnLayer(-1, false, -1);
    const int32_t dynamicId = ParticleSystem_GetLayer(a);
    EXPECT_EQ(ParticleSystem_GetLayer(b), dynamicId) << "the first dynamic layer at depth 0";
    const int32_t onBack = ParticleSystem_CreateOnLayer(kBack, false, -1);
    ParticleSystem_Destroy(a);
    ASSERT_NE(Room_Current->FindLayerById(dynamicId), nullptr) << "b still holds it";
    ParticleSystem_Destroy(b);
    EXPECT_EQ(Room_Current->FindLayerById(dynamicId), nullptr);
    ParticleSystem_Destroy(onBack);
    ASSERT_NE(Room_Current->FindLayerById(kBack), nullptr) << "a room layer stays";
    EXPECT_EQ(Room_Current->FindLayerById(kBack)->elementCount, 0);
    EXPECT_EQ(ParticleSystem_GetLayer(onBack), -1);
}

}  // namespace

}  // namespace particle_layers_tests
