// Layer effects end to end through the in-process harness on the runner's
// own start-up, no service faked: the game data carries an effect type
// (FEDS) whose constructor is game code written with the authoring layer,
// and rooms whose layers ask for it. The effect's methods are called in
// their order frame by frame and across a room change; game code makes a
// second FX object with fx_create, sets its parameters and puts it on a
// layer; an info is read from a global "<type>_info"; the fx built-ins
// answer as scripts see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/core/shared_string.h"
#include "runner/object/event.h"
#include "runner/room/layer.h"
#include "runner/room/layer_effects.h"
#include "runner/vm/authoring.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace layer_effects_harness_test {

// One list feeds the declarations, the kEffectsManifest names that go into the game data and the
// g_effectsTable of functions, so an event or constructor is added here once and reaches all
// three.
#define EFFECTS_MANIFEST(X)                     \
    X(Event, vnl_Object_obj_mover_Create_0)     \
    X(Constructor, vnl_Script_effect_ripple)

VNL_MANIFEST_DECLARE(EFFECTS_MANIFEST)
VNL_MANIFEST_NAMES(kEffectsManifest, EFFECTS_MANIFEST);

// Names used from the game code below: a VNL_FUNC name is called as vnl_fn_<name>, a VNL_VAR name
// is read and written as vnl_var_<name>.
VNL_FUNC(fx_create);
VNL_FUNC(fx_set_parameter);
VNL_FUNC(layer_set_fx);
VNL_VAR(fx);
VNL_VAR(step);
VNL_VAR(layer_begin);
VNL_VAR(layer_end);
VNL_VAR(room_start);
VNL_VAR(room_end);
// Globals game code declares, holding info texts.
VNL_VAR(wave_info);
VNL_VAR(bad_info);

// The log the effect's constructor and methods append to, in call order. It is a global that
// outlives a test, so each test clears it first.
std::vector<std::string> g_calls;

// Makes a log entry out of the method, the layer id it was given and the event running at that
// moment. A call for layer 2 while the event is type 8, number 0 gives "layer_begin 2 8/0";
// without an argument the id reads -1.
std::string LayerCall(const char* method, int32_t argc, RValue** argv) {
    const int32_t id = argc > 0 ? int32_t(RValue_AsReal(argv[0])) : -1;
    return std::string(method) + " " + std::to_string(id) + " " + std::to_string(g_CurrentEventType) + "/" +
           std::to_string(g_CurrentEventNumber);
}

// Like the other methods of the effect, it only logs and returns, so the number of "step" entries
// is the number of calls made.
RValue* EffectStep(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("effect_ripple.step", self, other, result, argc, argv);
    g_calls.push_back("step");
    return f.Return();
}
// Logs the event along with the layer, since the method is called in more than one draw sub-event
// of a frame and the tests count those of 8/0 alone.
RValue* EffectLayerBegin(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("effect_ripple.layer_begin", self, other, result, argc, argv);
    g_calls.push_back(LayerCall("layer_begin", argc, argv));
    return f.Return();
}
RValue* EffectLayerEnd(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("effect_ripple.layer_end", self, other, result, argc, argv);
    g_calls.push_back(LayerCall("layer_end", argc, argv));
    return f.Return();
}
RValue* EffectRoomStart(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("effect_ripple.room_start", self, other, result, argc, argv);
    g_calls.push_back("room_start");
    return f.Return();
}
RValue* EffectRoomEnd(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("effect_ripple.room_end", self, other, result, argc, argv);
    g_calls.push_back("room_end");
    return f.Return();
}

// function effect_ripple() constructor { step = function() {...}; ... }
RValue* vnl_Script_effect_ripple(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_effect_ripple", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_effect_ripple);
    // Logged once for each object made, which lets a test tell how many effects exist, also those
    // whose room has not started.
    g_calls.push_back("construct");
    // The functions become members of the new object under the names step, layer_begin and so on.
    // The C++ names EffectStep and the rest play no part in finding them.
    vnl::Set(f, vnl_var_step, vnl::Method(f, EffectStep));
    vnl::Set(f, vnl_var_layer_begin, vnl::Method(f, EffectLayerBegin));
    vnl::Set(f, vnl_var_layer_end, vnl::Method(f, EffectLayerEnd));
    vnl::Set(f, vnl_var_room_start, vnl::Method(f, EffectRoomStart));
    vnl::Set(f, vnl_var_room_end, vnl::Method(f, EffectRoomEnd));
    return f.Return();
}

