// UI layer layout in the real runner, with no service faked, on the null
// graphics device: the room drawing lays the UI layers out in every view
// pass and in the GUI pass; boxes are inclusive (a box of width w spans
// left to left + w - 1); anchors, stretch with the aspect ratio kept,
// wrapped texts, clipping panels, empty leaves, GUI maximise offsets,
// instances, hidden layers and the layer built-ins' relayouts are read back
// from the room elements and the device's draw record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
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
#include "runner/core/room.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/room/layer.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/ui/ui_layer_layout.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace ui_layout_harness_test {

namespace {

using namespace vn::uilayer;
using databuild::UIFlexValue;
using databuild::UINodeDescription;

constexpr int32_t kAnchorBottomRight = 8, kAnchorCustom = 9;

UINodeDescription Node(int32_t type, std::vector<UINodeDescription> children = {}) {
    UINodeDescription node;
    node.type = type;
    node.children = std::move(children);
    return node;
}

UIFlexValue Points(float value) { return UIFlexValue{value, 1}; }

UINodeDescription Panel(const char* name, float width, float height, std::vector<UINodeDescription> children) {
    UINodeDescription panel = Node(databuild::UI_NODE_PANEL, std::move(children));
    panel.name = std::string(name);
    if (width >= 0) panel.width = Points(width);
    if (height >= 0) panel.height = Points(height);
    return panel;
}

UINodeDescription SpriteNode(int32_t sprite) {
    UINodeDescription node = Node(databuild::UI_NODE_SPRITE);
    node.asset = sprite;
    return node;
}

UINodeDescription Layer(const char* name, int32_t kind, std::vector<UINodeDescription> children) {
    UINodeDescription layer = Node(databuild::UI_NODE_LAYER, std::move(children));
    layer.name = std::string(name);
    layer.kind = kind;
    layer.alignItems = 1;  // flex-start: children keep their own widths
    return layer;
}

constexpr const char* kLongText = "one two three four five six seven eight nine ten eleven twelve";

// "hud" (GUI) holds, in a column: "stretch" 200 x 100 with a 32 x 32 sprite
// stretched both ways keeping its aspect; "custom" 50 x 50 with a sprite
// anchored Custom at (7, 9); "wrap" 200 wide with a wrapped text at x scale
// 2 stretched horizontally; "clipA" 60 x 40 clipping, holding "pass"
// (80 x 80, not clipping, a sprite) holding "clipB" (100 x 20 at left 30,
// clipping, a sprite); "empty", no elements; "actor" 64 x 64 with the
// 32 x 16 instance stretched horizontally keeping its aspect; "blank" 30 x
// 30 with an empty text stretched both ways keeping its aspect; "seq"
// 100 x 100 with the 64 x 32 sequence stretched both ways keeping its aspect.
// "hidden" (GUI, not visible) holds a sprite at its bottom right.
std::vector<UINodeDescription> HudLayers() {
    UINodeDescription keep = SpriteNode(0);
    keep.stretchWidth = keep.stretchHeight = keep.keepAspect = true;
    UINodeDescription custom = SpriteNode(0);
    custom.flexAnchor = kAnchorCustom;
    custom.x = 7;
    custom.y = 9;
    UINodeDescription text = Node(databuild::UI_NODE_TEXT);
    text.text = std::string(kLongText);
    text.font = 0;
    text.wrap = true;
    text.stretchWidth = true;
    text.scaleX = 2;
    text.frameWidth = 1000;
    UINodeDescription clipB = Panel("clipB", 100, 20, {SpriteNode(0)});
    clipB.clipContent = true;
    clipB.marginLeft = Points(30);
    UINodeDescription pass = Panel("pass", 80, 80, {SpriteNode(0), clipB});
    UINodeDescription clipA = Panel("clipA", 60, 40, {pass});
    clipA.clipContent = true;
    UINodeDescription actor = Node(databuild::UI_NODE_INSTANCE);
    actor.objectIndex = 1;
    actor.stretchWidth = actor.keepAspect = true;
    UINodeDescription blank = Node(databuild::UI_NODE_TEXT);
    blank.text = std::string("");
    blank.font = 0;
    blank.stretchWidth = blank.stretchHeight = blank.keepAspect = true;
    UINodeDescription sequence = Node(databuild::UI_NODE_SEQUENCE);
    sequence.asset = 0;
    sequence.stretchWidth = sequence.stretchHeight = sequence.keepAspect = true;
    UINodeDescription hud = Layer("hud", 1,
                                  {Panel("stretch", 200, 100, {keep}), Panel("custom", 50, 50, {custom}),
                                   Panel("wrap", 200, -1, {text}), clipA, Panel("empty", -1, -1, {}),
                                   Panel("actor", 64, 64, {actor}), Panel("blank", 30, 30, {blank}),
                                   Panel("seq", 100, 100, {sequence})});
    UINodeDescription corner = SpriteNode(0);
    corner.flexAnchor = kAnchorBottomRight;
    UINodeDescription hidden = Layer("hidden", 1, {corner});
    hidden.visible = false;
    return {hud, hidden};
}

// A game with a 32 x 32 sprite, a 32 x 16 sprite for the object "obj_actor"
// (object 1) and a font, whose first room carries the UI layers.
databuild::Description Game(std::vector<UINodeDescription> layers) {
    databuild::ObjectDescription holder;
    holder.name = "obj_holder";
    databuild::ObjectDescription actor;
    actor.name = "obj_actor";
    actor.spriteWord = 1;
    databuild::Description game = OneRoomGame({holder});
    game.objects->push_back(actor);
    game.header->version = 17;
    game.header->lastInstanceId = 100001;
    databuild::Sprite square, bar;
    square.name = "spr_square";
    square.frames = {SolidImage(32, 32, 255, 0, 0)};
    bar.name = "spr_bar";
    bar.frames = {SolidImage(32, 16, 0, 255, 0)};
    game.sprites = std::vector<databuild::Sprite>{square, bar};
    databuild::FontDescription font;
    font.name = "fnt_body";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 14;
    game.fonts = std::vector<databuild::FontDescription>{font};
    databuild::SequenceDescription sequence;
    sequence.name = std::string("seq_banner");
    sequence.width = 64;
    sequence.height = 32;
    game.sequences = std::vector<databuild::SequenceDescription>{sequence};
    game.uiLayers = std::move(layers);
    return game;
}

// The container of the panel of that name under a layer.
UILayerContainer* PanelNamed(UILayer* layer, const char* name) {
    return FlexPanel_GetContainer(FlexPanel_FindNode(layer->node, name, 0));
}

template <typename T>
T* RoomElement(const UILayerContainer* c, size_t i) {
    return static_cast<T*>(c->elements[i]->RoomElement());
}

// A container's inclusive box in layer space, from the engine's results
// added up from the layer's origin.
LayoutRect BoxOf(const UILayerContainer* c, float originX, float originY) {
    float left = originX, top = originY;
    for (YGNodeRef n = c->node; n != nullptr; n = YGNodeGetOwner(n)) {
        left += YGNodeLayoutGetLeft(n);
        top += YGNodeLayoutGetTop(n);
    }
    return LayoutRect{left, top, left + YGNodeLayoutGetWidth(c->node) - 1, top + YGNodeLayoutGetHeight(c->node) - 1};
}

// The GUI rectangle's top-left corner.
void GuiOrigin(float* x, float* y) {
    int32_t gui[4] = {};
    Gui_GetRect(gui, nullptr, nullptr);
    *x = float(gui[0]);
    *y = float(gui[1]);
}

std::string g_stdout;
void Capture(const char* text) { g_stdout += text; }

class UILayoutHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_stdout.clear();
        previous_ = Console_SetStdoutSink(Capture);
        Run_ResetServices();
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    void Start(const databuild::Description& game) {
        HarnessOptions options;
        std::string error;
        options.gameData = databuild::Build(game, &error);
        ASSERT_FALSE(options.gameData.empty()) << error;
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << g_stdout;
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
    static UILayer* Hud() { return UILayer_FindByName("hud"); }

    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

TEST_F(UILayoutHarness, EveryElementKindIsPlacedInItsInclusiveBox) {
    ASSERT_NO_FATAL_FAILURE(Start(Game(HudLayers())));
    UILayer* hud = Hud();
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->laidOut);
    EXPECT_EQ(hud->layoutClass, LAYER_CLASS_GUI);
    float ox = 0, oy = 0;
    GuiOrigin(&ox, &oy);

    // 200 x 100: the box spans left to left + 199, top to top + 99. The
    // 32 x 32 sprite fits its height: scale 100 / 32 on both axes.
    UILayerContainer* stretch = PanelNamed(hud, "stretch");
    const LayoutRect sbox = BoxOf(stretch, ox, oy);
    EXPECT_EQ(sbox.right - sbox.left + 1, 200);
    EXPECT_EQ(sbox.bottom - sbox.top + 1, 100);
    auto* keep = RoomElement<LayerSpriteElement>(stretch, 0);
    ASSERT_NE(keep, nullptr);
    EXPECT_FLOAT_EQ(keep->xscale, 100.0f / 32.0f);
    EXPECT_FLOAT_EQ(keep->yscale, 100.0f / 32.0f);
    EXPECT_EQ(keep->x, sbox.left);
    EXPECT_EQ(keep->y, sbox.top);
    // The tiling area is the box, as width and height.
    EXPECT_EQ(keep->tileLeft, sbox.left);
    EXPECT_EQ(keep->tileWidth, 200);
    EXPECT_EQ(keep->tileHeight, 100);

    // Custom ignores the box: the element sits at its offsets.
    UILayerContainer* custom = PanelNamed(hud, "custom");
    EXPECT_GT(BoxOf(custom, ox, oy).top, 50);
    auto* fixed = RoomElement<LayerSpriteElement>(custom, 0);
    EXPECT_EQ(fixed->x, 7);
    EXPECT_EQ(fixed->y, 9);

    // The wrapped text keeps its x scale and wraps at box width / scale:
    // its panel is as tall as the wrapped lines, more than one line.
    UILayerContainer* wrap = PanelNamed(hud, "wrap");
    auto* text = RoomElement<LayerTextElement>(wrap, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->xscale, 2);
    EXPECT_EQ(text->frameWidth, 100);
    float oneLineW = 0, oneLineH = 0, wrappedW = 0, wrappedH = 0;
    GR_Text_MeasureWithFont(kLongText, 0, 0, 0, 0, &oneLineW, &oneLineH);
    static_cast<UILayerTextItem*>(wrap->elements[0].get())->GetTextSize(200, &wrappedW, &wrappedH);
    EXPECT_GT(oneLineW * 2, 200) << "the text must need wrapping";
    EXPECT_GT(wrappedH, oneLineH);
    EXPECT_LE(wrappedW, 200);
    EXPECT_NEAR(YGNodeLayoutGetHeight(wrap->node), wrappedH, 1);
    // Offered no width limit, the wrap width is as wide as it goes: one line.
    float freeW = 0, freeH = 0;
    static_cast<UILayerTextItem*>(wrap->elements[0].get())->GetTextSize(FLT_MAX, &freeW, &freeH);
    EXPECT_FLOAT_EQ(freeW, oneLineW * 2);
    EXPECT_FLOAT_EQ(freeH, oneLineH);

    // The sequence's own size (not its element's scale) is stretched: 100
    // wide, so 50 tall to keep 64 : 32.
    auto* banner = RoomElement<LayerSequenceElement>(PanelNamed(hud, "seq"), 0);
    ASSERT_NE(banner, nullptr);
    EXPECT_FLOAT_EQ(banner->xscale, 100.0f / 64.0f);
    EXPECT_FLOAT_EQ(banner->yscale, 50.0f / 32.0f);
    EXPECT_EQ(banner->x, BoxOf(PanelNamed(hud, "seq"), ox, oy).left);

    // An empty text has no size to stretch from: its scales stay finite.
    auto* blank = RoomElement<LayerTextElement>(PanelNamed(hud, "blank"), 0);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->xscale, 1);
    EXPECT_EQ(blank->yscale, 1);
    EXPECT_TRUE(std::isfinite(blank->frameWidth));
    EXPECT_TRUE(std::isfinite(blank->frameHeight));

