// UI layers in the real runner, with no service faked: a game whose data
// carries a UILR chunk written by the data builder is started, its UI
// layers placed at the first room start, carried through a room change,
// taken down and placed again by a restart; layer_x, layer_get_x and
// layer_get_flexpanel_node reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace ui_layer_harness_test {

namespace {

using namespace vn::uilayer;
using databuild::UINodeDescription;

std::string g_stdout;
void Capture(const char* text) { g_stdout += text; }

UINodeDescription Node(int32_t type, std::vector<UINodeDescription> children = {}) {
    UINodeDescription node;
    node.type = type;
    node.children = std::move(children);
    return node;
}

// "hud" (GUI): a stretched sprite and sequence, a stretched text, an
// instance taking a new id, a panel with a sprite; "hidden" (view, not
// visible): an instance; "plain" (an ordinary layer): a sprite.
std::vector<UINodeDescription> Layers() {
    UINodeDescription sprite = Node(databuild::UI_NODE_SPRITE);
    sprite.asset = 0;
    sprite.angle = 45;
    sprite.stretchWidth = true;
    UINodeDescription sequence = Node(databuild::UI_NODE_SEQUENCE);
    sequence.angle = 30;
    sequence.stretchHeight = true;
    UINodeDescription text = Node(databuild::UI_NODE_TEXT);
    text.text = std::string("score");
    text.angle = 15;
    text.stretchWidth = true;
    UINodeDescription instance = Node(databuild::UI_NODE_INSTANCE);
    instance.x = 12;
    instance.angle = 20;
    UINodeDescription panel = Node(databuild::UI_NODE_PANEL, {Node(databuild::UI_NODE_SPRITE)});
    panel.name = std::string("box");
    UINodeDescription hud = Node(databuild::UI_NODE_LAYER, {sprite, sequence, text, instance, panel});
    hud.name = std::string("hud");
    hud.kind = 1;
    UINodeDescription hidden = Node(databuild::UI_NODE_LAYER, {Node(databuild::UI_NODE_INSTANCE)});
    hidden.name = std::string("hidden");
    hidden.kind = 2;
    hidden.visible = false;
    UINodeDescription plain = Node(databuild::UI_NODE_LAYER, {Node(databuild::UI_NODE_SPRITE)});
    plain.name = std::string("plain");
    plain.kind = 3;
    return {hud, hidden, plain};
}

// The room layers of the current room with this name.
int32_t LayersNamed(const char* name) {
    int32_t count = 0;
    for (RoomLayer* l = Room_Current->firstLayer; l; l = l->next) count += l->name != nullptr && std::string(l->name) == name;
    return count;
}

// Every room element id of a layer's tree, in tree order.
std::vector<int32_t> ElementIds(const UILayerContainer* c) {
    std::vector<int32_t> out;
    for (const auto& e : c->elements) out.push_back(e->roomElementId);
    for (size_t i = 0; i < YGNodeGetChildCount(c->node); ++i) {
        for (int32_t id : ElementIds(FlexPanel_GetContainer(YGNodeGetChild(c->node, i)))) out.push_back(id);
    }
    return out;
}

class UILayerHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_stdout.clear();
        previous_ = Console_SetStdoutSink(Capture);
        Run_ResetServices();
        databuild::ObjectDescription object;
        object.name = "obj_ui";
        databuild::Description game = OneRoomGame({object});
        databuild::RoomDescription second = (*game.rooms)[0];
        second.name = "rm_second";
        second.instances.clear();
        second.layers[0].instances.clear();
        game.rooms->push_back(second);
        game.header->roomOrder = {0, 1};
        game.header->lastInstanceId = 100001;
        game.uiLayers = Layers();
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options)) << g_stdout;
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    static UILayer* Hud() { return UILayer_FindByName("hud"); }
    static LayerElement* Element(const UILayerContainer* c, size_t i) { return c->elements[i]->RoomElement(); }
    static CInstance* PlacedInstance(const UILayerContainer* c, size_t i) {
        return Instance_FindById(static_cast<UILayerInstance*>(c->elements[i].get())->placedInstanceId);
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

TEST_F(UILayerHarness, PlacementMakesEveryLayerAndElementOnceAndTheRoomChangeCarriesThem) {
    ASSERT_EQ(UILayerList().size(), 3u);
    EXPECT_TRUE(uiLayersPlaced);
    UILayer* hud = Hud();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->roomLayer, nullptr);
    EXPECT_EQ(hud->roomLayer->layerClass, LAYER_CLASS_GUI);
    EXPECT_EQ(hud->roomLayer->depth, 1);
    EXPECT_EQ(UILayer_FindByRoomLayer(hud->roomLayer), hud);
    EXPECT_EQ(UILayer_FindByName("hidden")->roomLayer->layerClass, LAYER_CLASS_VIEW_UI);
    EXPECT_EQ(UILayer_FindByName("plain")->roomLayer->layerClass, LAYER_CLASS_ROOM);

    // Stretched sprites and sequences lose their angle; a text keeps it.
    auto* sprite = static_cast<LayerSpriteElement*>(Element(hud, 0));
    auto* sequence = static_cast<LayerSequenceElement*>(Element(hud, 1));
    auto* text = static_cast<LayerTextElement*>(Element(hud, 2));
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(sprite->angle, 0);
    EXPECT_EQ(sequence->angle, 0);
    EXPECT_EQ(text->angle, 15);
    EXPECT_STREQ(text->text, "score");
    EXPECT_EQ(sprite->uiElement, hud->elements[0].get());
    EXPECT_EQ(sprite->elementDepth, 10);
    EXPECT_EQ(text->elementDepth, 30);

    // The instance took a new id, sits on the GUI layer with no events run,
    // and is active; the hidden layer's instance is deactivated.
    CInstance* instance = PlacedInstance(hud, 3);
    ASSERT_NE(instance, nullptr);
    EXPECT_GT(instance->id, 100001);
    // Laid out at placement: its offset from the layer's box.
    EXPECT_EQ(instance->x, hud->layoutRect.left + 12);
    EXPECT_EQ(instance->imageAngle, 20);
    EXPECT_NE(instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER, 0u);
    EXPECT_EQ(instance->instanceFlags & (INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_CREATED), 0u);
    UILayer* hidden = UILayer_FindByName("hidden");
    CInstance* sleeper = PlacedInstance(hidden, 0);
    ASSERT_NE(sleeper, nullptr);
    EXPECT_FALSE(hidden->roomLayer->visible);
    EXPECT_NE(sleeper->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);

    const std::vector<int32_t> ids = ElementIds(hud);
    RoomLayer* const hudLayer = hud->roomLayer;
    const int32_t plainLayer = UILayer_FindByName("plain")->roomLayerId;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    Command_RoomGoto(1);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(Room_Current->name, "rm_second");
    // The UI-class layers came along with their elements; no second set.
    EXPECT_EQ(Hud(), hud);
    EXPECT_EQ(hud->roomLayer, hudLayer);
    EXPECT_EQ(Room_Current->FindLayerById(hud->roomLayerId), hudLayer);
    EXPECT_EQ(ElementIds(hud), ids);
    EXPECT_EQ(LayersNamed("hud"), 1);
    EXPECT_EQ(hudLayer->elementCount, 5);
    EXPECT_NE(Element(hud, 0), nullptr);
    EXPECT_EQ(PlacedInstance(hud, 3), instance);
    // The hidden layer's deactivated instance came along with its element.
    auto* sleeping = static_cast<LayerInstanceElement*>(Element(hidden, 0));
    ASSERT_NE(sleeping, nullptr);
    EXPECT_EQ(sleeping->instance, sleeper);
    EXPECT_EQ(PlacedInstance(hidden, 0), sleeper);
    EXPECT_NE(sleeper->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    // The ordinary layer stayed with the first room and is placed here anew.
    UILayer* plain = UILayer_FindByName("plain");
    EXPECT_EQ(LayersNamed("plain"), 1);
    ASSERT_NE(plain->LiveRoomLayer(), nullptr);
    EXPECT_NE(plain->roomLayerId, plainLayer);
    EXPECT_NE(Element(plain, 0), nullptr);
}

TEST_F(UILayerHarness, ARestartPlacesTheLayersAgainWithNewElementsAndInstanceIds) {
    UILayer* hud = Hud();
    const std::vector<int32_t> ids = ElementIds(hud);
    const int32_t instanceId = PlacedInstance(hud, 3)->id;
    const int32_t depth = hud->elements[2]->depth;
    Command_GameRestart();
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(UILayerList().size(), 3u);
    hud = Hud();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->LiveRoomLayer(), nullptr);
    EXPECT_EQ(LayersNamed("hud"), 1);
    const std::vector<int32_t> again = ElementIds(hud);
    ASSERT_EQ(again.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(again[i], -1) << i;
        EXPECT_NE(again[i], ids[i]) << i;
    }
    EXPECT_EQ(hud->elements[2]->depth, depth);
    CInstance* instance = PlacedInstance(hud, 3);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->id, instanceId);
    EXPECT_EQ(Instance_FindById(instanceId), nullptr);
}

