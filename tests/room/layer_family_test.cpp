// The layer built-ins on a started room with real instances: creating and
// naming layers, finding them by name, depth and id, the target room,
// instances on layers (adding, asking, moving, (de)activating, destroying),
// depth changes, element queries, scripts, shader, the forced depth, and
// every count error and not-found warning of the family.
#include <gtest/gtest.h>

#include <algorithm>

#include "layer_builtins_support.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/core/value_array.h"
#include "runner/object/instance_binding.h"
#include "runner/room/layer_draw.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room.h"

namespace layer_family_tests {

namespace {

using namespace layertest;
using namespace roomtest;

// The type code a layer reference must carry. LayerRef checks it on each result, also when the
// index is -1 for a layer not found.
constexpr uint32_t kLayer = 0x8000006;
constexpr int32_t kActors = 40;

// Objects: 0 obj_base, 1 obj_child (of 0), 2 obj_grandchild (of 1),
// 3 obj_other. Rooms: 0 rm_main (started) with the layer "Actors" (id 40,
// depth -5), 1 rm_other.
class LayerFamily : public RoomRunTest {
protected:
    // Sends both consoles to console_, loads the objects and rooms and starts rm_main. The order
    // counts: the built-ins are registered before a test calls them, and the data is loaded before
    // the room starts. What the start itself left behind is then cleared, so tests see only what
    // they cause.
    void SetUp() override {
        RoomRunTest::SetUp();
        g_pDebugConsole = &console_;
        g_pOutputConsole = &console_;
        EnsureLayerBuiltins();
        // The run state is a global that outlives a fixture, so each test begins from a default
        // one.
        g_RunRoom = RunRoomState{};
        databuild::RoomDescription room;
        room.name = "rm_main";
        databuild::LayerRecord layer;
        layer.name = "Actors";
        layer.id = kActors;
        layer.depth = -5;
        room.layers = {layer};
        databuild::RoomDescription other;
        other.name = "rm_other";
        databuild::ObjectDescription child = TracedObject("obj_child");
        // Parents are given as object indices and have to agree with the order of the Load call
        // below: 0 is obj_base and 1 is obj_child.
        child.parent = 0;
        databuild::ObjectDescription grandchild = TracedObject("obj_grandchild");
        grandchild.parent = 1;
        Load({TracedObject("obj_base"), child, grandchild, TracedObject("obj_other")}, {room, other});
        RoomElementServices services{};
        // Instance destruction is the one service these tests supply; the others keep their zero
        // value.
        services.destroyInstance = Instance_Destroy;
        Room_SetElementServices(&services);
        Room_Start(0, true);
        // Room_Start is called directly, so the index of the running room is set by hand.
        g_RunRoom.currentRoom = 0;
        // Lets the script test begin without a layer-script instance, whatever ran before it.
        Layer_ReleaseScriptInstance();
        g_trace.clear();
    }
    // Carries out the removals still pending while the room exists, then puts back the globals a
    // test may have changed: the target room, the forced depth, the services and the run state.
    // Left as they are, they would reach the next test.
    void TearDown() override {
        Room_ApplyLayerElementRemovals();
        Room_SetTargetRoomIndex(-1);
        Layers_SetForcedDepth(false, 0);
        Room_SetElementServices(nullptr);
        g_RunRoom = RunRoomState{};
        RoomRunTest::TearDown();
    }
    // Searches anew on each call, so comparing its result with an earlier pointer shows whether
    // the layer is still in the room.
    RoomLayer* Actors() { return Room_Current->FindLayerById(kActors); }
    // Makes an instance of the object at 0, 0 on the given layer of the current room, which is
    // "Actors" unless told otherwise.
    CInstance* Make(int32_t object, int32_t layerId = kActors) {
        return Command_CreateInstanceLayer(object, 0, 0, layerId, nullptr);
    }
    // A miss is also a layer reference, with index -1, so a result of another kind fails the test
    // here even when its number would fit.
    int32_t LayerRef(RValue v) { return RefOf(v, kLayer); }
    std::string TakeOutput() { return TakeWarnings(console_); }