    // An empty leaf measures (0, 0).
    UILayerContainer* empty = PanelNamed(hud, "empty");
    EXPECT_EQ(YGNodeLayoutGetWidth(empty->node), 0);
    EXPECT_EQ(YGNodeLayoutGetHeight(empty->node), 0);
    const YGSize none = UILayerContainer::MeasureNode(empty->node, NAN, YGMeasureModeUndefined, NAN,
                                                      YGMeasureModeUndefined);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);

    // The 32 x 16 instance stretched to the 64-wide box: scale 2 on both
    // axes, moved down to centre its 32 rows in the 64 of the box.
    UILayerContainer* actorPanel = PanelNamed(hud, "actor");
    const LayoutRect abox = BoxOf(actorPanel, ox, oy);
    auto* actor = static_cast<UILayerInstance*>(actorPanel->elements[0].get());
    CInstance* instance = Instance_FindById(actor->placedInstanceId);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->spriteIndex, 1);
    EXPECT_EQ(instance->imageXScale, 2);
    EXPECT_EQ(instance->imageYScale, 2);
    EXPECT_EQ(instance->x, abox.left);
    EXPECT_EQ(instance->y, abox.top + 16);
    // Its element found again by the instance when the id it kept is gone.
    const int32_t elementId = actor->roomElementId;
    actor->roomElementId = -1;
    instance->SetPosition(0, 0);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(actor->roomElementId, elementId);
    EXPECT_EQ(instance->y, abox.top + 16);
}