// fx = fx_create("effect_ripple"); fx_set_parameter(fx, "strength", 2);
// fx_set_parameter(fx, "tint", 1, 2, 3); layer_set_fx("Back", fx);
void vnl_Object_obj_mover_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_mover_Create_0", self, other);
    f.Line(1);
    // Kept in a variable of the instance because the following calls fetch it again with Get.
    vnl::Set(f, vnl_var_fx, vnl::Call(f, vnl_fn_fx_create, "effect_ripple"));
    f.Line(2);
    // One value is stored as a plain real, while the three values of the next call become an array
    // of three, although the info declares four elements for "tint".
    vnl::Call(f, vnl_fn_fx_set_parameter, vnl::Get(f, vnl_var_fx), "strength", 2);
    vnl::Call(f, vnl_fn_fx_set_parameter, vnl::Get(f, vnl_var_fx), "tint", 1, 2, 3);
    f.Line(3);
    // "Back" is an assets layer without an effect of its own in the room data, so the FX it later
    // reports can only come from this call.
    vnl::Call(f, vnl_fn_layer_set_fx, "Back", vnl::Get(f, vnl_var_fx));
}

VNL_MANIFEST_TABLE(g_effectsTable, EFFECTS_MANIFEST);

namespace {

// Fills the caller's descriptor with a copy of the one built from the table. The count comes from
// the table itself and so follows the manifest.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_effectsTable, int32_t(std::size(g_effectsTable)));
}

// Layer ids, which show up in the log entries. Only kInstances is not assigned in this file: it
// has to match the layer "Instances" that comes with ManifestGameRun::Game.
constexpr int32_t kInstances = 1, kRipple = 2, kBack = 3, kRipple2 = 10;

// The four parameters each take another path to a member: "strength" has a single default that
// room data replaces, "tint" a list of defaults, "on" a boolean that ends up as an integer, and
// "noise" a sprite name the game does not have, which ends up as -1. Adding a parameter changes
// the count that the fx_get_parameter_names check expects.
const char* kRippleInfo = R"({"name":"effect_ripple","type":"effect","scriptname":"effect_ripple","parameters":[
    {"name":"strength","type":"float","elements":1,"default":0.5},
    {"name":"tint","type":"float","elements":4,"defaults":[1,0,0,1]},
    {"name":"on","type":"bool","elements":1,"default":true},
    {"name":"noise","type":"sampler","elements":1,"default":"spr_missing"}]})";

databuild::LayerRecord Layer(const char* name, int32_t id, int32_t depth) {
    databuild::LayerRecord layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = databuild::LAYER_TYPE_ASSETS;
    layer.depth = depth;
    return layer;
}

// Room data gives the parameter as text. The value 0.25 differs from the info's default of 0.5, so
// a test can see which of the two won.
databuild::LayerRecord RippleLayer(const char* name, int32_t id) {
    databuild::LayerRecord layer = Layer(name, id, 50);
    layer.type = databuild::LAYER_TYPE_EFFECT;
    layer.effectType = std::string("effect_ripple");
    layer.effectParams = {{0, "strength", "0.25"}};
    return layer;
}