    TextConsole console_;
};

TEST_F(LayerFamily, CreatedLayersTakeTheNextIdANameAndTheirClass) {
    // New ids go on from the highest id in the data: 1000 makes the next one 1001. An unnamed
    // layer takes its id in hexadecimal as its name, and 1001 is 3e9.
    Room_SetHighestDataLayerId(1000);
    const int32_t made = LayerRef(Call("layer_create", {R(100)}));
    EXPECT_EQ(made, 1001);
    RValue name = Call("layer_get_name", {R(made)});
    EXPECT_STREQ(RValue_Kind(&name) == VALUE_STRING ? name.str->text : "", "_layer_3e9");
    RValue_Free(&name);

    // "gui_layer" makes a view UI layer standing where a room layer of depth 0 would.
    const int32_t ui = LayerRef(Call("layer_create", {R(0), Str("my_gui_layer")}));
    RoomLayer* uiLayer = Room_Current->FindLayerById(ui);
    ASSERT_NE(uiLayer, nullptr);
    EXPECT_EQ(Num("layer_get_type", {double(ui)}), 2);
    // Layers are linked by rising depth: "Actors" at -5 comes before this one at 0.
    EXPECT_EQ(uiLayer->previous, Actors());
    // The error comes before any change, so the depth is still 0 afterwards.
    EXPECT_EQ(RaisedMessage([ui] { Num("layer_depth", {double(ui), 3}); }), "Can't set depth on a UI layer");
    EXPECT_EQ(uiLayer->depth, 0);
    // This name contains "gui_layer" as well, yet its type is 4 and not 2, so the longer
    // "gui_gui_layer" takes precedence over the shorter one.
    EXPECT_EQ(Num("layer_get_type", {double(LayerRef(Call("layer_create", {R(0), Str("gui_gui_layer")})))}), 4);

    // The name is always text: the number 5 finds the layer named "5".
    const int32_t five = LayerRef(Call("layer_create", {R(3), Str("5")}));
    EXPECT_EQ(LayerRef(Call("layer_get_id", {R(5)})), five);
    // Names are matched without regard to case: the layer is called "Actors".
    EXPECT_EQ(LayerRef(Call("layer_get_id", {Str("ACTORS")})), kActors);
    EXPECT_EQ(LayerRef(Call("layer_get_id", {Str("nowhere")})), -1);
}

TEST_F(LayerFamily, LayersAtADepthAndAllLayersLeaveDynamicOnesOut) {
    const int32_t a = LayerRef(Call("layer_create", {R(7), Str("a")}));
    const int32_t b = LayerRef(Call("layer_create", {R(7), Str("b")}));
    Command_CreateInstanceDepth(0, 0, 0, 7, nullptr);  // a dynamic layer of depth 7
    ASSERT_NE(Room_Current->FindLayerAtDepth(7, true), nullptr);
    // Turns an array of layer references into their ids. Each element is copied out, and the array
    // is released only after the last one has been read.
    auto refs = [this](RValue array) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < Array_Length(&array); ++i) {
            RValue element{};
            RValue_Copy(&element, Array_GetElement(&array, i));
            ids.push_back(LayerRef(element));
        }
        RValue_Free(&array);
        return ids;
    };
    // Layers of equal depth are listed in the order they were created.
    EXPECT_EQ(refs(Call("layer_get_id_at_depth", {R(7)})), (std::vector<int32_t>{a, b}));
    // With no layer at that depth the answer is an array holding one reference of -1, not an empty
    // array.
    EXPECT_EQ(refs(Call("layer_get_id_at_depth", {R(8)})), (std::vector<int32_t>{-1}));
    // In depth order: "Actors" at -5, then both layers at 7. The dynamic layer at the same depth
    // is missing from the list.
    EXPECT_EQ(refs(Call("layer_get_all", {})), (std::vector<int32_t>{kActors, a, b}));
}

TEST_F(LayerFamily, TheTargetRoomTakesCreationsUntilReset) {
    // A non-persistent target, even the current room's index: its asset.
    for (double index : {1.0, 0.0}) {
        Num("layer_set_target_room", {index});
        EXPECT_EQ(Num("layer_get_target_room", {}), index);
        LayerRef(Call("layer_create", {R(0), Str("far")}));
        EXPECT_NE(Room_GetAsset(int32_t(index))->FindLayerByName("far"), nullptr);
        EXPECT_EQ(Room_Current->FindLayerByName("far"), nullptr);
        // The query follows the target room too. After the reset the same name is sought in the
        // current room, where it was never created, and the answer turns to 0.
        EXPECT_EQ(NumOf(Call("layer_exists", {Str("far")})), 1);
        Num("layer_reset_target_room", {});
        EXPECT_EQ(Num("layer_get_target_room", {}), -1);
        EXPECT_EQ(NumOf(Call("layer_exists", {Str("far")})), 0);
    }
}

