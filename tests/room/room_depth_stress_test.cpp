// A thousand instances changing depth every frame for 300 frames: dynamic
// layers move, merge, empty and come back, and after every frame the layer
// lists, element lists and the room's maps agree with one another.
#include <algorithm>
#include <cmath>

#include "room_run_support.h"
#include "runner/room/room_elements.h"

namespace room_depth_stress_tests {

namespace {

using namespace roomtest;

// Every way the lists and maps can disagree, as one message (empty when
// consistent).
std::string Inconsistency(CRoom& room, int32_t instances) {
    std::string problems;
    auto fail = [&](const std::string& what) {
        // The cap keeps a badly broken room from flooding the log. It cannot hide a fault, because
        // the first message is always added.
        if (problems.size() < 400) problems += what + "; ";
    };
    // These totals come from walking the links and are compared at the end with the counts the
    // room and its maps keep.
    int32_t layers = 0, elements = 0, placed = 0;
    RoomLayer* previous = nullptr;
    for (RoomLayer* layer = room.firstLayer; layer; layer = layer->next) {
        ++layers;
        if (layer->previous != previous) fail("layer back link");
        if (room.FindLayerById(layer->id) != layer) fail("layer map");
        // Neighbours of the same class must not go down in depth; equal depths are allowed, and
        // layers of different classes are not compared.
        if (previous && previous->layerClass == layer->layerClass && previous->depth > layer->depth) fail("depth order");
        if (layer->dynamic && layer->first == nullptr) fail("empty dynamic layer");
        int32_t count = 0;
        LayerElement* before = nullptr;
        for (LayerElement* e = layer->first; e; e = e->next) {
            ++count;
            if (e->previous != before || e->layer != layer) fail("element links");
            if (room.elementMap.Get(e->id) != e) fail("element map");
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                auto* ie = static_cast<LayerInstanceElement*>(e);
                ++placed;
                if (room.instanceElementMap.Get(ie->instanceId) != ie) fail("instance element map");
                // The link must hold both ways: the instance names this layer's id and carries the
                // flag for being on a layer.
                if (ie->instance == nullptr || ie->instance->layer != layer->id ||
                    (ie->instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) {
                    fail("instance layer");
                }
            }
            before = e;
        }
        if (count != layer->elementCount) fail("element count");
        // For an empty layer before is still null, so last must be null as well.
        if (layer->last != before) fail("last element");
        elements += count;
        previous = layer;
    }
    // Every walked layer was found in the map, so equal counts also rule out stale entries.
    if (layers != room.layerCount || room.layerMap.count != layers) fail("layer count");
    if (room.elementMap.count != elements) fail("element map count");
    if (placed != instances || room.instanceElementMap.count != instances) fail("instances placed");
    return problems;
}

class DepthStress : public RoomRunTest {};

TEST_F(DepthStress, ThousandInstancesChangeDepthEveryFrame) {
    databuild::RoomDescription room;
    room.name = "rm_stress";
    Load({TracedObject("obj_base")}, {room}, {0});
    Room_Start(0, true);
    constexpr int32_t kInstances = 1000;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < kInstances; ++i) {
        // 37 shares no factor with 200, so each run of 200 instances covers the depths 0 to 199
        // once, and the thousand start five to a depth.
        ids.push_back(Room_Current->CreateInstanceAtDepth(0, 0, (i * 37) % 200, 0)->id);
    }
    // A fixed seed and a local generator make a failing frame come back on every run.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int32_t frame = 0; frame < 300; ++frame) {
        for (int32_t id : ids) {
            CInstance* instance = Instance_FindById(id);
            // Mostly small steps (layers move and merge), sometimes jumps.
            const uint32_t roll = next();
            // One roll in four jumps by -100 to 99, the others step by -4 to 4. The cast to signed
            // comes before the subtraction, which would otherwise wrap for small values.
            const float step = roll % 4 == 0 ? float(int32_t(next() % 200) - 100) : float(int32_t(next() % 9) - 4);
            instance->depth = std::clamp(instance->depth + step, -300.0f, 300.0f);
            Room_QueueDepthChange(instance);
            Room_QueueDepthChange(instance);  // once only
        }
        // 2000 calls leave 1000 entries, and an instance counts even when its step was 0.
        EXPECT_EQ(Room_PendingDepthChanges(), kInstances);
        Room_ApplyLayerMoves();
        const std::string problems = Inconsistency(*Room_Current, kInstances);
        // Stops at the first bad frame, since later ones would only build on the broken lists.
        ASSERT_TRUE(problems.empty()) << "frame " << frame << ": " << problems;
    }
    for (int32_t id : ids) {
        CInstance* instance = Instance_FindById(id);
        // The walk above checks that instance and layer agree on the id; this checks that the
        // layer also lies at the instance's depth.
        EXPECT_EQ(Room_Current->FindLayerById(instance->layer)->depth, int32_t(std::trunc(instance->depth)));
    }
}

}  // namespace

}  // namespace room_depth_stress_tests
