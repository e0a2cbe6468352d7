// The drawing walk of a layer over particle-system elements when an
// instance's Draw event takes the next element away: destroyed (what
// part_system_destroy does to its element) or re-made on another layer
// (what part_system_clear does). The freed pooled record is never followed:
// the rest of the layer is drawn once, the re-made element on its new layer.
#include <functional>

#include "fake_particle_systems.h"
#include "room_run_support.h"
#include "runner/room/layer_draw.h"

namespace layer_draw_walk_tests {

namespace {

using namespace roomtest;

constexpr int32_t kDrawEvent = 13;
constexpr int32_t kBack = 41, kFront = 40;

class LayerDrawWalk : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        RoomElementServices services{};
        FakeParticleSystems::Install(&services);
        Room_SetElementServices(&services);
        databuild::ObjectDescription drawn = TracedObject("obj_drawn");
        drawn.events.push_back({8, 0, kDrawEvent});
        databuild::RoomDescription room;
        room.name = "rm_walk";
        room.instances = {Record(100001, 0)};
        room.layers = {InstanceLayer("Back", kBack, 100, {100001}), InstanceLayer("Front", kFront, 0, {})};
        Load({drawn}, {room}, {0});
        Room_Start(0, true);
    }
    void TearDown() override {
        Room_SetElementServices(nullptr);
        RoomRunTest::TearDown();
    }
    // A particle-system element for the system on the layer (the fake makes
    // the system when the element is instantiated).
    static LayerParticleElement* AddSystem(int32_t layer, int32_t system) {
        auto* e = static_cast<LayerParticleElement*>(ElementPool_Alloc(LAYER_ELEMENT_PARTICLE_SYSTEM));
        e->systemId = system;
        e->asset = 1;
        Room_Current->AddElement(Room_Current->FindLayerById(layer), e, true);
        return e;
    }
    static std::vector<int32_t> Drawn() {
        std::vector<int32_t> ids;
        for (const FakeParticleDraw& d : FakeParticleSystems::Get().draws) ids.push_back(d.systemId);
        return ids;
    }
};

TEST_F(LayerDrawWalk, ADrawEventTakingTheNextElementAwayLeavesTheRestDrawnOnce) {
    struct Case {
        const char* name;
        std::function<void(LayerParticleElement* next)> take;
        std::vector<int32_t> drawn;  // system ids, in drawing order
    };
    const Case cases[] = {
        {"destroyed", [](LayerParticleElement* next) { Room_Current->RemoveElementById(next->id, true, false, false); },
         {8}},
        {"re-made on a nearer layer",
         [](LayerParticleElement* next) {
             const int32_t system = next->systemId;
             Room_Current->RemoveElementById(next->id, true, false, false);
             AddSystem(kFront, system);
         },
         {8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each goes in right after the instances.
        LayerParticleElement* second = AddSystem(kBack, 8);
        LayerParticleElement* first = AddSystem(kBack, 7);
        ASSERT_EQ(Room_Current->instanceElementMap.Get(100001)->next, first) << "instances lead the layer";
        ASSERT_EQ(first->next, second);
        bool done = false;
        g_actions[kDrawEvent] = [&](CInstance*) {
            if (!done) c.take(first);
            done = true;
        };
        FakeParticleSystems::Get().draws.clear();
        Layers_Draw(GR_CullRect{-1000, -1000, 1000, 1000}, LAYER_CLASS_ROOM);
        EXPECT_TRUE(done);
        EXPECT_EQ(Drawn(), c.drawn);
        for (RoomLayer* layer = Room_Current->firstLayer; layer != nullptr; layer = layer->next) {
            while (layer->last != nullptr && layer->last->Kind() == LAYER_ELEMENT_PARTICLE_SYSTEM)
                Room_Current->RemoveElementById(layer->last->id, false, false, false);
        }
    }
    g_actions.clear();
}

}  // namespace

}  // namespace layer_draw_walk_tests