TEST_F(LayerFamily, AStoredRoomsInstanceElementMovesByIdAndKeepsItsTargetLayer) {
    CRoom* asset = Room_GetAsset(1);
    RoomLayer* dynamic = asset->CreateDynamicLayer(7);
    // Kept apart from the pointer because the layer is removed later in the test, when dynamic can
    // no longer be followed; the id still serves for looking it up.
    const double dynamicId = dynamic->id;
    Num("layer_set_target_room", {1});
    // Twice onto the same dynamic layer: the old element goes, the layer stays.
    for (int i = 0; i < 2; ++i) {
        Num("layer_add_instance", {dynamicId, 100500});
        ASSERT_EQ(asset->FindLayerById(int32_t(dynamicId)), dynamic);
        EXPECT_EQ(dynamic->elementCount, 1);
        EXPECT_EQ(asset->GetInstanceLayerId(100500), dynamicId);
    }
    // Onto another layer: the emptied dynamic layer goes.
    const int32_t other = LayerRef(Call("layer_create", {R(3), Str("other")}));
    Num("layer_add_instance", {double(other), 100500});
    EXPECT_EQ(asset->FindLayerById(int32_t(dynamicId)), nullptr);
    EXPECT_EQ(asset->GetInstanceLayerId(100500), other);
    // The move touched the target room's stored data alone; the running room does not know the
    // instance.
    EXPECT_EQ(Room_Current->GetInstanceLayerId(100500), -1);
}

