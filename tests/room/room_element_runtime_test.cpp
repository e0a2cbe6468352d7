// Elements' runtime objects and layers across room changes, through the
// room start and end steps: sequence instances made on every entry,
// particle systems only where none lives, unbound instance elements
// dropped, UI-class layers carried with their ids, persistent rooms keeping
// their layers. The sequence and particle managers are fakes.
#include <algorithm>
#include <stdexcept>

#include "room_run_support.h"
#include "runner/room/room_elements.h"

namespace room_element_runtime_tests {

namespace {

using namespace roomtest;

struct FakeManagers {
    int32_t nextSequence = 500;
    bool failSequences = false;
    std::vector<int32_t> made, created, cleanedUp, destroyed, systems, layouts;
};
FakeManagers g_fake;

RoomElementServices FakeServices() {
    RoomElementServices s{};
    s.sequenceNewInstance = [](int32_t sequence, float, float) {
        if (g_fake.failSequences) return -1;
        g_fake.made.push_back(sequence);
        return g_fake.nextSequence++;
    };
    s.sequenceCallInstanceEvent = [](int32_t id, int32_t event) {
        (event == 0 ? g_fake.created : g_fake.cleanedUp).push_back(id);
    };
    s.sequenceDestroyInstance = [](int32_t id) { g_fake.destroyed.push_back(id); };
    s.particleSystemFind = [](int32_t id, ParticleSystemInfo*) { return id == 7; };
    s.particleAssetExists = [](int32_t asset) { return asset == 2; };
    s.particleAssetInstantiate = [](int32_t, int32_t, LayerParticleElement*, int32_t id) {
        g_fake.systems.push_back(id);
    };
    s.placeUILayers = [](CRoom* room) {
        // Laid out once the carried layers are back in the room.
        int32_t gui = 0;
        for (RoomLayer* l = room->firstLayer; l; l = l->next) gui += l->layerClass == LAYER_CLASS_GUI;
        g_fake.layouts.push_back(gui);
    };
    return s;
}

class ElementRuntime : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        g_fake = FakeManagers{};
        const RoomElementServices services = FakeServices();
        Room_SetElementServices(&services);
    }
    void TearDown() override {
        Room_SetElementServices(nullptr);
        RoomRunTest::TearDown();
        EXPECT_EQ(Room_CarriedLayerCount(), 0);
    }
    // rm_main (persistent or not): "Actors" (id 40) listing the instance ids
    // given, of which only 100001 has a record; an asset layer (id 41) with
    // a sequence and particle systems 7 (live elsewhere) and 8.
    void LoadRooms(bool persistent, std::vector<int32_t> listed) {
        databuild::RoomDescription room;
        room.name = "rm_main";
        room.persistent = persistent;
        room.instances = {Record(100001, 0)};
        databuild::LayerRecord actors;
        actors.name = "Actors";
        actors.id = 40;
        actors.instances = std::move(listed);
        databuild::LayerRecord assets;
        assets.name = "Assets";
        assets.id = 41;
        assets.depth = 100;
        assets.type = databuild::LAYER_TYPE_ASSETS;
        databuild::SpriteItem sequence;
        sequence.index = 3;
        assets.sequences = {sequence};
        databuild::ParticleItem live, fresh;
        live.systemId = 7;
        live.asset = 2;
        fresh.systemId = 8;
        fresh.asset = 2;
        assets.particles = {live, fresh};
        room.layers = {actors, assets};
        databuild::RoomDescription other;
        other.name = "rm_other";
        Load({TracedObject("obj_base")}, {room, other});
    }
    static int32_t ElementsOfKind(const RoomLayer* layer, int32_t kind, bool instantiated) {
        int32_t n = 0;
        for (const LayerElement* e = layer->first; e; e = e->next) n += e->kind == kind && e->instantiated == instantiated;
        return n;
    }
};

class ElementRuntimeEntries : public ElementRuntime, public ::testing::WithParamInterface<bool> {};