TEST_F(UILayerHarness, VisibilityAndDepthsOfAContainerSubtree) {
    UILayer* hud = Hud();
    auto* box = FlexPanel_GetContainer(YGNodeGetChild(hud->node, 0));
    ASSERT_NE(box, nullptr);
    // A panel with display none keeps its subtree hidden when the layer is
    // shown.
    YGNodeStyleSetDisplay(box->node, YGDisplayNone);
    hud->SetVisible(true);
    EXPECT_FALSE(Element(box, 0)->shown);
    EXPECT_TRUE(Element(hud, 0)->shown);
    hud->SetVisible(false);
    EXPECT_FALSE(Element(hud, 0)->shown);
    YGNodeStyleSetDisplay(box->node, YGDisplayFlex);
    hud->SetVisible(true);
    EXPECT_TRUE(Element(box, 0)->shown);

    // Shifting changes the stored depths only.
    const int32_t roomDepth = Element(box, 0)->elementDepth;
    hud->ShiftElementDepths(5);
    EXPECT_EQ(box->elements[0]->depth, 55);
    EXPECT_EQ(hud->elements[0]->depth, 15);
    EXPECT_EQ(Element(box, 0)->elementDepth, roomDepth);
    EXPECT_EQ(hud->GetMaxElementDepth(), 45);
}