TEST_F(LayerFamily, InstancesOnLayersAreAddedAskedForAndMoved) {
    CInstance* grandchild = Make(2);
    const int32_t otherLayer = LayerRef(Call("layer_create", {R(10), Str("Other")}));
    CInstance* elsewhere = Make(3, otherLayer);
    // The second argument of layer_has_instance is either an object index or an instance id. The
    // instance on "Actors" is of object 2, so 0 and 1 match through its ancestry, while 3 exists
    // on "Other" only.
    struct Case {
        double value;
        bool expected;
    } cases[] = {
        {0, true}, {1, true}, {2, true},  // the object and its ancestors
        {3, false},                        // on another layer only
        {double(grandchild->id), true},
        {double(elsewhere->id), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num("layer_has_instance", {kActors, c.value}), c.expected) << c.value;
    }
    EXPECT_EQ(Num("layer_has_instance", {kActors, 100999}), 0);
    // This is the whole output since the start of the test, so the six queries before it printed
    // nothing: an existing instance on another layer is a plain no, and only an unknown id warns.
    EXPECT_EQ(TakeOutput(), "layer_has_instance() - could not find specified instance\n");

    // layer_add_instance moves the instance to the layer.
    Num("layer_add_instance", {double(otherLayer), double(grandchild->id)});
    EXPECT_EQ(grandchild->layer, otherLayer);
    EXPECT_EQ(Num("layer_has_instance", {double(otherLayer), 0}), 1);
    // "Actors" is empty now, so the query by object 0 finds nothing there either.
    EXPECT_EQ(Num("layer_has_instance", {kActors, 0}), 0);

    // layer_element_move: onto its own layer nothing happens; elsewhere the
    // instance follows its element.
    const int32_t element = Room_Current->instanceElementMap.Get(grandchild->id)->id;
    RoomLayer* other = Room_Current->FindLayerById(otherLayer);
    LayerElement* firstBefore = other->first;
    Num("layer_element_move", {double(element), double(otherLayer)});
    EXPECT_EQ(other->first, firstBefore);
    Num("layer_element_move", {double(element), kActors});
    EXPECT_EQ(grandchild->layer, kActors);
    EXPECT_EQ(Num("layer_get_element_layer", {double(element)}), kActors);
    EXPECT_EQ(Num("layer_get_element_type", {double(element)}), LAYER_ELEMENT_INSTANCE);
    EXPECT_EQ(RefOf(Call("layer_instance_get_instance", {R(element)}), REF_INSTANCE), grandchild->id);
    // An unknown element still answers an instance reference, with index -4, and prints no
    // warning, as the empty output checked next confirms.
    EXPECT_EQ(RefOf(Call("layer_instance_get_instance", {R(99999)}), REF_INSTANCE), -4);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(LayerFamily, ActivationWalksStopAtTheFirstInstanceAlreadyThere) {
    Make(0);
    Make(0);
    Make(0);
    RoomLayer* actors = Actors();
    // Reads the flags in list order and skips other kinds of elements, which keeps the cast to an
    // instance element valid.
    auto deactivated = [actors] {
        std::vector<bool> states;
        for (LayerElement* e = actors->first; e; e = e->next) {
            if (e->Kind() != LAYER_ELEMENT_INSTANCE) continue;
            const CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
            states.push_back((instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0);
        }
        return states;
    };
    // The first instance already deactivated: the walk changes nothing.
    static_cast<LayerInstanceElement*>(actors->first)->instance->SetDeactivated(true);
    Num("instance_deactivate_layer", {kActors});
    EXPECT_EQ(deactivated(), (std::vector<bool>{true, false, false}));
    static_cast<LayerInstanceElement*>(actors->first)->instance->SetDeactivated(false);
    Num("instance_deactivate_layer", {kActors});
    EXPECT_EQ(deactivated(), (std::vector<bool>{true, true, true}));
    // One entry for each of the three instances; the hand-made changes to the first one add no
    // further entry.
    EXPECT_EQ(Instance_PendingActivations().size(), 3u);
    Num("instance_activate_layer", {kActors});
    EXPECT_EQ(deactivated(), (std::vector<bool>{false, false, false}));
    // For an unknown layer the answer is 0, not the -1 that many layer built-ins give.
    EXPECT_EQ(Num("instance_activate_layer", {99}), 0);
}

TEST_F(LayerFamily, ElementListsAndKindsSeePendingRemovals) {
    CInstance* kept = Make(0);
    CInstance* leaving = Make(0);
    const int32_t background = int32_t(NumOf(Call("layer_background_create", {R(kActors), R(-1)})));
    RoomLayer* actors = Actors();
    ASSERT_EQ(actors->elementCount, 3);
    // Marks the instance as about to be destroyed without destroying it. The list then has two of
    // the three elements, although the layer still counts three.
    leaving->instanceFlags |= INSTANCE_FLAG_DELAYED_DESTROY;
    RValue all = Call("layer_get_all_elements", {R(kActors)});
    EXPECT_EQ(Array_Length(&all), 2);
    RValue_Free(&all);
    // Undone so that the instance takes part normally in layer_destroy_instances below.
    leaving->instanceFlags &= ~INSTANCE_FLAG_DELAYED_DESTROY;

    Num("layer_background_destroy", {double(background)});
    // Destroying only schedules the removal. Until it is applied the element can still be found
    // and answers 65537; afterwards it answers -1 with a warning.
    EXPECT_EQ(Num("layer_get_element_type", {double(background)}), 65537);
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(Num("layer_get_element_type", {double(background)}), -1);
    EXPECT_EQ(TakeOutput(), "layer_get_element_type() - can't find specified element\n");

    // Destroying the layer's instances leaves its other elements and the layer.
    Num("layer_sprite_create", {kActors, 0, 0, 0});
    // Drops the earlier events, so the counts below see those of the destruction alone.
    g_trace.clear();
    Num("layer_destroy_instances", {kActors});
    for (const CInstance* instance : {kept, leaving}) {
        // Exactly one Destroy event for each instance; a second one would mean that an instance
        // was destroyed twice.
        EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), E(kDestroyEvent, instance->id, 1)), 1);
    }
    ASSERT_EQ(Actors(), actors);
    EXPECT_EQ(actors->elementCount, 1);
    EXPECT_EQ(actors->first->Kind(), LAYER_ELEMENT_SPRITE);
}

