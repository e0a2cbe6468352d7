// Element management on a room: following instance depth changes (moving,
// re-placing and merging dynamic layers), removing elements at once or at
// the phase end, destroying and clearing layers, and the removal of an
// element of an unknown kind.
#include <algorithm>
#include <functional>

#include "room_run_support.h"
#include "runner/app/run_command.h"
#include "runner/core/shared_string.h"
#include "runner/core/object_kinds.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room_elements.h"
#include "runner/vm/vnl_exception.h"

namespace room_elements_tests {

namespace {

using namespace roomtest;

std::vector<RoomLayer*> Layers(const CRoom& room) {
    std::vector<RoomLayer*> out;
    for (RoomLayer* layer = room.firstLayer; layer; layer = layer->next) out.push_back(layer);
    return out;
}

std::vector<LayerElement*> Elements(const RoomLayer* layer) {
    std::vector<LayerElement*> out;
    for (LayerElement* e = layer->first; e; e = e->next) out.push_back(e);
    return out;
}

// Instances placed on a free-standing room by depth (not in the id map).
class DepthChanges : public ::testing::Test {
protected:
    void TearDown() override {
        for (CInstance* instance : made_) {
            room_.RemoveInstanceFromLayer(instance);
            delete instance;
        }
    }
    CInstance* Place(int32_t id, float depth) {
        auto* instance = new CInstance(0, 0, id, -1, false);
        instance->depth = depth;
        made_.push_back(instance);
        room_.AddInstanceAtDepth(instance);
        return instance;
    }
    void Move(CInstance* instance, float depth) {
        instance->depth = depth;
        room_.UpdateInstanceDepth(instance);
    }

    CRoom room_;
    std::vector<CInstance*> made_;
};

TEST_F(DepthChanges, CloseDepthMovesTheLayerFarDepthMovesTheInstance) {
    CInstance* a = Place(100001, 100);
    RoomLayer* layer = room_.FindLayerById(a->layer);
    const int32_t first = layer->id;
    // Within 20 of its only instance the dynamic layer itself moves.
    Move(a, 110.5f);
    EXPECT_EQ(a->layer, first);
    EXPECT_EQ(layer->depth, 110);
    // Further away the instance goes to a layer of the new depth and the
    // emptied dynamic layer is destroyed.
    Move(a, 140);
    EXPECT_EQ(room_.FindLayerById(first), nullptr);
    RoomLayer* now = room_.FindLayerById(a->layer);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->dynamic);
    EXPECT_EQ(now->depth, 140);
    EXPECT_EQ(room_.layerCount, 1);

    // A layer holding two instances never moves: the changed one leaves it.
    CInstance* b = Place(100002, 140);
    Move(b, 145);
    EXPECT_EQ(now->depth, 140);
    EXPECT_NE(b->layer, now->id);
    EXPECT_EQ(room_.FindLayerById(b->layer)->depth, 145);
}

TEST_F(DepthChanges, MovingOntoAnotherDynamicLayerMergesTheTwo) {
    CInstance* b = Place(100001, 200);
    CInstance* c = Place(100002, 210);
    const int32_t moving = b->layer;
    const int32_t kept = c->layer;
    Move(b, 210);
    EXPECT_EQ(room_.FindLayerById(moving), nullptr);
    EXPECT_EQ(b->layer, kept);
    RoomLayer* layer = room_.FindLayerById(kept);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->elementCount, 2);
    EXPECT_EQ(Elements(layer).front()->layer, layer);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->first)->instance, b);
    EXPECT_EQ(room_.layerCount, 1);
    EXPECT_EQ(room_.GetInstanceLayerId(100001), kept);
}

TEST_F(DepthChanges, LayerDepthWithoutMergeNeverMergesAndKeepsTheOrderRule) {
    RoomLayer* a = room_.CreateDynamicLayer(300);
    RoomLayer* b = room_.CreateDynamicLayer(320);
    RoomLayer* c = room_.CreateLayer(320, "fixed", LAYER_CLASS_ROOM);
    // Deeper: behind the layers of its new depth.
    room_.SetLayerDepth(a, 320, false);
    EXPECT_EQ(Layers(room_), (std::vector<RoomLayer*>{b, c, a}));
    // Shallower: in front of the layers of its new depth.
    room_.SetLayerDepth(c, 300, false);
    room_.SetLayerDepth(a, 300, false);
    EXPECT_EQ(Layers(room_), (std::vector<RoomLayer*>{a, c, b}));
    EXPECT_EQ(room_.layerCount, 3);
    // A UI layer in front stops the walk: the room layer goes no further.
    RoomLayer* ui = room_.CreateLayer(0, "ui", LAYER_CLASS_VIEW_UI);
    room_.SetLayerDepth(b, -50, false);
    EXPECT_EQ(Layers(room_), (std::vector<RoomLayer*>{ui, b, a, c}));
}