TEST_F(UILayerHarness, LayerBuiltInsReachTheUILayer) {
    UILayer* hud = Hud();
    std::vector<RValue> args{TextArgument("hud")};
    RValue node = CallRegistered("layer_get_flexpanel_node", args);
    EXPECT_EQ(RValue_Kind(&node), VALUE_REF);
    EXPECT_EQ(node.v64, RValue_MakeRef(REFTYPE_FLEXPANEL, uint32_t(FlexPanel_GetNodeId(hud->node))));
    RValue_Free(&node);
    RValue_Free(&args[0]);
    args[0] = TextArgument("HUD");
    RValue none = CallRegistered("layer_get_flexpanel_node", args);
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
    RValue_Free(&args[0]);

    const double layer = hud->roomLayer->id;
    RValue set = CallRegisteredTaking("layer_x", RealArguments({layer, 12.5}));
    RValue_Free(&set);
    set = CallRegisteredTaking("layer_y", RealArguments({layer, -3}));
    RValue_Free(&set);
    EXPECT_EQ(hud->offsetX, 12.5f);
    EXPECT_EQ(hud->offsetY, -3.0f);
    EXPECT_EQ(hud->roomLayer->xoffset, 0.0f);
    EXPECT_EQ(CallRegisteredReal("layer_get_x", {layer}), 12.5);
    EXPECT_EQ(CallRegisteredReal("layer_get_y", {layer}), -3);
}

}  // namespace

}  // namespace ui_layer_harness_test