TEST_F(LayerFamily, DepthVisibilityOffsetsScriptsAndShader) {
    CInstance* instance = Make(0);
    Num("layer_depth", {kActors, 20});
    EXPECT_EQ(Num("layer_get_depth", {kActors}), 20);
    // Changing a layer's depth carries over to the instances on it.
    EXPECT_EQ(instance->depth, 20);
    EXPECT_GE(Room_PendingDepthChanges(), 1);

    // A room layer: offsets and speeds stored; visibility alone.
    struct Case {
        const char* setter;
        const char* getter;
    } fields[] = {{"layer_x", "layer_get_x"}, {"layer_y", "layer_get_y"},
                  {"layer_hspeed", "layer_get_hspeed"}, {"layer_vspeed", "layer_get_vspeed"}};
    for (const Case& c : fields) {
        // The setters answer -1 on success too, so only the getter shows whether the value was
        // stored.
        EXPECT_EQ(Num(c.setter, {kActors, 2.5}), -1);
        EXPECT_EQ(Num(c.getter, {kActors}), 2.5) << c.getter;
    }
    Num("layer_set_visible", {kActors, 0});
    EXPECT_EQ(Num("layer_get_visible", {kActors}), 0);
    // Hiding an ordinary room layer leaves its instances active, unlike the UI layer below.
    EXPECT_EQ(instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);

    // A UI-class layer that no UI layer owns: offsets keep their default,
    // visibility (de)activates its instances.
    const int32_t ui = LayerRef(Call("layer_create", {R(0), Str("gui_layer")}));
    Num("layer_add_instance", {double(ui), double(instance->id)});
    EXPECT_EQ(Num("layer_x", {double(ui), 7}), -1);
    // The offset of 7 was ignored without a message, whereas the speed set next is stored on the
    // same layer.
    EXPECT_EQ(Num("layer_get_x", {double(ui)}), 0);
    EXPECT_EQ(Room_Current->FindLayerById(ui)->xoffset, 0);
    EXPECT_EQ(Num("layer_hspeed", {double(ui), 3}), -1);
    EXPECT_EQ(Num("layer_get_hspeed", {double(ui)}), 3);
    Num("layer_set_visible", {double(ui), 0});
    EXPECT_NE(instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);
    Num("layer_set_visible", {double(ui), 1});
    EXPECT_EQ(instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);

    // Scripts: the first valid one makes the layer-script self instance.
    EXPECT_EQ(Layer_ScriptInstance, nullptr);
    // Index -1 stands for no script and does not make the self instance; the valid index 3 in the
    // next call does.
    Num("layer_script_end", {kActors, -1});
    EXPECT_EQ(Layer_ScriptInstance, nullptr);
    Num("layer_script_begin", {kActors, 3});
    EXPECT_NE(Layer_ScriptInstance, nullptr);
    EXPECT_EQ(Num("layer_get_script_begin", {kActors}), 3);
    // For an unknown layer the answer keeps the type code of a script reference and has index -1.
    EXPECT_EQ(RefOf(Call("layer_get_script_begin", {R(99)}), 0x1000005), -1);
    EXPECT_EQ(RaisedMessage([] { Call("layer_script_end", {R(kActors), Str("text")}); }),
              "layer_script_end :: invalid script reference");
    Num("layer_shader", {kActors, 6});
    EXPECT_EQ(RefOf(Call("layer_get_shader", {R(kActors)}), 0x1000008), 6);
    EXPECT_EQ(RefOf(Call("layer_get_shader", {R(99)}), 0x1000008), -1);

    // The forced depth is clamped into the depth range.
    Num("layer_force_draw_depth", {1, 20000});
    // The depth of 20000 given above is held as 16000. It stays forced for the whole process until
    // TearDown switches it off.
    EXPECT_EQ(Num("layer_is_draw_depth_forced", {}), 1);
    EXPECT_EQ(Num("layer_get_forced_depth", {}), 16000);
    // Nothing in this test has printed a warning, not even the getters asked about the unknown
    // layer 99.
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(LayerFamily, CountErrorsAndNotFoundWarnings) {
    // Calls that raise an error. Besides wrong counts, layer_add_instance raises for an unknown
    // layer and for an unknown instance, where other built-ins would only warn.
    struct Raise {
        const char* name;
        std::vector<double> args;
        const char* message;
    } raises[] = {
        {"layer_get_id", {}, "layer_get_id() - takes a single argument"},
        {"layer_get_id_at_depth", {}, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_depth", {}, "layer_get_depth() - wrong number of arguments"},
        {"layer_create", {}, "layer_create() - must have at least 1 argument"},
        {"layer_destroy_instances", {}, "layer_destroy_instances() - takes one argument"},
        {"layer_add_instance", {kActors}, "layer_add_instance() - wrong number of arguments"},
        {"layer_add_instance", {99, 100001}, "layer_add_instance() - could not find specified layer in current room"},
        {"layer_add_instance", {kActors, 100999}, "layer_add_instance() - could not find specified instance"},
        {"layer_get_flexpanel_node", {}, "layer_get_flexpanel_node() - wrong number of arguments"},
        {"layer_script_begin", {kActors}, "layer_script_begin() - wrong number of arguments"},
        {"layer_get_all", {1}, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", {}, "layer_get_all_elements() - takes one argument"},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID"},
        {"layer_depth", {kActors}, "layer_depth() - wrong number of parameters"},
        {"layer_get_element_layer", {}, "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", {1, 2}, "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", {1}, "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", {1}, "layer_force_draw_depth() - takes two parameters"},
        {"instance_deactivate_layer", {}, "instance_deactivate_layer() - wrong number of arguments"},
    };
    for (const Raise& r : raises) {
        EXPECT_EQ(RaisedMessage([&r] { Num(r.name, r.args); }), r.message) << r.name;
    }
    const double element = double(Room_Current->FindLayerById(kActors)->id);  // no element has this id
    // Calls that answer a result and at most print a warning. A miss gives -1 for most of them,
    // and 0 for the yes-or-no questions and for layer_get_y.
    struct Warn {
        const char* name;
        std::vector<double> args;
        double result;
        const char* message;
    } warns[] = {
        {"layer_get_depth", {99}, -1, "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {99}, -1, "layer_destroy() - layer not found in current room\n"},
        {"layer_destroy_instances", {99}, -1, "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_has_instance", {99, 0}, 0, "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_set_visible", {99, 1}, -1, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_visible", {99}, 0, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_get_all_elements", {99}, -1, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_get_name", {99}, -1, "layer_get_name() - can't find specified layer\n"},
        {"layer_depth", {99, 1}, -1, "layer_depth() - can't find specified layer\n"},
        {"layer_get_element_layer", {element}, -1, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_element_move", {element, kActors}, -1, "layer_element_move() - can't find specified element\n"},
        // Silent misses.
        {"layer_exists", {99}, 0, ""},
        {"layer_x", {99, 1}, -1, ""},
        {"layer_get_y", {99}, 0, ""},
        {"layer_get_type", {99}, -1, ""},
        {"layer_script_begin", {99, 0}, -1, ""},
        {"layer_shader", {99, 1}, -1, ""},
    };
    for (const Warn& w : warns) {
        EXPECT_EQ(Num(w.name, w.args), w.result) << w.name;
        // Taking the output also empties the console, so each row is compared with its own message
        // only.
        EXPECT_EQ(TakeOutput(), w.message) << w.name;
    }
    // A reference of another type where a layer is expected: the type
    // error, then nothing is found.
    RValue spriteRef{};
    // The index is the id of the existing layer "Actors", so nothing but the type of the reference
    // can make the lookup fail.
    spriteRef.v64 = RValue_MakeRef(0x1000001, uint32_t(kActors));
    spriteRef.kind = VALUE_REF;
    // The errors are collected by a hook that returns instead of throwing, so the built-in carries
    // on after the type error, finds no layer and prints its usual warning as well.
    std::vector<std::string> errors =
        ArgumentErrors([&] { EXPECT_EQ(NumOf(Call("layer_get_depth", {spriteRef})), -1); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("argument 1 incorrect type (sprite) expecting a layer"), std::string::npos) << errors[0];
    EXPECT_EQ(TakeOutput(), "layer_get_depth() - layer not found in current room\n");

    // A real element, so the move gets past the element check and fails on the target layer. The
    // table above covers the opposite case.
    const int32_t sprite = int32_t(Num("layer_sprite_create", {kActors, 0, 0, 0}));
    EXPECT_EQ(Num("layer_element_move", {double(sprite), 99}), -1);
    EXPECT_EQ(TakeOutput(), "layer_element_move() - can't find target layer\n");

    // With no room: the element built-ins say so; the others stay silent.
    CRoom* current = Room_Current;
    // Taken away for the checks below and put back after them, since TearDown works on the room.
    // The checks in between use EXPECT, which does not leave the test early, so the last line is
    // reached.
    Room_Current = nullptr;
    for (const char* name : {"layer_get_element_type", "layer_get_element_layer"}) {
        EXPECT_EQ(Num(name, {double(sprite)}), -1);
        EXPECT_EQ(TakeOutput(), std::string(name) + "() - room is invalid\n");
    }
    EXPECT_EQ(Num("layer_element_move", {double(sprite), kActors}), -1);
    EXPECT_EQ(TakeOutput(), "layer_element_move() - room is invalid\n");
    // With a room, the same call without arguments raises the count error listed in the first
    // table.
    EXPECT_EQ(LayerRef(Call("layer_get_id", {})), -1);  // no count error before the room
    // Silent without a room, whereas an unknown layer in an existing room prints a warning.
    EXPECT_EQ(Num("layer_get_name", {kActors}), -1);
    EXPECT_EQ(TakeOutput(), "");
    Room_Current = current;
}

}  // namespace

}  // namespace layer_family_tests