// rm_a: the mover's instances layer, "Ripple" with the effect, "Back";
// rm_b: "Ripple2" with the effect.
databuild::Description Game() {
    databuild::ObjectDescription mover;
    mover.name = "obj_mover";
    mover.events = {{0, 0, 0}};
    databuild::Description game = ManifestGameRun::Game(mover, kEffectsManifest, std::size(kEffectsManifest));
    game.header->roomOrder = {0, 1};
    // A reference into the rooms vector. The push_back of rm_b further down may move the vector's
    // storage, so every change to this room has to be made before it.
    databuild::RoomDescription& a = (*game.rooms)[0];
    a.layers.push_back(RippleLayer("Ripple", kRipple));
    a.layers.push_back(Layer("Back", kBack, 100));
    databuild::RoomDescription b;
    b.name = "rm_b";
    b.layers = {RippleLayer("Ripple2", kRipple2)};
    game.rooms->push_back(b);
    // Ties the type name that the layers and fx_create use to the info text describing it.
    game.effects = std::vector<databuild::EffectDescription>{{"effect_ripple", std::string(kRippleInfo)}};
    return game;
}

RValue Text(const char* text) { return TextArgument(text); }

// Calls a built-in with the arguments (released afterwards).
RValue Call(const char* name, std::vector<RValue> args) {
    return CallRegisteredTaking(name, std::move(args));
}

// Gives a call a value of its own. Call releases its arguments, so handing it the caller's value
// directly would release what the caller still uses; the copy is set to undefined first because
// the assignment works on an initialised value.
RValue Copy(const RValue& value) {
    RValue copy;
    RValue_InitUndefined(&copy);
    RValue_Assign(&copy, &value);
    return copy;
}

// Counts whole entries, not parts of them: "layer_begin 2 8/0" does not match the same call for
// another layer or sub-event.
int Count(const std::vector<std::string>& calls, const std::string& call) {
    return int(std::count(calls.begin(), calls.end(), call));
}

// Hands over the log and leaves it empty, so what is taken covers just the time since the previous
// Take.
std::vector<std::string> Take() {
    std::vector<std::string> calls;
    calls.swap(g_calls);
    return calls;
}

// The calls in their order, for a failure's message.
std::string Joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
    return text;
}

// The object behind a layer's effect, looked up in the current room on each call. Null when no
// room is current or it has no layer of that name.
ZQObjectBase* HostOfLayer(const char* name) {
    RoomLayer* layer = Room_Current != nullptr ? Room_Current->FindLayerByName(name) : nullptr;
    return layer != nullptr ? EffectInstance_GetHost(&layer->effect) : nullptr;
}

// Null for a null host as well as for a member that does not exist. The pointer refers to the
// host's own value, so it is not released.
const RValue* MemberOf(ZQObjectBase* host, const char* name) {
    return host != nullptr ? host->FindMemberByName(name) : nullptr;
}