TEST_F(DepthChanges, MergeKeepsActiveThenOthersThenDeactivated) {
    // Target: active i1, sprite s1, deactivated d1. Moving: active i2,
    // sprite s2, deactivated d2.
    RoomLayer* into = room_.CreateDynamicLayer(50);
    RoomLayer* moving = room_.CreateDynamicLayer(40);
    auto instance = [&](RoomLayer* layer, int32_t id, bool deactivated) {
        auto* i = new CInstance(0, 0, id, -1, false);
        i->depth = float(layer->depth);
        if (deactivated) i->instanceFlags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_DEACTIVATED;
        made_.push_back(i);
        room_.AddInstanceToLayer(layer, i, 0);
        return room_.instanceElementMap.Get(id);
    };
    auto sprite = [&](RoomLayer* layer) {
        LayerElement* e = ElementPool_Alloc(LAYER_ELEMENT_SPRITE);
        room_.AddElement(layer, e, false);
        return e;
    };
    LayerElement* i1 = instance(into, 100001, false);
    LayerElement* s1 = sprite(into);
    LayerElement* d1 = instance(into, 100002, true);
    LayerElement* i2 = instance(moving, 100003, false);
    LayerElement* s2 = sprite(moving);
    LayerElement* d2 = instance(moving, 100004, true);
    room_.SetLayerDepth(moving, 50, true);
    EXPECT_EQ(room_.layerCount, 1);
    EXPECT_EQ(Elements(into), (std::vector<LayerElement*>{i2, i1, s2, s1, d2, d1}));
    EXPECT_EQ(into->elementCount, 6);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(d2)->instance->layer, into->id);
}

// Deactivating moves an instance's element to the end of its room layer,
// activating to the front; UI layers keep their order.
TEST_F(DepthChanges, RepositioningFollowsActivation) {
    CInstance* a = Place(100001, 10);
    CInstance* b = Place(100002, 10);
    CInstance* c = Place(100003, 10);
    RoomLayer* layer = room_.FindLayerById(a->layer);
    auto order = [&] {
        std::vector<int32_t> ids;
        for (LayerElement* e : Elements(layer)) ids.push_back(static_cast<LayerInstanceElement*>(e)->instanceId);
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int32_t>{100003, 100002, 100001}));
    c->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    room_.RepositionInstanceElement(c);
    EXPECT_EQ(order(), (std::vector<int32_t>{100002, 100001, 100003}));
    c->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    room_.RepositionInstanceElement(a);
    EXPECT_EQ(order(), (std::vector<int32_t>{100001, 100002, 100003}));
    (void)b;
}

// A traced game with a room layer "Actors" (id 40) holding two instances.
class ElementRemoval : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        RoomElementServices services{};
        services.destroyInstance = Instance_Destroy;
        Room_SetElementServices(&services);
        databuild::RoomDescription room;
        room.name = "rm_main";
        room.instances = {Record(100001, 0), Record(100002, 0)};
        databuild::LayerRecord layer;
        layer.name = "Actors";
        layer.id = 40;
        layer.depth = -5;
        layer.instances = {100001, 100002};
        room.layers = {layer};
        databuild::RoomDescription other;
        other.name = "rm_other";
        Load({TracedObject("obj_base")}, {room, other});
        Room_Start(0, true);
        roomtest::g_trace.clear();
    }
    void TearDown() override {
        Room_SetElementServices(nullptr);
        RoomRunTest::TearDown();
    }
    LayerElement* Sprite(CRoom* room, RoomLayer* layer) {
        LayerElement* e = ElementPool_Alloc(LAYER_ELEMENT_SPRITE);
        room->AddElement(layer, e, true);
        return e;
    }
};

