// Views drawn through their cameras on the OpenGL device through the
// harness: two views side by side whose cameras follow two moving
// instances, a view switched to another camera, and the outside-view event
// tested against a view's camera area.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/window_position.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace room_gl_camera_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr int32_t kRedId = 100001;
constexpr int32_t kGreenId = 100002;
constexpr int32_t kProbeId = 100003;

int g_outsideView1 = 0;
void OutsideView1(CInstance*, CInstance*) { ++g_outsideView1; }

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_outside_view1", reinterpret_cast<CompiledFunction>(OutsideView1), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Calls a built-in of the running runner with numbers; its real result.
double CallBuiltin(const char* name, std::vector<double> numbers) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    if (!Function_GetInfo(id, &found, &function, &argc) || function == nullptr) return -1;
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_MakeReal(n));
    RValue result = RValue_MakeReal(0);
    function(result, nullptr, nullptr, int(args.size()), args.data());
    return RValue_AsReal(&result);
}

// A 128 x 48 blue room with a red and a green 8 x 8 square (origin at the
// centre) at (40, 24) and (90, 24), and a probe point at (60, 24) with an
// outside-view-1 event. Views 0 and 1 are 32 x 48 side by side
// on a 64 x 48 screen; view 0 follows the red one, view 1 the green one,
// both kept centred (borders of half the view).
databuild::Description Game() {
    databuild::Description game = RoomGl_Game();
    databuild::Sprite red;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(8, 255, 0, 0)};
    red.originX = red.originY = 4;
    databuild::Sprite green = red;
    green.name = "spr_green";
    green.frames = {RoomGl_SolidImage(8, 0, 255, 0)};
    game.sprites = std::vector<databuild::Sprite>{red, green};
    databuild::ObjectDescription redObject;
    redObject.name = "obj_red";
    redObject.spriteWord = 0;
    databuild::ObjectDescription greenObject;
    greenObject.name = "obj_green";
    greenObject.spriteWord = 1;
    // A point with no sprite: tested against view 1's camera area by its position.
    databuild::ObjectDescription probeObject;
    probeObject.name = "obj_probe";
    probeObject.events = {{7, 41, 0}};
    game.objects = std::vector<databuild::ObjectDescription>{redObject, greenObject, probeObject};
    databuild::RoomDescription room;
    room.name = "rm_cameras";
    room.width = 128;
    room.height = 48;
    room.flags = 1;
    databuild::RoomInstance a;
    a.id = kRedId;
    a.objectIndex = 0;
    a.x = 40;
    a.y = 24;
    databuild::RoomInstance b = a;
    b.id = kGreenId;
    b.objectIndex = 1;
    b.x = 90;
    databuild::RoomInstance probe = a;
    probe.id = kProbeId;
    probe.objectIndex = 2;
    probe.x = 60;
    room.instances = {a, b, probe};
    databuild::RoomViewRecord left;
    left.visible = true;
    left.wview = 32;
    left.hview = 48;
    left.wport = 32;
    left.hport = 48;
    left.hborder = 16;
    left.vborder = 24;
    left.object = kRedId;
    databuild::RoomViewRecord right = left;
    right.xport = 32;
    right.object = kGreenId;
    room.views = {left, right};
    RoomGl_InstancesOverBackground(room, kBlue);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class RoomGlCamera : public RoomGlFixture {
protected:
    RoomGlCamera() : RoomGlFixture(FillDescriptor) {}

    void SetUp() override {
        RoomGlFixture::SetUp();
        g_outsideView1 = 0;
    }

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    static void ExpectProbes(const std::vector<Probe>& probes, const char* when) {
        for (const Probe& p : probes)
            EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << when << " at (" << p.x << ", " << p.y << ")";
    }
};

TEST_F(RoomGlCamera, ViewsFollowTheirTargetsAndSwitchCameras) {
    ROOM_GL_START(Game());
    ASSERT_NE(Room_Current, nullptr);
    ASSERT_GE(Room_Current->views[0].cameraID, 0);
    ASSERT_GE(Room_Current->views[1].cameraID, 0);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    // Each camera centres its square: red at port x 12..20 of view 0, green
    // at 12..20 of view 1 (screen 44..52).
    ExpectProbes({{12, 20, kRed}, {19, 27, kRed}, {11, 20, kBlue}, {20, 20, kBlue},
                  {44, 20, kGreen}, {51, 27, kGreen}, {43, 20, kBlue}, {52, 20, kBlue}},
                 "first frame");
    // Window pixels map through the views' cameras: view 1 is found under the
    // point, which its camera shows at the room's world point.
    int32_t roomX = 0, roomY = 0;
    EXPECT_EQ(View_FindScreenViewAt(44, 20, &roomX, &roomY, true), &Room_Current->views[1]);
    EXPECT_EQ(View_FindAtWindowPos(44, 20), 1);
    Window_PositionToRoom(44, 20, &roomX, &roomY, true);
    EXPECT_EQ(roomX, 86);
    EXPECT_EQ(roomY, 20);

    // Both move; the cameras follow within the frame.
    CInstance* red = Instance_FindById(kRedId);
    CInstance* green = Instance_FindById(kGreenId);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    red->SetPosition(60, 24);
    green->SetPosition(70, 24);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ExpectProbes({{12, 20, kRed}, {19, 27, kRed}, {44, 20, kGreen}, {51, 27, kGreen}, {11, 20, kBlue}},
                 "after moving");
    EXPECT_EQ(CallBuiltin("camera_get_view_x", {double(Room_Current->views[0].cameraID)}), 44.0);
    EXPECT_EQ(Room_Current->views[0].xview, 0.0f);  // the view rectangle stays

    // View 1 switched to a still camera over world x 50..82 from the next
    // frame: the red square (56..64) shows at port 6..14, screen 38..46.
    const double still = CallBuiltin("camera_create_view", {50, 0, 32, 48});
    green->SetPosition(120, 24);
    CallBuiltin("view_set_camera", {1, still});
    EXPECT_EQ(Room_Current->views[1].cameraID, int32_t(still));
    // Until now view 1 followed the green square, away from the red one.
    g_outsideView1 = 0;
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ExpectProbes({{38, 20, kRed}, {45, 27, kRed}, {37, 20, kBlue}, {46, 20, kBlue}}, "after the switch");
    EXPECT_EQ(g_outsideView1, 0);

    // The probe point leaves the still camera's area: its outside-view event.
    CInstance* probe = Instance_FindById(kProbeId);
    ASSERT_NE(probe, nullptr);
    probe->SetPosition(100, 24);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(g_outsideView1, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace room_gl_camera_tests
