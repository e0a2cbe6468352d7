// The order of the draw events over one frame of the room drawing, traced
// through the in-process harness on the null device: pre-draw, then draw
// begin, draw and draw end per view in layer depth order, post-draw and
// the three GUI events; and camera scripts that destroy their camera.
#include "runner/room/room_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object_kinds.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/object/event.h"
#include "runner/room/camera.h"
#include "runner/room/layer_draw.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "tests/room/room_test_util.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kNear = 100001;
constexpr int32_t kFar = 100002;
constexpr int32_t kHidden = 100003;
constexpr int32_t kPlain = 100004;
constexpr int32_t kInvisible = 100005;

// An event sent to an instance while a view was current.
struct Traced {
    int32_t event;
    int32_t id;
    int32_t view;
    bool operator==(const Traced&) const = default;
};
std::vector<Traced> g_trace;

void PrintTo(const Traced& t, std::ostream* os) {
    *os << "(" << t.event << ", " << t.id << ", view " << t.view << ")";
}

template <int32_t Event>
void Trace(CInstance* self, CInstance*) {
    g_trace.push_back({Event, self->id, Room_GetCurrentView()});
}

// Code index i runs kEvents[i]'s tracer.
constexpr int32_t kEvents[] = {DRAW_EVENT_PRE, DRAW_EVENT_BEGIN,  DRAW_EVENT_NORMAL,
                               DRAW_EVENT_END, DRAW_EVENT_POST,   DRAW_EVENT_GUI_BEGIN,
                               DRAW_EVENT_GUI, DRAW_EVENT_GUI_END};
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_pre", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_PRE>), nullptr},
    {"vnl_Event_begin", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_BEGIN>), nullptr},
    {"vnl_Event_draw", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_NORMAL>), nullptr},
    {"vnl_Event_end", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_END>), nullptr},
    {"vnl_Event_post", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_POST>), nullptr},
    {"vnl_Event_gui_begin", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_GUI_BEGIN>),
     nullptr},
    {"vnl_Event_gui", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_GUI>), nullptr},
    {"vnl_Event_gui_end", reinterpret_cast<CompiledFunction>(Trace<DRAW_EVENT_GUI_END>), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

databuild::RoomInstance At(int32_t id, int32_t object) {
    databuild::RoomInstance instance;
    instance.id = id;
    instance.objectIndex = object;
    return instance;
}

using roomtest::InstanceLayer;

// Object 0 traces every draw sub-event; object 1 has none (drawn by the
// default draw); object 2 traces them too but is not visible. The near
// instance is made first so that depth, not creation, orders the walk; the
// hidden layer is not drawn and sends nothing.
databuild::Description TracedGame(bool views, int32_t visibleViews) {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->windowWidth = 64;
    game.header->windowHeight = 48;
    databuild::ObjectDescription traced;
    traced.name = "obj_traced";
    for (int32_t i = 0; i < int32_t(std::size(kEvents)); ++i)
        traced.events.push_back({8, uint32_t(kEvents[i]), i});
    databuild::ObjectDescription plain;
    plain.name = "obj_plain";
    databuild::ObjectDescription invisible = traced;
    invisible.name = "obj_invisible";
    invisible.visible = false;
    game.objects = std::vector<databuild::ObjectDescription>{traced, plain, invisible};
    databuild::RoomDescription room;
    room.name = "rm_traced";
    room.width = 64;
    room.height = 48;
    if (views) {
        room.flags = 1;
        databuild::RoomViewRecord view;
        view.wview = view.wport = 64;
        view.hview = view.hport = 48;
        room.views.assign(2, view);
        for (int32_t i = 0; i < visibleViews; ++i) room.views[i].visible = true;
    }
    room.instances = {At(kNear, 0), At(kFar, 0), At(kHidden, 0), At(kPlain, 1), At(kInvisible, 2)};
    databuild::LayerRecord hidden = InstanceLayer("Hidden", 3, 50, {kHidden});
    hidden.visible = false;
    room.layers = {InstanceLayer("Near", 1, 0, {kNear, kInvisible}), InstanceLayer("Far", 2, 100, {kFar, kPlain}),
                   hidden};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// A marker in the trace: the pending changes were applied here.
constexpr Traced kPending = {-1, 0, 0};
void TracePending() {
    g_trace.push_back(kPending);
}
const RoomDrawHooks kTracingHooks = {.processPendingChanges = TracePending,
                                     .windowColour = nullptr};

// The traced instances in walk order (farthest layer first).
std::vector<int32_t> g_walkOrder = {kFar, kNear};

std::vector<Traced> Both(int32_t event, int32_t view) {
    std::vector<Traced> traced;
    for (int32_t id : g_walkOrder) traced.push_back({event, id, view});
    traced.push_back(kPending);
    return traced;
}

// The whole frame: the pre-draw; draw begin, draw and draw end once per
// view drawn; then the post-draw and the GUI events, which see the view the
// view loop ended on. Pending changes follow every phase, also the phases
// that send nothing here (the GUI-space layers' begin, drawing and end).
std::vector<Traced> Frame(std::vector<int32_t> drawnViews, int32_t viewAfter) {
    std::vector<std::vector<Traced>> parts = {Both(DRAW_EVENT_PRE, 0)};
    for (int32_t view : drawnViews) {
        parts.push_back(Both(DRAW_EVENT_BEGIN, view));
        parts.push_back(Both(DRAW_EVENT_NORMAL, view));
        parts.push_back(Both(DRAW_EVENT_END, view));
    }
    const std::vector<Traced> nothing = {kPending};
    for (const auto& p :
         {Both(DRAW_EVENT_POST, viewAfter), nothing, Both(DRAW_EVENT_GUI_BEGIN, viewAfter), nothing,
          Both(DRAW_EVENT_GUI, viewAfter), nothing, Both(DRAW_EVENT_GUI_END, viewAfter)})
        parts.push_back(p);
    std::vector<Traced> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct DrawOrderCase {
    const char* name;
    bool views;
    int32_t visibleViews;
    std::vector<int32_t> drawnViews;
    int32_t viewAfter;  // the view the post-draw and GUI pass see
};

const DrawOrderCase kDrawOrderCases[] = {
    {"without views", false, 0, {0}, 0},
    {"one visible view", true, 1, {0}, 7},
    {"two visible views", true, 2, {0, 1}, 7},
    // Views on but none visible: nothing is drawn through a view; the
    // pre-draw, post-draw and GUI pass still run.
    {"no visible view", true, 0, {}, 7},
};

// One test walking the table, so that it keeps its place in the file order
// of the suite (parameterised suites run after every plain one).
TEST(RoomDrawOrder, OneFrameSendsTheDrawEventsInOrder) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    GameFile_SetDescriptorInit(FillDescriptor);
    for (const DrawOrderCase& c : kDrawOrderCases) {
        SCOPED_TRACE(c.name);
        Run_ResetServices();
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(TracedGame(c.views, c.visibleViews));
        ASSERT_TRUE(harness.Start(options));
        ASSERT_NE(Room_Current, nullptr);
        Room_SetDrawHooks(&kTracingHooks);
        g_trace.clear();
        EXPECT_EQ(harness.StepFrames(1), 1);
        EXPECT_EQ(g_trace, Frame(c.drawnViews, c.viewAfter));
        EXPECT_EQ(Room_GetCurrentView(), 0) << "the frame ends on view 0";
        EXPECT_FALSE(Gui_InPass());
        EXPECT_EQ(harness.Stop(), 0);
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

// One object type with the draw events and one instance of it: the walks
// go straight to that instance, which gets every event while its layer is
// shown and none while it is hidden (only the pending changes remain).
TEST(RoomDrawOrder, ALoneInstanceGetsTheEventsOfItsShownLayerOnly) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    GameFile_SetDescriptorInit(FillDescriptor);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        databuild::Description game = TracedGame(false, 0);
        databuild::RoomDescription& room = (*game.rooms)[0];
        room.instances = {At(kNear, 0)};
        room.layers = {InstanceLayer("Near", 1, 0, {kNear})};
        room.layers[0].visible = shown;
        Run_ResetServices();
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness.Start(options));
        Room_SetDrawHooks(&kTracingHooks);
        g_trace.clear();
        g_walkOrder = shown ? std::vector<int32_t>{kNear} : std::vector<int32_t>{};
        EXPECT_EQ(harness.StepFrames(1), 1);
        EXPECT_EQ(g_trace, Frame({0}, 0));
        EXPECT_EQ(harness.Stop(), 0);
    }
    g_walkOrder = {kFar, kNear};
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

namespace {

// A camera script that destroys the camera it runs for (event_object is
// that camera's id).
RValue* DestroyOwnCamera(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    Camera_Manager().Destroy(g_CurrentEventObject);
    return result;
}

// Each of a view camera's three scripts destroys the camera while it runs:
// the drawing and the view update look the camera up again by id, so the
// frame goes on without it (the draw events still reach the instances) and
// nothing reads the freed camera.
TEST(RoomDrawOrder, ACameraScriptMayDestroyItsOwnCamera) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    GameFile_SetDescriptorInit(FillDescriptor);
    using Setter = void (ViewCamera::*)(const RValue&, const char*);
    const struct {
        const char* name;
        Setter set;
    } cases[] = {{"begin", &ViewCamera::SetBeginScript},
                 {"update", &ViewCamera::SetUpdateScript},
                 {"end", &ViewCamera::SetEndScript}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run_ResetServices();
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(TracedGame(true, 1));
        ASSERT_TRUE(harness.Start(options));
        const int32_t id = Room_Current->views[0].cameraID;
        ViewCamera* camera = Camera_Manager().GetCamera(id);
        ASSERT_NE(camera, nullptr);
        auto* method = new CScriptRef();
        method->compiled = DestroyOwnCamera;
        RValue value{};
        RValue_InitObject(&value, method);
        (camera->*c.set)(value, "camera_set_script");
        g_trace.clear();
        EXPECT_EQ(harness.StepFrames(3), 3);
        EXPECT_EQ(Camera_Manager().GetCamera(id), nullptr);
        EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), Traced{DRAW_EVENT_NORMAL, kNear, 0}), g_trace.end());
        EXPECT_EQ(harness.Stop(), 0);
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace
