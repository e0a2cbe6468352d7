// Layer built-ins used by a running game's own code, through the harness on
// the OpenGL device: a layer's begin and end scripts around its draw with
// the layer id as the event object, instances moved between layers and
// destroyed with their layer's instances, a view UI layer hidden and shown
// again with its instances, the forced drawing depth, and a particle-system
// element whose (fake) system is placed and drawn once a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/object/event.h"
#include "runner/room/room_elements.h"
#include "runner/vm/code_interface.h"
#include "tests/room/fake_particle_systems.h"
#include "tests/room/room_test_util.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace layer_scripts_gl_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr int32_t kActorsLayer = 2, kOtherLayer = 3;
constexpr int32_t kActor = 100001, kMarker = 100002;

std::vector<std::string> g_trace;
int32_t g_steps = 0;
double g_uiLayer = -1;

double CallWith(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    return RealResult(CallReleasing(name, std::move(args), self));
}
RValue N(double value) { return RValue_MakeReal(value); }

std::string EventText(const char* what) {
    return std::string(what) + " " + std::to_string(g_CurrentEventObject) + " " + std::to_string(g_CurrentEventType) +
           " " + std::to_string(g_CurrentEventNumber);
}

RValue* LayerBegin(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    g_trace.push_back(EventText("begin"));
    return result;
}
RValue* LayerEnd(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    g_trace.push_back(EventText("end"));
    return result;
}
// The actor draws itself and says so.
void ActorDraw(CInstance* self, CInstance*) {
    g_trace.push_back("draw");
    CallWith("draw_self", {}, self);
}
// The controller's create event: scripts on "Actors", the marker moved to a
// new view UI layer.
void ControlCreate(CInstance*, CInstance*) {
    CallWith("layer_script_begin", {TextArgument("Actors"), N(0)});
    CallWith("layer_script_end", {TextArgument("Actors"), N(1)});
    RValue ref = CallReleasing("layer_create", {N(0), TextArgument("hud_gui_layer")});
    g_uiLayer = RValue_RefIndex(&ref);
    CallWith("layer_add_instance", {N(g_uiLayer), N(kMarker)});
}
// Step 2: the actor moves to "Other", the UI layer hides. Step 3: "Other"
// loses its instances, the UI layer shows, the depth is forced.
void ControlStep(CInstance*, CInstance*) {
    ++g_steps;
    if (g_steps == 2) {
        CallWith("layer_add_instance", {TextArgument("Other"), N(kActor)});
        CallWith("layer_set_visible", {N(g_uiLayer), N(0)});
    } else if (g_steps == 3) {
        CallWith("layer_destroy_instances", {TextArgument("other")});
        CallWith("layer_set_visible", {N(g_uiLayer), N(1)});
        CallWith("layer_force_draw_depth", {N(1), N(20000)});
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Script_scr_layer_begin", reinterpret_cast<CompiledFunction>(LayerBegin), nullptr},
    {"vnl_Script_scr_layer_end", reinterpret_cast<CompiledFunction>(LayerEnd), nullptr},
    {"vnl_Event_actor_draw", reinterpret_cast<CompiledFunction>(ActorDraw), nullptr},
    {"vnl_Event_control_create", reinterpret_cast<CompiledFunction>(ControlCreate), nullptr},
    {"vnl_Event_control_step", reinterpret_cast<CompiledFunction>(ControlStep), nullptr},
};

class LayerScriptsGl : public RoomGlFixture {
protected:
    LayerScriptsGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

using roomtest::InstanceLayer;

// Objects: 0 obj_actor (red 4 x 4, draws itself), 1 obj_marker (blue 4 x 4),
// 2 obj_control (invisible). The actor at (10, 10) on "Actors", the marker at
// (30, 30) on "Marker", the controller on "Control"; "Other" empty.
databuild::Description Game() {
    databuild::Description game = RoomGl_Game();
    game.scripts = std::vector<databuild::Script>{{true, "vnl_Script_scr_layer_begin", 0},
                                                  {true, "vnl_Script_scr_layer_end", 1}};
    databuild::Sprite red, blue;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(4, 255, 0, 0)};
    blue.name = "spr_blue";
    blue.frames = {RoomGl_SolidImage(4, 0, 0, 255)};
    game.sprites = std::vector<databuild::Sprite>{red, blue};
    databuild::ObjectDescription actor, marker, control;
    actor.name = "obj_actor";
    actor.spriteWord = 0;
    actor.events = {{8, 0, 2}};
    marker.name = "obj_marker";
    marker.spriteWord = 1;
    control.name = "obj_control";
    control.visible = false;
    control.events = {{0, 0, 3}, {3, 0, 4}};
    game.objects = std::vector<databuild::ObjectDescription>{actor, marker, control};
    databuild::RoomDescription room;
    room.name = "rm_layers";
    room.width = 64;
    room.height = 48;
    room.instances = {RoomGl_Instance(kActor, 0, 10, 10), RoomGl_Instance(kMarker, 1, 30, 30),
                      RoomGl_Instance(100003, 2, 0, 0)};
    room.layers = {InstanceLayer("Other", kOtherLayer, -10, {}), InstanceLayer("Actors", kActorsLayer, 0, {kActor}),
                   InstanceLayer("Marker", 5, 10, {kMarker}), InstanceLayer("Control", 4, 50, {100003}),
                   InstanceLayer("Effects", 6, 20, {}),
                   RoomGl_BackgroundLayer(kGrey)};
    // System 5 of asset 0 at (20, 10), drawn green at half alpha.
    databuild::ParticleItem smoke;
    smoke.name = "smoke";
    smoke.systemId = 5;
    smoke.asset = 0;
    smoke.x = 20;
    smoke.y = 10;
    smoke.colour = 0x8000FF00u;
    room.layers[4].type = databuild::LAYER_TYPE_ASSETS;
    room.layers[4].particles = {smoke};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// The index of the first entry equal to text from `from` on, or the size.
size_t Find(const std::vector<std::string>& trace, const std::string& text, size_t from = 0) {
    return size_t(std::find(trace.begin() + long(from), trace.end(), text) - trace.begin());
}

TEST_F(LayerScriptsGl, ScriptsSurroundTheLayersDrawAndInstancesFollowTheirLayers) {
    g_trace.clear();
    g_steps = 0;
    g_uiLayer = -1;
    ROOM_GL_START(Game());
    ASSERT_GE(g_uiLayer, 0);
    // The fake particle area behind the element services, with system 5 live.
    const RoomElementServices saved = Room_ElementServices();
    RoomElementServices services = saved;
    roomtest::FakeParticleSystems::Install(&services);
    Room_SetElementServices(&services);
    auto& particles = roomtest::FakeParticleSystems::Get();
    particles.systems[5].asset = 0;
    EXPECT_EQ(harness_.StepFrames(1), 1);
    // Frame 1: the actor's draw between the begin and end scripts of its
    // layer, with the layer id as the event object and the draw event.
    const std::string begin = "begin " + std::to_string(kActorsLayer) + " 8 0";
    const std::string end = "end " + std::to_string(kActorsLayer) + " 8 0";
    const size_t at = Find(g_trace, begin);
    ASSERT_LT(at + 2, g_trace.size());
    EXPECT_EQ(g_trace[at + 1], "draw");
    EXPECT_EQ(g_trace[at + 2], end);
    // The other draw walks run the scripts with their own events.
    EXPECT_LT(Find(g_trace, "begin " + std::to_string(kActorsLayer) + " 8 72"), g_trace.size());
    EXPECT_EQ(GlTest_EnginePixel(12, 12), kRed);
    EXPECT_EQ(GlTest_EnginePixel(32, 32), kBlue);

    // Frame 2: the actor drawn from "Other", outside the scripts of
    // "Actors"; the UI layer hidden with its marker deactivated.
    g_trace.clear();
    EXPECT_EQ(harness_.StepFrames(1), 1);
    const size_t again = Find(g_trace, begin);
    ASSERT_LT(again + 1, g_trace.size());
    EXPECT_EQ(g_trace[again + 1], end);
    EXPECT_LT(Find(g_trace, "draw"), g_trace.size());
    EXPECT_EQ(GlTest_EnginePixel(12, 12), kRed);
    EXPECT_EQ(GlTest_EnginePixel(32, 32), kGrey);

    // Frame 3: the actor destroyed with "Other"'s instances; the marker back;
    // every layer drawn at the forced depth, clamped to 16000.
    g_trace.clear();
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Find(g_trace, "draw"), g_trace.size());
    EXPECT_EQ(GlTest_EnginePixel(12, 12), kGrey);
    EXPECT_EQ(GlTest_EnginePixel(32, 32), kBlue);
    EXPECT_EQ(CallRegisteredReal("layer_get_forced_depth", {}), 16000);
    EXPECT_EQ(Instance_FindById(kActor), nullptr);

    // One draw a frame, with the element's colour and alpha, under the
    // transform the step gave: the system's origin at the element's place.
    ASSERT_EQ(particles.draws.size(), 3u);
    EXPECT_EQ(particles.steps.size(), 3u);
    for (const roomtest::FakeParticleDraw& draw : particles.draws) {
        EXPECT_EQ(draw.systemId, 5);
        EXPECT_EQ(draw.colour, 0x00FF00u);
        EXPECT_NEAR(draw.alpha, 128.0f / 255.0f, 1e-6);
        EXPECT_EQ(roomtest::Apply(draw.world, 0, 0), std::make_pair(20.0f, 10.0f));
    }
    EXPECT_EQ(CallRegisteredReal("layer_particle_get_x", {double(Room_Current->FindLayerById(6)->first->id)}), 20);
    Room_SetElementServices(&saved);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace layer_scripts_gl_tests