TEST_P(ElementRuntimeEntries, SequencesAreMadeOnEveryEntryParticleSystemsOnlyWhereNoneLives) {
    {
        LoadRooms(GetParam(), {100001});
        Room_Start(0, true);
        RoomLayer* assets = Room_Current->FindLayerById(41);
        ASSERT_NE(assets, nullptr);
        EXPECT_EQ(g_fake.made, (std::vector<int32_t>{3}));
        EXPECT_EQ(g_fake.created, (std::vector<int32_t>{500}));
        EXPECT_EQ(Room_Current->sequenceElementIds.size(), 1u);
        // System 7 lives already: no second one, yet the element counts as made.
        EXPECT_EQ(g_fake.systems, (std::vector<int32_t>{8}));
        EXPECT_EQ(ElementsOfKind(assets, LAYER_ELEMENT_PARTICLE_SYSTEM, true), 2);

        Room_End(0, false);
        EXPECT_EQ(g_fake.cleanedUp, (std::vector<int32_t>{500}));
        EXPECT_EQ(g_fake.destroyed, (std::vector<int32_t>{500}));
        Room_Start(1, false);
        Room_End(1, false);
        Room_Start(0, false);
        EXPECT_EQ(g_fake.made.size(), 2u);
        EXPECT_EQ(g_fake.created, (std::vector<int32_t>{500, 501}));
        EXPECT_EQ(Room_Current->sequenceElementIds.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(PersistentOrNot, ElementRuntimeEntries, ::testing::Bool());

TEST_F(ElementRuntime, ASequenceThatCannotBeMadeStaysUninstantiated) {
    LoadRooms(false, {100001});
    g_fake.failSequences = true;
    Room_Start(0, true);
    RoomLayer* assets = Room_Current->FindLayerById(41);
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(ElementsOfKind(assets, LAYER_ELEMENT_SEQUENCE, false), 1);
    EXPECT_TRUE(Room_Current->sequenceElementIds.empty());
}

TEST_F(ElementRuntime, InstanceElementWithoutItsInstanceDisappearsAtRoomStart) {
    LoadRooms(false, {100001, 100050});
    Room_Start(0, true);
    RoomLayer* actors = Room_Current->FindLayerById(40);
    ASSERT_NE(actors, nullptr);
    EXPECT_EQ(actors->elementCount, 1);
    EXPECT_EQ(Room_Current->instanceElementMap.Get(100050), nullptr);
    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->layer, 40);
    EXPECT_NE(instance->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
}

TEST_F(ElementRuntime, GuiLayersGoOnWithTheirIdsPersistentRoomsKeepTheirOwn) {
    LoadRooms(true, {100001});
    Room_Start(0, true);
    RoomLayer* hud = Room_Current->CreateLayer(0, "hud", LAYER_CLASS_GUI);
    const int32_t hudId = hud->id;
    const int32_t spriteId = Room_Current->AddElement(hud, ElementPool_Alloc(LAYER_ELEMENT_SPRITE), true);
    RoomLayer* extra = Room_Current->CreateLayer(5, "extra", LAYER_CLASS_ROOM);
    const int32_t extraId = extra->id;
    Room_Current->AddElement(extra, ElementPool_Alloc(LAYER_ELEMENT_SPRITE), true);

    Room_End(0, false);
    EXPECT_EQ(Room_CarriedLayerCount(), 1);
    // The stored room no longer knows the carried layer or its element.
    EXPECT_EQ(Room_GetStored(0)->FindLayerById(hudId), nullptr);
    EXPECT_EQ(Room_GetStored(0)->FindElementById(spriteId), nullptr);
    Room_Start(1, false);
    EXPECT_EQ(Room_CarriedLayerCount(), 0);
    EXPECT_EQ(g_fake.layouts, (std::vector<int32_t>{0, 1}));
    RoomLayer* carried = Room_Current->FindLayerById(hudId);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->layerClass, LAYER_CLASS_GUI);
    RoomLayer* holder = nullptr;
    ASSERT_NE(Room_Current->FindElementById(spriteId, &holder), nullptr);
    EXPECT_EQ(holder, carried);
    EXPECT_EQ(Room_Current->FindLayerById(extraId), nullptr);

    Room_End(1, false);
    Room_Start(0, false);
    EXPECT_NE(Room_Current->FindLayerById(extraId), nullptr);
    EXPECT_NE(Room_Current->FindLayerById(hudId), nullptr);
    int32_t gui = 0;
    for (RoomLayer* l = Room_Current->firstLayer; l; l = l->next) gui += l->layerClass == LAYER_CLASS_GUI;
    EXPECT_EQ(gui, 1);
    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->layer, 40);
    EXPECT_EQ(Room_Current->instanceElementMap.Get(100001)->instance, instance);
    EXPECT_EQ(Room_Current->FindLayerById(40)->elementCount, 1);
}

// A sequence's clean-up event that destroys the layer the sequences are on:
// the teardown of the layers meets every sequence instance once, however
// the event took elements and layers away, and reads none of them after
// (the element walk goes by id). Each instance is cleaned up and destroyed
// exactly once: the element torn down is no longer counted as instantiated
// when the event's own removal of the layer reaches it.
CRoom* g_tornDown = nullptr;
int32_t g_tornLayer = -1;

TEST_F(ElementRuntime, ACleanUpEventThatDestroysTheLayerEndsEachSequenceOnce) {
    CRoom room;
    g_tornDown = &room;
    RoomLayer* layer = room.CreateLayer(0, "sequences", LAYER_CLASS_ROOM);
    g_tornLayer = layer->id;
    for (int32_t i = 0; i < 3; ++i) room.AddElement(layer, ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE), true);
    room.CreateLayer(10, "after", LAYER_CLASS_ROOM);
    ASSERT_EQ(g_fake.created, (std::vector<int32_t>{500, 501, 502}));
    RoomElementServices services = FakeServices();
    services.sequenceCallInstanceEvent = [](int32_t id, int32_t event) {
        (event == 0 ? g_fake.created : g_fake.cleanedUp).push_back(id);
        if (event != 0 && g_tornLayer >= 0) {
            const int32_t layerId = g_tornLayer;
            g_tornLayer = -1;
            g_tornDown->DestroyLayer(layerId);
        }
    };
    Room_SetElementServices(&services);
    room.UninstantiateLayers();
    std::vector<int32_t> cleaned = g_fake.cleanedUp, destroyed = g_fake.destroyed;
    std::sort(cleaned.begin(), cleaned.end());
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(cleaned, (std::vector<int32_t>{500, 501, 502}));
    EXPECT_EQ(destroyed, (std::vector<int32_t>{500, 501, 502}));
    EXPECT_EQ(room.layerCount, 1);
    room.ClearLayers();
    g_tornDown = nullptr;
}