TEST_F(UILayoutHarness, ClippingPanelsClipEveryPanelBelowToTheIntersection) {
    ASSERT_NO_FATAL_FAILURE(Start(Game(HudLayers())));
    UILayer* hud = Hud();
    float ox = 0, oy = 0;
    GuiOrigin(&ox, &oy);
    UILayerContainer* clipA = PanelNamed(hud, "clipA");
    UILayerContainer* pass = PanelNamed(hud, "pass");
    UILayerContainer* clipB = PanelNamed(hud, "clipB");
    const LayoutRect a = BoxOf(clipA, ox, oy);
    const LayoutRect b = BoxOf(clipB, ox, oy);
    EXPECT_EQ(a.right - a.left + 1, 60);
    EXPECT_EQ(b.left, a.left + 30);
    EXPECT_EQ(b.right - b.left + 1, 100);
    // "pass" clips nothing of its own: its sprite is clipped to clipA.
    auto* outer = RoomElement<LayerSpriteElement>(pass, 0);
    ASSERT_NE(outer->clip, nullptr);
    EXPECT_EQ(outer->clip[0], a.left);
    EXPECT_EQ(outer->clip[2], a.right);
    EXPECT_EQ(outer->clip[3], a.bottom);
    // clipB's sprite gets the intersection of the two boxes.
    auto* inner = RoomElement<LayerSpriteElement>(clipB, 0);
    ASSERT_NE(inner->clip, nullptr);
    EXPECT_EQ(inner->clip[0], b.left);
    EXPECT_EQ(inner->clip[1], b.top);
    EXPECT_EQ(inner->clip[2], a.right);
    EXPECT_EQ(inner->clip[3], b.bottom);
    // Outside any clipping panel an element has no clip rectangle.
    EXPECT_EQ(RoomElement<LayerSpriteElement>(PanelNamed(hud, "stretch"), 0)->clip, nullptr);

    // The GUI pass draws the inner sprite under a scissor of that
    // intersection (one GUI unit a pixel here): w = right - left + 1.
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const int32_t want[4] = {int32_t(b.left), int32_t(b.top), int32_t(a.right - b.left + 1),
                             int32_t(b.bottom - b.top + 1)};
    bool found = false;
    for (const NullGfxDraw& d : device->Draws()) {
        if (d.scissor.left == want[0] && d.scissor.top == want[1] && d.scissor.right - d.scissor.left == want[2] &&
            d.scissor.bottom - d.scissor.top == want[3])
            found = true;
    }
    EXPECT_TRUE(found) << "no draw under the scissor of the intersection";
}