TEST_F(ElementRemoval, CurrentRoomWaitsForThePhaseEndOtherRoomsAreImmediate) {
    RoomLayer* actors = Room_Current->FindLayerById(40);
    ASSERT_NE(actors, nullptr);
    LayerElement* sprite = Sprite(Room_Current, actors);
    const int32_t id = sprite->id;
    Room_DestroyElementLater(Room_Current, sprite);
    Room_DestroyElementLater(Room_Current, sprite);  // once only
    EXPECT_EQ(Room_PendingElementRemovals(), 1);
    EXPECT_EQ(Room_Current->FindElementById(id), sprite);
    EXPECT_EQ(actors->elementCount, 3);
    // Marked, it matches no kind.
    EXPECT_NE(sprite->kind, int32_t(LAYER_ELEMENT_SPRITE));
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(Room_Current->FindElementById(id), nullptr);
    EXPECT_EQ(actors->elementCount, 2);
    EXPECT_EQ(Room_PendingElementRemovals(), 0);

    CRoom other;
    RoomLayer* layer = other.CreateLayer(0, "solo", LAYER_CLASS_ROOM);
    LayerElement* far = Sprite(&other, layer);
    Room_DestroyElementLater(&other, far);
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
    EXPECT_EQ(layer->elementCount, 0);
    // The last element of a layer of the room's own leaves the layer in place.
    EXPECT_EQ(other.FindLayerById(layer->id), layer);
}

TEST_F(ElementRemoval, DestroyingALayerDestroysItsInstancesClearingDoesNot) {
    // A destroy event that asks for the same layer again changes nothing.
    g_actions[kDestroyEvent] = [](CInstance*) { Room_Current->DestroyLayer(40); };
    Room_Current->DestroyLayer(40);
    EXPECT_EQ(Room_Current->FindLayerById(40), nullptr);
    EXPECT_EQ(std::count(roomtest::g_trace.begin(), roomtest::g_trace.end(), E(kDestroyEvent, 100001, 1)), 1);
    EXPECT_EQ(std::count(roomtest::g_trace.begin(), roomtest::g_trace.end(), E(kDestroyEvent, 100002, 1)), 1);
    Room_Current->ProcessDestroyed();
    EXPECT_EQ(Instance_FindById(100001), nullptr);

    CInstance* kept = Room_Current->CreateInstanceAtDepth(0, 0, 7, 0);
    roomtest::g_trace.clear();
    Room_Current->ClearLayers();
    EXPECT_TRUE(roomtest::g_trace.empty());
    EXPECT_EQ(kept->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_EQ(kept->layer, -1);
    EXPECT_EQ(Room_Current->layerCount, 0);
}

// An instance element marked for removal at the phase end whose record is
// freed before the drain (the instance moved to another layer, or freed)
// leaves the removal list with it: the pooled record goes to the next
// instance element made, which the drain must leave alone.
TEST_F(ElementRemoval, AFreedMarkedElementIsForgottenByTheDrain) {
    struct Case {
        const char* name;
        int32_t id;
        // Frees the marked element; answers the instance whose new element
        // takes the record.
        std::function<CInstance*(CInstance*)> free;
    };
    const Case cases[] = {
        {"moved to another layer", 100001,
         [](CInstance* marked) {
             RoomLayer* other = Room_Current->CreateLayer(10, "Other", LAYER_CLASS_ROOM);
             Room_MoveInstanceToLayer(marked, other->id);
             return marked;
         }},
        {"freed, then another made", 100002,
         [](CInstance* marked) {
             Instance_Destroy(marked);
             Room_Current->ProcessDestroyed();
             return Room_Current->CreateInstanceAtDepth(0, 0, 3, 0);
         }},
    };
    Instance_SetLastId(100100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* marked = Instance_FindById(c.id);
        ASSERT_NE(marked, nullptr);
        LayerInstanceElement* element = Room_Current->instanceElementMap.Get(c.id);
        ASSERT_NE(element, nullptr);
        Room_DestroyElementLater(Room_Current, element);
        ASSERT_EQ(Room_PendingElementRemovals(), 1);
        CInstance* placed = c.free(marked);
        EXPECT_EQ(Room_PendingElementRemovals(), 0);
        ASSERT_EQ(Room_Current->instanceElementMap.Get(placed->id), element) << "the record is reused";
        const int32_t layer = placed->layer;
        Room_ApplyLayerElementRemovals();
        EXPECT_NE(placed->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
        EXPECT_EQ(placed->layer, layer);
        EXPECT_EQ(Room_Current->instanceElementMap.Get(placed->id), element);
        EXPECT_EQ(element->kind, int32_t(LAYER_ELEMENT_INSTANCE));
    }
}

// An element whose kind word is unknown (marked for deferred removal, but
// removed as not queued) raises the error and still leaves its layer.
TEST_F(ElementRemoval, UnknownKindLeavesItsLayerAndGoesBackToItsPool) {
    RoomLayer* actors = Room_Current->FindLayerById(40);
    LayerElement* sprite = Sprite(Room_Current, actors);
    const int32_t free = LayerPool_FreeCount(LAYER_ELEMENT_SPRITE);
    Room_DestroyElementLater(Room_Current, sprite);
    std::string raised;
    try {
        Room_Current->RemoveElement(actors, sprite, false, false);
    } catch (const ScriptException& thrown) {
        const RValue* message = ZQVNLException_Member(thrown.Value(), "message");
        raised = message && message->str ? message->str->text : "?";
    }
    EXPECT_NE(raised.find("Trying to remove layer element of unknown type: 65540"), std::string::npos) << raised;
    EXPECT_EQ(actors->elementCount, 2);
    for (LayerElement* e : Elements(actors)) EXPECT_NE(e, sprite);
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_SPRITE), free + 1);
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
}

}  // namespace

