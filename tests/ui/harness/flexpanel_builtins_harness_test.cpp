// The flexpanel_* built-ins in the real runner, with no service faked, on
// the null graphics device: a game object's step code builds a panel from
// JSON text with a sprite and an instance element and inserts it under a
// placed GUI layer's node; both are made in the layer's room layer just
// below the layer's own elements, the instance with its pre-create and
// create events, and the frame's GUI pass lays them out and draws the
// sprite in the panel's box; its display style hides and shows them. A node of the placed layer that was never laid
// out is laid out on demand when its position is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/room/layer.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

namespace flexpanel_builtins_harness_test {

namespace {

using namespace vn::uilayer;
using databuild::UINodeDescription;

constexpr const char* kAddedPanel = R"({"name": "added", "width": 48, "height": 40, "marginLeft": 20,
    "layerElements": [{"type": "Sprite", "spriteIndex": 1},
                      {"type": "Instance", "instanceObjectIndex": 1}]})";

// The step code of "obj_holder" on the frame it is armed for: the panel
// made from JSON text and inserted first under the "hud" layer's node.
bool g_armed = false;
std::vector<std::string> g_events;

RValue CallTaking(const char* name, std::vector<RValue> args) { return CallRegisteredTaking(name, std::move(args)); }

void StepEvent(CInstance*, CInstance*) {
    if (!g_armed) return;
    g_armed = false;
    RValue panel = CallTaking("flexpanel_create_node", {TextArgument(kAddedPanel)});
    RValue hud = CallTaking("layer_get_flexpanel_node", {TextArgument("hud")});
    RValue done = CallTaking("flexpanel_node_insert_child", {hud, panel, RealArgument(0)});
    RValue_Free(&done);
}