TEST_F(UILayoutHarness, GuiMaximiseOffsetsMoveEveryBox) {
    ASSERT_NO_FATAL_FAILURE(Start(Game(HudLayers())));
    UILayer* hud = Hud();
    auto* keep = RoomElement<LayerSpriteElement>(PanelNamed(hud, "stretch"), 0);
    auto* corner = RoomElement<LayerSpriteElement>(PanelNamed(hud, "clipB"), 0);
    float ox = 0, oy = 0;
    GuiOrigin(&ox, &oy);
    const float keepX = keep->x - ox, keepY = keep->y - oy, cornerX = corner->x - ox, cornerY = corner->y - oy;
    CallRegisteredReal("display_set_gui_maximise", {1, 1, 30, 40});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    GuiOrigin(&ox, &oy);
    EXPECT_EQ(keep->x, ox + 30 + keepX);
    EXPECT_EQ(keep->y, oy + 40 + keepY);
    EXPECT_EQ(corner->x, ox + 30 + cornerX);
    EXPECT_EQ(corner->y, oy + 40 + cornerY);
}

TEST_F(UILayoutHarness, AHiddenLayerIsLaidOutOnceThenWhenShown) {
    ASSERT_NO_FATAL_FAILURE(Start(Game(HudLayers())));
    UILayer* hidden = UILayer_FindByName("hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->laidOut);
    auto* corner = RoomElement<LayerSpriteElement>(hidden, 0);
    // Bottom right of the rectangle placement laid it out in (right - left
    // wide): its last column and row.
    const LayoutRect placed = hidden->layoutRect;
    EXPECT_EQ(corner->x, placed.right - 1);
    EXPECT_EQ(corner->y, placed.bottom - 1);
    CallRegisteredReal("display_set_gui_size", {320, 240});
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(corner->x, placed.right - 1) << "a hidden layer is not laid out again";
    EXPECT_EQ(hidden->layoutRect.right, placed.right);
    // The shown hud follows the new size meanwhile.
    EXPECT_EQ(Hud()->layoutRect.right, 320);
    const double layer = hidden->roomLayer->id;
    CallRegisteredReal("layer_set_visible", {layer, 1});
    EXPECT_EQ(corner->x, 319);
    EXPECT_EQ(corner->y, 239);
}

TEST_F(UILayoutHarness, LayerSpriteXAndTextXEndWhereAskedAfterTheNextLayout) {
    ASSERT_NO_FATAL_FAILURE(Start(Game(HudLayers())));
    UILayer* hud = Hud();
    auto* keep = RoomElement<LayerSpriteElement>(PanelNamed(hud, "stretch"), 0);
    const float x = keep->x, y = keep->y;
    CallRegisteredReal("layer_sprite_x", {double(keep->id), x + 25});
    // The position is the layout's: it moves at the next one.
    EXPECT_EQ(keep->x, x);
    CallRegisteredReal("layer_sprite_y", {double(keep->id), y - 5});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(keep->x, x + 25);
    EXPECT_EQ(keep->y, y - 5);
    EXPECT_EQ(CallRegisteredReal("layer_sprite_get_x", {double(keep->id)}), x + 25);

    auto* text = RoomElement<LayerTextElement>(PanelNamed(hud, "wrap"), 0);
    const float tx = text->x;
    CallRegisteredReal("layer_text_x", {double(text->id), tx + 12});
    CallRegisteredReal("layer_text_xscale", {double(text->id), 4});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(text->x, tx + 12);
    EXPECT_EQ(text->xscale, 4);
    EXPECT_EQ(text->frameWidth, 50);
}

TEST_F(UILayoutHarness, ElementsDestroyedByScriptCodeAreSkipped) {
    ASSERT_NO_FATAL_FAILURE(Start(Game(HudLayers())));
    UILayer* hud = Hud();
    UILayerContainer* custom = PanelNamed(hud, "custom");
    auto* actor = static_cast<UILayerInstance*>(PanelNamed(hud, "actor")->elements[0].get());
    CInstance* instance = Instance_FindById(actor->placedInstanceId);
    ASSERT_NE(instance, nullptr);
    CallRegisteredReal("layer_sprite_destroy", {double(custom->elements[0]->roomElementId)});
    CallRegisteredReal("instance_destroy", {double(instance->id)});
    // Laid out while both wait for their removal, then after it.
    UILayer_Relayout(hud);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(custom->elements[0]->RoomElement(), nullptr);
    EXPECT_EQ(Instance_FindById(actor->placedInstanceId), nullptr);
    EXPECT_EQ(actor->RoomElement(), nullptr);
    EXPECT_NE(RoomElement<LayerSpriteElement>(PanelNamed(hud, "stretch"), 0), nullptr);
}

// A room of two visible views, 320 x 240 and 200 x 100, with a view UI
// layer whose sprite sits at its bottom right.
databuild::Description TwoViewGame() {
    UINodeDescription corner = SpriteNode(0);
    corner.flexAnchor = kAnchorBottomRight;
    databuild::Description game = Game({Layer("views", 2, {corner})});
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.flags |= 1;
    room.views.resize(2);
    room.views[0].visible = true;
    room.views[0].wview = room.views[0].wport = 320;
    room.views[0].hview = room.views[0].hport = 240;
    room.views[1].visible = true;
    room.views[1].wview = room.views[1].wport = 200;
    room.views[1].hview = room.views[1].hport = 100;
    room.views[1].xport = 320;
    return game;
}

TEST_F(UILayoutHarness, AViewLayerIsLaidOutInEachViewAndTheLastLayoutStays) {
    ASSERT_NO_FATAL_FAILURE(Start(TwoViewGame()));
    UILayer* views = UILayer_FindByName("views");
    ASSERT_NE(views, nullptr);
    auto* corner = RoomElement<LayerSpriteElement>(views, 0);
    ASSERT_NE(corner, nullptr);
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    // The second view's layout stays: its last column and row.
    EXPECT_EQ(corner->x, 199);
    EXPECT_EQ(corner->y, 99);
    EXPECT_EQ(views->layoutRect.right, 200);

    // Drawn once a view, each time at that view's bottom right.
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    const GPUTexture* texture = GR_Texture_GetD3D(sprite->GetTPE(0)->textureId);
    ASSERT_TRUE(texture != nullptr && texture->d3d != nullptr);
    const uint64_t id = NullGfxDevice::IdOf(texture->d3d->texture.get());
    std::vector<float> lefts;
    for (const NullGfxDraw& d : device->Draws()) {
        if (d.textures[0] != id || d.stride != sizeof(VertexTexColourPos) || d.vertices.empty()) continue;
        float least = FLT_MAX;
        for (size_t at = 0; at + sizeof(VertexTexColourPos) <= d.vertices.size(); at += sizeof(VertexTexColourPos)) {
            VertexTexColourPos v;
            std::memcpy(&v, d.vertices.data() + at, sizeof v);
            least = std::min(least, v.x);
        }
        lefts.push_back(least);
    }
    EXPECT_EQ(lefts, (std::vector<float>{319, 199}));
}

}  // namespace

}  // namespace ui_layout_harness_test