// The steps build on one another: the shared FX, the cleared layer and the disabled one of earlier
// frames decide the counts expected later, so a step cannot be moved or dropped alone.
TEST(LayerEffectsHarness, EffectMethodsRunInTheirOrderAcrossFramesAndRooms) {
    g_calls.clear();
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    // Game start: one effect per effect layer of each room, then the first
    // room's start, where the mover's own FX goes on "Back".
    std::vector<std::string> calls = Take();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Count(calls, "construct"), 3) << "two room layers, one fx_create";
    // The effect of "Ripple2" was constructed too, but its room is not the current one, so it gets
    // no room_start yet. That is why there are three constructions and two starts.
    EXPECT_EQ(Count(calls, "room_start"), 2) << "on Ripple and Back";
    EXPECT_EQ(Count(calls, "step"), 0) << "no frame yet";

    // The layer's effect: the info's defaults, then the room data's value.
    ZQObjectBase* ripple = HostOfLayer("Ripple");
    ASSERT_NE(ripple, nullptr);
    const RValue* strength = MemberOf(ripple, "strength");
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(RValue_Kind(strength), VALUE_REAL);
    EXPECT_FLOAT_EQ(float(RValue_AsReal(strength)), 0.25f);
    const RValue* tint = MemberOf(ripple, "tint");
    ASSERT_NE(tint, nullptr);
    ASSERT_EQ(RValue_Kind(tint), VALUE_ARRAY);
    EXPECT_EQ(tint->arr->length, 4);
    const RValue* on = MemberOf(ripple, "on");
    ASSERT_NE(on, nullptr);
    // The JSON value true is held as the integer 1, not as a real or a boolean kind.
    EXPECT_EQ(RValue_Kind(on), VALUE_INT32);
    EXPECT_EQ(RValue_AsInt32(on), 1);
    EXPECT_EQ(RValue_AsInt32(MemberOf(ripple, "noise")), -1) << "no sprite of that name";
    EXPECT_EQ(RValue_AsInt32(MemberOf(ripple, "vnAffectsSingleLayerOnly")), 0) << "an effect layer";

    // The mover's FX: fx_set_parameter with one value and with three.
    ZQObjectBase* back = HostOfLayer("Back");
    ASSERT_NE(back, nullptr);
    // Both come from the type "effect_ripple" but are separate objects, so the mover's strength of
    // 2 leaves the 0.25 on "Ripple" alone.
    ASSERT_NE(back, ripple);
    EXPECT_EQ(RValue_AsReal(MemberOf(back, "strength")), 2.0);
    const RValue* three = MemberOf(back, "tint");
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(RValue_Kind(three), VALUE_ARRAY);
    // The three values replace the array of four defaults as a whole; no fourth element is left
    // over.
    ASSERT_EQ(three->arr->length, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RValue_AsReal(&three->arr->items[i]), i + 1.0);

    // A frame: each FX stepped once, then the layers' calls around their
    // elements in each draw sub-event, begin before end.
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    calls = Take();
    ASSERT_GE(calls.size(), 2u);
    // Steps are logged ahead of the layer calls: both FX have moved on before a layer is drawn.
    EXPECT_EQ(calls[0], "step");
    EXPECT_EQ(calls[1], "step");
    EXPECT_EQ(Count(calls, "step"), 2);
    const std::string begin = "layer_begin " + std::to_string(kRipple) + " 8/0";
    const std::string end = "layer_end " + std::to_string(kRipple) + " 8/0";
    const auto beginAt = std::find(calls.begin(), calls.end(), begin);
    const auto endAt = std::find(calls.begin(), calls.end(), end);
    ASSERT_NE(beginAt, calls.end());
    ASSERT_NE(endAt, calls.end());
    EXPECT_LT(beginAt, endAt);
    EXPECT_EQ(Count(calls, "layer_begin " + std::to_string(kBack) + " 8/0"), 1);
    // "Instances" is drawn as well but holds no FX at this point, so it produces no call.
    EXPECT_EQ(Count(calls, "layer_begin " + std::to_string(kInstances) + " 8/0"), 0);

    // One FX on two visible layers is stepped once a frame.
    RoomLayer* rippleLayer = Room_Current->FindLayerById(kRipple);
    // Holds the FX independently of the layer, until it is released at the end of the test. The
    // built-in below gets a further copy because its arguments are released.
    RValue shared = Copy(rippleLayer->effect);
    RValue none = Call("layer_set_fx", {Text("Instances"), Copy(shared)});
    RValue_Free(&none);
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    calls = Take();
    // Three layers now hold an FX, but there are two objects: the one shared by "Ripple" and
    // "Instances", and the one on "Back". Steps go by object, whereas the layer calls checked next
    // go by layer.
    EXPECT_EQ(Count(calls, "step"), 2);
    EXPECT_EQ(Count(calls, "layer_begin " + std::to_string(kInstances) + " 8/0"), 1);
    RValue got = Call("layer_get_fx", {Text("Instances")});
    EXPECT_EQ(RValue_Kind(&got), VALUE_OBJECT);
    // The layer hands back the same object, not a duplicate with equal members.
    EXPECT_EQ(got.obj, shared.obj);
    RValue_Free(&got);
    none = Call("layer_clear_fx", {Text("Instances")});
    RValue_Free(&none);
    got = Call("layer_get_fx", {Text("Instances")});
    EXPECT_EQ(RValue_Kind(&got), VALUE_REAL);
    EXPECT_EQ(got.real, -1.0);

    // Disabled: answered at once, no step from the next frame on.
    none = Call("layer_enable_fx", {Text("Back"), RValue_MakeReal(0)});
    RValue_Free(&none);
    EXPECT_EQ(CallRegisteredReal("layer_fx_is_enabled", {double(kBack)}), 0.0);
    EXPECT_EQ(CallRegisteredReal("layer_fx_is_enabled", {12345.0}), 1.0) << "an unknown layer";
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    calls = Take();
    // The remaining step is that of "Ripple". "Back" is disabled and "Instances" was cleared
    // above.
    EXPECT_EQ(Count(calls, "step"), 1);
    EXPECT_EQ(Count(calls, "layer_begin " + std::to_string(kBack) + " 8/0"), 0);

    // A room change: the old room's effects end just before its Room End
    // event; the new room's start after its Room Start event.
    Command_RoomGoto(1);
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    calls = Take();
    ASSERT_EQ(g_RunRoom.currentRoom, 1);
    const auto roomEnd = std::find(calls.begin(), calls.end(), "room_end");
    const auto roomStart = std::find(calls.begin(), calls.end(), "room_start");
    ASSERT_NE(roomEnd, calls.end());
    ASSERT_NE(roomStart, calls.end());
    EXPECT_LT(roomEnd, roomStart);
    // "Back" is still disabled here and gets its room_end all the same. Disabling stops the steps
    // and the layer calls, not this one.
    EXPECT_EQ(Count(calls, "room_end"), 2) << "Ripple and Back";
    EXPECT_EQ(Count(calls, "room_start"), 1) << "Ripple2";
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    calls = Take();
    // The copy in shared still keeps the old room's FX alive, but it sits on no layer of the
    // current room and is not stepped.
    EXPECT_EQ(Count(calls, "step"), 1) << Joined(calls);
    EXPECT_EQ(Count(calls, "layer_begin " + std::to_string(kRipple2) + " 8/0"), 1) << Joined(calls);
    RValue_Free(&shared);
    EXPECT_EQ(run.harness.Stop(), 0);
}