namespace {

// Begin and end scripts take numbers, methods and script references; other
// values raise the error and leave the layer as it was. A method is held
// through the layer's proxy, which goes when the layer does.
// Script errors are raised as they are in a running game.
class LayerScripts : public RoomRunTest {};

TEST_F(LayerScripts, ScriptValuesAreCheckedAndMethodsHeldThroughTheProxy) {
    CRoom room;
    RoomLayer* layer = room.CreateLayer(0, "scripted", LAYER_CLASS_ROOM);
    EXPECT_FALSE(layer->HasBeginScript());
    struct Case {
        const char* what;
        RValue value;
        bool accepted;
        bool has;
    };
    RValue real, negative, flag, text, scriptRef, spriteRef;
    RValue_InitReal(&real, 3.0);
    RValue_InitReal(&negative, -1.0);
    RValue_InitBool(&flag, true);
    Value_SetString(&text, "scr_not_a_script");
    scriptRef.v64 = int64_t((uint64_t(0x1000005) << 32) | 4u);
    scriptRef.kind = VALUE_REF;
    spriteRef.v64 = int64_t((uint64_t(0x1000001) << 32) | 4u);
    spriteRef.kind = VALUE_REF;
    const Case cases[] = {{"real", real, true, true},         {"negative", negative, true, false},
                          {"bool", flag, true, true},         {"text", text, false, false},
                          {"script ref", scriptRef, true, true}, {"sprite ref", spriteRef, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->SetEndScript(&negative);
        std::string raised;
        try {
            layer->SetEndScript(&c.value);
        } catch (const ScriptException& thrown) {
            const RValue* message = ZQVNLException_Member(thrown.Value(), "message");
            raised = message && message->str ? message->str->text : "?";
        }
        EXPECT_EQ(raised.empty(), c.accepted) << raised;
        if (!c.accepted) {
            EXPECT_NE(raised.find("layer_script_end :: invalid script reference"), std::string::npos);
        }
        EXPECT_EQ(layer->HasEndScript(), c.has);
    }
    RValue_FreeIfCounted(&text);
    g_VMErrorState = VMErrorState{};

    EXPECT_EQ(layer->proxy, nullptr);
    auto* method = new CScriptRef();
    RValue value;
    RValue_InitObject(&value, method);
    layer->SetBeginScript(&value);
    EXPECT_TRUE(layer->HasBeginScript());
    ASSERT_NE(layer->proxy, nullptr);
    Layer_GCProxy* proxy = layer->proxy;
    EXPECT_EQ(proxy->layer, layer);

    // A copy of the room holds the method through a proxy of its own, and
    // its scripts make the layer-script self instance.
    Layer_ReleaseScriptInstance();
    CRoom copy;
    copy.CopyLayersFrom(room);
    RoomLayer* copied = copy.FindLayerByName("scripted");
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->HasBeginScript());
    ASSERT_NE(copied->proxy, nullptr);
    EXPECT_NE(copied->proxy, proxy);
    EXPECT_NE(Layer_ScriptInstance, nullptr);
    copy.ClearLayers();
    Layer_ReleaseScriptInstance();

    room.ClearLayers();
    EXPECT_EQ(proxy->layer, nullptr);
}

}  // namespace

}  // namespace room_elements_tests
