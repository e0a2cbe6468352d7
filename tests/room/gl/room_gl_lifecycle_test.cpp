// Room life-cycle faults that show while frames are drawn on the OpenGL
// device, through the harness.
#include "tests/room/lifecycle_support.h"

#include <cstring>

#include "runner/core/gc.h"
#include "runner/gfx/gfx_device.h"
#include "runner/room/layer.h"
#include "runner/room/room_draw.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace room_gl_lifecycle_tests {

namespace {

using namespace lifecycle;

class LifecycleGl : public LifecycleRun {
protected:
    void SetUp() override { SetUpRun(true); }
};

// An instance that writes `layer` (with no layer move installed, only the
// variable changes) and is then destroyed leaves no element behind on the
// layer it is drawn from.
TEST_F(LifecycleGl, LayerWriteThenDestroyLeavesNoElementBehind) {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{ObjectA()};
    databuild::RoomDescription room;
    room.name = "rm_first";
    room.instances = {Record(100001, 0), Record(100002, 0)};
    room.layers = {InstanceLayer("Above", 1, 0, {100001, 100002}), InstanceLayer("Below", 2, 10, {})};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance* self) {
        if (self->id != 100001) return;
        vnl::Set(f, vnl_var_layer, 2.0);
        Instance_Destroy(self);
    };
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(harness_.StepFrames(1), 1);
    // The destroyed instance's memory goes back at once, so that a frame
    // drawn from a stale element reads freed memory.
    GC_CollectAll();
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_NE(Room_Current, nullptr);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Room_Current->instanceElementMap.Get(100001), nullptr);
    EXPECT_NE(Room_Current->instanceElementMap.Get(100002), nullptr);
    EXPECT_EQ(Text().find("integrity"), std::string::npos) << Text();
    EXPECT_EQ(harness_.Stop(), 0);
}

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;

// A view UI layer is placed in the port as the view pass placed it: two
// 16 x 12 ports, (0, 0) and (16, 12), scale by 2 onto the 64 x 48 surface,
// so the second view's UI layer starts at (32, 24) and its 4 x 4 red sprite
// at (0, 0) covers 8 x 8 pixels there.
TEST_F(LifecycleGl, ViewUILayerLandsInTheScaledPort) {
    databuild::Description game = RoomGl_Game();
    databuild::Sprite red;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(4, 255, 0, 0)};
    game.sprites = std::vector<databuild::Sprite>{red};
    databuild::ObjectDescription a = ObjectA();
    databuild::ObjectDescription b = ObjectB();
    b.spriteWord = 0;
    game.objects = std::vector<databuild::ObjectDescription>{a, b};
    databuild::RoomDescription room;
    room.name = "rm_views";
    room.width = 64;
    room.height = 48;
    room.flags = 1;
    databuild::RoomViewRecord view;
    view.visible = true;
    view.wview = 16;
    view.hview = 12;
    view.wport = 32;
    view.hport = 24;
    databuild::RoomViewRecord second = view;
    second.xport = 32;
    second.yport = 24;
    room.views = {view, second};
    // The header's last id leaves 100001 to the instance made at run time.
    room.instances = {Record(200001, 0)};
    const databuild::LayerRecord background = RoomGl_BackgroundLayer(kBlue);
    room.layers = {InstanceLayer("Instances", 2, 0, {200001}), background};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    // The room sizes the screen from its ports (64 x 48) at its start; the
    // ports then shrink to half, so the application surface is drawn at 2x.
    g_hooks["Object_obj_a_Create_0"] = [](vnl::Frame&, CInstance*) {
        for (size_t i = 0; i < 2; ++i) {
            RoomView& port = Room_Current->views[i];
            port.xport = int32_t(16 * i);
            port.yport = int32_t(12 * i);
            port.wport = 16;
            port.hport = 12;
        }
        RoomLayer* ui = Room_Current->CreateLayer(-100, "ui", LAYER_CLASS_VIEW_UI);
        Room_Current->CreateInstanceOnLayer(0, 0, ui, 1);
    };
    ASSERT_TRUE(Start(game));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_FLOAT_EQ(Room_GetPortScaleX(), 2.0f);
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {32, 24, kRed}, {39, 31, kRed}, {40, 24, kBlue}, {32, 32, kBlue},  // the second view's
        {0, 0, kRed},   {7, 7, kRed},   {8, 0, kBlue},                      // the first view's
        {16, 12, kBlue}, {19, 15, kBlue},  // where the unscaled port would put it
    };
    for (const Probe& p : probes)
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace room_gl_lifecycle_tests