TEST(LayerEffectsHarness, FxBuiltinsAnswerAsScriptsSeeThem) {
    g_calls.clear();
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));

    // An unknown type: no FX, its default info kept.
    RValue missing = Call("fx_create", {Text("no_such_fx")});
    EXPECT_EQ(RValue_Kind(&missing), VALUE_REAL);
    EXPECT_EQ(missing.real, -1.0);
    const EffectInfo* made = EffectsManager_LookupInfo("no_such_fx");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(made->target, "no_such_fx_shader");

    // An info read from the global named the type followed by "_info".
    vnl::SetGlobal(vnl_var_wave_info, R"({"name":"Wave","type":"effect","scriptname":"effect_ripple"})");
    RValue wave = Call("fx_create", {Text("wave")});
    EXPECT_TRUE(IsEffectInstance(&wave));
    const EffectInfo* fromGlobal = EffectsManager_LookupInfo("wave");
    ASSERT_NE(fromGlobal, nullptr);
    // The info is found under the type asked for, "wave", and keeps the name its text gives,
    // "Wave".
    EXPECT_EQ(fromGlobal->name, "Wave");
    EXPECT_EQ(fromGlobal->target, "effect_ripple");
    RValue_Free(&wave);
    vnl::SetGlobal(vnl_var_bad_info, "{");
    // The text ends after the opening brace. Broken info raises an error, unlike an unknown type,
    // which answers -1.
    EXPECT_EQ(RaisedMessage([&] { Call("fx_create", {Text("bad")}); }), "JSON parse error");

    RValue fx = Call("fx_create", {Text("effect_ripple")});
    ASSERT_TRUE(IsEffectInstance(&fx));
    RValue name = Call("fx_get_name", {Copy(fx)});
    EXPECT_STREQ(RValue_GetStringOrEmpty(&name), "effect_ripple");
    RValue_Free(&name);
    // A member that is no parameter is not read through fx_get_parameter.
    EffectInstance_GetHost(&fx)->AddRealByName("extra", 9, 0);
    RValue extra = Call("fx_get_parameter", {Copy(fx), Text("extra")});
    EXPECT_EQ(extra.real, -1.0);
    RValue strength = Call("fx_get_parameter", {Copy(fx), Text("strength")});
    // The info's default: no room data takes part when an FX is made by fx_create.
    EXPECT_EQ(RValue_AsReal(&strength), 0.5);
    RValue names = Call("fx_get_parameter_names", {Copy(fx)});
    ASSERT_EQ(RValue_Kind(&names), VALUE_ARRAY);
    EXPECT_EQ(names.arr->length, 4);
    RValue_Free(&names);
    RValue parameters = Call("fx_get_parameters", {Copy(fx)});
    ASSERT_EQ(RValue_Kind(&parameters), VALUE_OBJECT);
    EXPECT_STREQ(parameters.obj->className, "EffectParameterObject");
    ASSERT_NE(parameters.obj->prototype, nullptr);
    EXPECT_STREQ(parameters.obj->prototype->className, "[[EffectParameterObject]]");
    EXPECT_EQ(parameters.obj->prototype->objectKind, OBJECT_KIND_NATIVE_PROTOTYPE);
    EXPECT_NE(parameters.obj->FindMemberByName("tint"), nullptr);
    EXPECT_EQ(parameters.obj->FindMemberByName("extra"), nullptr);
    // Written back with a changed strength.
    parameters.obj->AddRealByName("strength", 3, 0);
    RValue none = Call("fx_set_parameters", {Copy(fx), Copy(parameters)});
    RValue_Free(&none);
    EXPECT_EQ(RValue_AsReal(EffectInstance_GetHost(&fx)->FindMemberByName("strength")), 3.0);
    RValue_Free(&parameters);

    RValue single = Call("fx_get_single_layer", {Copy(fx)});
    EXPECT_EQ(single.real, 0.0);
    none = Call("fx_set_single_layer", {Copy(fx), RValue_MakeReal(1)});
    RValue_Free(&none);
    single = Call("fx_get_single_layer", {Copy(fx)});
    EXPECT_EQ(single.real, 1.0);

    // All arguments are reals, so a 3 stands where an FX belongs. Rows such as fx_get_parameter
    // with one argument show that the count is checked before the type.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* message;
    } errors[] = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {3}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter", {3}, "fx_get_parameter() - wrong number of arguments"},
        {"fx_get_parameter_names", {3}, "fx_get_parameter_names() - parameter should be an FX object"},
        {"fx_get_parameters", {3}, "fx_get_parameters() - parameter should be an FX object"},
        {"fx_set_parameter", {3, 4}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameters", {3, 4}, "fx_set_parameters() - first parameter should be an FX object"},
        {"fx_get_single_layer", {3}, "fx_get_single_layer() - parameter should be an FX object"},
        {"fx_set_single_layer", {3, 1}, "fx_set_single_layer() - first parameter should be an FX object"},
        {"layer_set_fx", {1, 3}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments"},
        {"layer_clear_fx", {}, "layer_clear_fx() - wrong number of arguments"},
        {"layer_enable_fx", {1}, "layer_enable_fx() - wrong number of arguments"},
        {"layer_fx_is_enabled", {}, "layer_fx_is_enabled() - wrong number of arguments"},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(RaisedMessage([&] { CallRegisteredReal(e.name, e.args); }), e.message) << e.name;
    }
    // The first argument is a real FX here, so the check gets as far as the second one. These
    // cases need text or FX arguments, which the table of reals cannot hold.
    EXPECT_EQ(RaisedMessage([&] { Call("fx_set_parameters", {Copy(fx), RValue_MakeReal(2)}); }),
              "fx_set_parameters() - second parameter should be a parameter struct");
    EXPECT_EQ(RaisedMessage([&] { Call("fx_get_parameter", {RValue_MakeReal(2), Text("x")}); }),
              "fx_get_parameter() - first parameter should be an FX object");
    EXPECT_EQ(RaisedMessage([&] { Call("fx_set_parameter", {RValue_MakeReal(2), Text("x"), RValue_MakeReal(1)}); }),
              "fx_set_parameter() - first parameter should be an FX object");
    RValue_Free(&fx);
    EXPECT_EQ(run.harness.Stop(), 0);
}

}  // namespace
}  // namespace layer_effects_harness_test

#undef EFFECTS_MANIFEST