// A clean-up event that raises (a script's try around the removal catches
// it) still has its sequence instance destroyed: none is left in its slot.
TEST_F(ElementRuntime, ACleanUpEventThatRaisesStillDestroysItsSequenceInstance) {
    CRoom room;
    RoomLayer* layer = room.CreateLayer(0, "sequences", LAYER_CLASS_ROOM);
    LayerElement* element = ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE);
    room.AddElement(layer, element, true);
    ASSERT_EQ(g_fake.created, (std::vector<int32_t>{500}));
    RoomElementServices services = FakeServices();
    services.sequenceCallInstanceEvent = [](int32_t id, int32_t event) {
        (event == 0 ? g_fake.created : g_fake.cleanedUp).push_back(id);
        if (event != 0) throw std::runtime_error("clean-up raised");
    };
    Room_SetElementServices(&services);
    EXPECT_THROW(room.UninstantiateElement(element), std::runtime_error);
    EXPECT_EQ(g_fake.cleanedUp, (std::vector<int32_t>{500}));
    EXPECT_EQ(g_fake.destroyed, (std::vector<int32_t>{500}));
    EXPECT_FALSE(element->instantiated);
    room.ClearLayers();
}

// The layer family's room: the current one without a target; with one, a
// stored persistent room, else the asset, else (no such room) the current.
TEST_F(ElementRuntime, TargetRoomResolvesAtEveryCall) {
    LoadRooms(true, {100001});
    Room_Start(0, true);
    EXPECT_EQ(Room_GetTargetRoom(), Room_Current);
    Room_SetTargetRoomIndex(1);
    EXPECT_EQ(Room_GetTargetRoom(), Room_GetAsset(1));
    Room_SetTargetRoomIndex(0);
    EXPECT_EQ(Room_GetTargetRoom(), Room_Current);  // its stored room is the running one
    Room_End(0, false);
    Room_Start(1, false);
    EXPECT_EQ(Room_GetTargetRoom(), Room_GetStored(0));
    Room_SetTargetRoomIndex(1);  // not persistent: its asset, even while current
    EXPECT_EQ(Room_GetTargetRoom(), Room_GetAsset(1));
    Room_SetTargetRoomIndex(77);
    EXPECT_EQ(Room_GetTargetRoom(), Room_Current);
    Room_SetTargetRoomIndex(-1);
    EXPECT_EQ(Room_TargetRoomIndex(), -1);
}

}  // namespace

}  // namespace room_element_runtime_tests