void PreCreateEvent(CInstance* self, CInstance*) { g_events.push_back("pre-create " + std::to_string(self->id)); }
void CreateEvent(CInstance* self, CInstance*) { g_events.push_back("create " + std::to_string(self->id)); }

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_obj_holder_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
    {"vnl_Event_obj_actor_pre_create", reinterpret_cast<CompiledFunction>(PreCreateEvent), nullptr},
    {"vnl_Event_obj_actor_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// "hud" (GUI) with one sprite of its own and an empty 10 x 16 panel "box"
// (laid out in a column); sprites 0 (16 x 16) and 1
// (8 x 8), the holder object and "obj_actor" with its two events.
databuild::Description Game() {
    UINodeDescription sprite;
    sprite.type = databuild::UI_NODE_SPRITE;
    sprite.asset = 0;
    UINodeDescription box;
    box.type = databuild::UI_NODE_PANEL;
    box.name = std::string("box");
    box.width = databuild::UIFlexValue{10, 1};
    box.height = databuild::UIFlexValue{16, 1};
    UINodeDescription hud;
    hud.type = databuild::UI_NODE_LAYER;
    hud.children = {sprite, box};
    hud.name = std::string("hud");
    hud.kind = 1;
    hud.alignItems = 1;  // flex-start: the panel keeps its own width

    databuild::ObjectDescription holder;
    holder.name = "obj_holder";
    holder.events = {{3, 0, 0}};
    databuild::ObjectDescription actor;
    actor.name = "obj_actor";
    actor.events = {{14, 0, 1}, {0, 0, 2}};
    databuild::Description game = OneRoomGame({holder});
    game.objects->push_back(actor);
    game.header->version = 17;
    game.header->lastInstanceId = 100001;
    databuild::Sprite square, small;
    square.name = "spr_square";
    square.frames = {SolidImage(16, 16, 255, 0, 0)};
    small.name = "spr_small";
    small.frames = {SolidImage(8, 8, 0, 0, 255)};
    game.sprites = std::vector<databuild::Sprite>{square, small};
    game.uiLayers = std::vector<UINodeDescription>{hud};
    return game;
}

std::string g_stdout;
void Capture(const char* text) { g_stdout += text; }

class FlexPanelBuiltinsHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_stdout.clear();
        g_events.clear();
        previous_ = Console_SetStdoutSink(Capture);
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        HarnessOptions options;
        std::string error;
        options.gameData = databuild::Build(Game(), &error);
        ASSERT_FALSE(options.gameData.empty()) << error;
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << g_stdout;
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
    void TearDown() override {
        g_armed = false;
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    static UILayer* Hud() { return UILayer_FindByName("hud"); }
    // The flexpanel_node_layout_get_position struct of a node, not relative.
    static RValue Position(YGNodeRef node) {
        RValue ref{};
        RValue_InitRef(&ref, REFTYPE_FLEXPANEL, FlexPanel_GetNodeId(node));
        return CallTaking("flexpanel_node_layout_get_position", {ref, RealArgument(0)});
    }
    static float Member(const RValue& s, const char* name) {
        const RValue* m = s.obj != nullptr ? s.obj->FindMemberByName(name) : nullptr;
        return m != nullptr ? float(m->real) : -1.0f;
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

TEST_F(FlexPanelBuiltinsHarness, StepCodeInsertsAPanelWhoseElementsAreMadeAndLaidOut) {
    UILayer* hud = Hud();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->laidOut);
    const int32_t layerDepth = hud->GetMaxElementDepth();
    ASSERT_GT(layerDepth, 0);
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);

    g_armed = true;
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_FALSE(g_armed);
    EXPECT_EQ(g_stdout.find("ERROR"), std::string::npos) << g_stdout;

    YGNodeRef added = FlexPanel_FindNode(hud->node, "added", 0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(YGNodeGetChild(hud->node, 0), added);
    EXPECT_EQ(YGNodeGetChildCount(hud->node), 2u);
    UILayerContainer* panel = FlexPanel_GetContainer(added);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->elements.size(), 2u);

    // Both elements are on the layer's room layer, one below its own.
    LayerElement* sprite = panel->elements[0]->RoomElement();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->layer, hud->LiveRoomLayer());
    EXPECT_EQ(sprite->elementDepth, layerDepth - 1);
    auto* actor = static_cast<UILayerInstance*>(panel->elements[1].get());
    CInstance* instance = Instance_FindById(actor->placedInstanceId);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(actor->depth, layerDepth - 1);
    ASSERT_NE(actor->RoomElement(), nullptr);
    EXPECT_EQ(actor->RoomElement()->elementDepth, layerDepth - 1);
    EXPECT_EQ(actor->RoomElement()->layer, hud->LiveRoomLayer());
    const std::string id = std::to_string(instance->id);
    EXPECT_EQ(g_events, (std::vector<std::string>{"pre-create " + id, "create " + id}));

    // Laid out: the panel's 48 x 40 box 20 in from the layer's left, the
    // instance at its top-left and the sprite drawn there.
    RValue box = Position(added);
    EXPECT_EQ(Member(box, "width"), 48);
    EXPECT_EQ(Member(box, "height"), 40);
    EXPECT_EQ(Member(box, "left"), 20);
    RValue_Free(&box);
    int32_t gui[4] = {};
    Gui_GetRect(gui, nullptr, nullptr);
    const float left = float(gui[0]) + 20 + YGNodeLayoutGetLeft(hud->node);
    const float top = float(gui[1]) + YGNodeLayoutGetTop(hud->node) + YGNodeLayoutGetTop(added);
    EXPECT_EQ(instance->x, left);
    EXPECT_EQ(instance->y, top);
    const GPUTexture* texture = GR_Texture_GetD3D(Sprite_Get(1)->GetTPE(0)->textureId);
    ASSERT_TRUE(texture != nullptr && texture->d3d != nullptr);
    const uint64_t page = NullGfxDevice::IdOf(texture->d3d->texture.get());
    bool cornerDrawn = false;
    for (const NullGfxDraw& d : device->Draws()) {
        if (d.textures[0] != page || d.stride != sizeof(VertexTexColourPos)) continue;
        for (size_t at = 0; at + sizeof(VertexTexColourPos) <= d.vertices.size(); at += sizeof(VertexTexColourPos)) {
            VertexTexColourPos v;
            std::memcpy(&v, d.vertices.data() + at, sizeof v);
            cornerDrawn = cornerDrawn || (v.x == left && v.y == top);
        }
    }
    EXPECT_TRUE(cornerDrawn) << "no sprite vertex at " << left << ", " << top;

    // Display none hides the panel's room elements, display flex shows them.
    for (const double display : {1.0, 0.0}) {
        RValue ref{};
        RValue_InitRef(&ref, REFTYPE_FLEXPANEL, FlexPanel_GetNodeId(added));
        RValue done = CallTaking("flexpanel_node_style_set_display", {ref, RealArgument(display)});
        RValue_Free(&done);
        EXPECT_EQ(sprite->shown, display == 0.0);
        EXPECT_EQ(actor->RoomElement()->shown, display == 0.0);
    }
}

TEST_F(FlexPanelBuiltinsHarness, ANeverLaidOutNodeOfAPlacedGuiLayerIsLaidOutOnDemand) {
    UILayer* hud = Hud();
    ASSERT_NE(hud, nullptr);
    RValue made = CallTaking("flexpanel_create_node", {TextArgument(R"({"width": 30, "height": 20, "marginTop": 6})")});
    YGNodeRef node = FlexPanel_NodeById(RValue_RefIndex(&made));
    ASSERT_NE(node, nullptr);
    // Attached by the engine alone, as a tree changed outside the built-ins
    // would be: nothing has laid it out.
    YGNodeInsertChild(hud->node, node, 1);  // after "box"
    ASSERT_EQ(YGNodeGetOwner(node), hud->node);
    ASSERT_TRUE(std::isnan(YGNodeLayoutGetWidth(node)));
    RValue box = Position(node);
    EXPECT_EQ(Member(box, "width"), 30);
    EXPECT_EQ(Member(box, "height"), 20);
    EXPECT_EQ(Member(box, "top"), YGNodeLayoutGetTop(hud->node) + 16 + 6) << "below the 16-high panel";
    RValue_Free(&box);
    EXPECT_EQ(hud->layoutClass, LAYER_CLASS_GUI);
}

}  // namespace

}  // namespace flexpanel_builtins_harness_test
