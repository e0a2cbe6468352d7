// UI-layer elements in struct form and node structs in the real runner,
// with no service faked, on the null graphics device: element structs read
// into panels (defaults, anchors, required keys, misspelt members, refused
// references, errors thrown or only flagged), elements written back and
// read again, and a game object's step code that writes the UI layer's node
// as a struct and hides a panel with {"display": "none"}, which the next
// frame's draw record shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/room/layer.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tests/support/solid_image.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace flex_struct_harness_test {

namespace {

using namespace vn::uilayer;
using databuild::UINodeDescription;

// Only the type and the children are set here; the other fields keep the description's defaults,
// and Game() then overrides the ones a test looks at. The children come in by value, so they can
// be moved into the node.
UINodeDescription Node(int32_t type, std::vector<UINodeDescription> children = {}) {
    UINodeDescription node;
    node.type = type;
    node.children = std::move(children);
    return node;
}

// The step code of "obj_holder" on the frame it is armed for: the UI
// layer's node through layer_get_flexpanel_node, written as a struct, then
// {"display": "none"} applied to its panel "box".
bool g_armed = false;
// Filled by StepEvent during a frame and read by the test after StepFrames returns. The test that
// armed the step also releases it, through ObjectContainer_Remove and RValue_Free.
RValue g_written;
void StepEvent(CInstance*, CInstance*) {
    if (!g_armed) return;
    // Cleared before any work, so the code below runs for one frame only, even when it returns
    // early. The test reads the cleared flag as proof that the step event ran.
    g_armed = false;
    std::vector<RValue> args{TextArgument("hud")};
    RValue ref = CallRegistered("layer_get_flexpanel_node", args);
    // The argument is a value made here, so it is freed here once the call has returned; the
    // result in ref is freed separately, after the node has been resolved from it.
    RValue_Free(&args[0]);
    YGNodeRef hud = FlexPanel_GetNodeArg(&ref, 1, 0, true);
    RValue_Free(&ref);
    // On this return g_written stays unwritten, which the test notices when it checks that the
    // value is an object.
    if (hud == nullptr) return;
    FlexPanel_NodeToStruct(hud, &g_written);
    // The struct is held by a plain C++ global that outlives this event, so it is registered with
    // the object container until the test has read it.
    ObjectContainer_Add(g_written.obj);
    // Applied after the struct was written, so g_written describes the layer as it was before the
    // box was hidden.
    FlexPanel_JsonToNode(FlexPanel_FindNode(hud, "box", 0), R"({"display": "none"})");
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_obj_holder_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

// Set as the descriptor callback before the harness starts. The table has static storage, so the
// pointer handed over stays valid for the whole run.
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// "hud" (GUI): a sprite, a text, an instance of "obj_actor" and a panel
// "box" with two sprites; the game has a 16 x 16 sprite, a font, a 64 x 32
// sequence and the two objects.
databuild::Description Game() {
    // The fields set on this sprite are the ones WrittenElementsReadBackEqual compares after a
    // round trip. Values that differ from what a reader fills in by itself make a dropped member
    // show up there.
    UINodeDescription sprite = Node(databuild::UI_NODE_SPRITE);
    sprite.asset = 0;
    sprite.x = 4;
    sprite.scaleX = 2;
    sprite.flexAnchor = 5;
    sprite.stretchWidth = true;
    sprite.colour = 0x80FF00FF;
    sprite.elementName = std::string("icon");
    UINodeDescription text = Node(databuild::UI_NODE_TEXT);
    text.text = std::string("score");
    text.font = 0;
    text.wrap = true;
    text.frameWidth = 90;
    UINodeDescription instance = Node(databuild::UI_NODE_INSTANCE);
    instance.objectIndex = 1;
    instance.y = 6;
    instance.colour = 0xFF00FF00;
    UINodeDescription sequence = Node(databuild::UI_NODE_SEQUENCE);
    sequence.asset = 0;
    sequence.scaleY = 3;
    // The two sprites are 16 wide and 40 apart in x, so they do not overlap. They are the ones
    // that StepCodeWritesTheLayerAndHidesAPanel expects to vanish from the draw record.
    UINodeDescription box = Node(databuild::UI_NODE_PANEL, {Node(databuild::UI_NODE_SPRITE), Node(databuild::UI_NODE_SPRITE)});
    box.children[0].asset = 0;
    box.children[1].asset = 0;
    box.children[1].x = 40;
    box.name = std::string("box");
    // The order matters: the tests index the layer's elements as 0 sprite, 1 text, 2 instance and
    // 3 sequence. The box is a child node and not an element, so the layer has four elements and
    // one entry under "nodes".
    UINodeDescription hud = Node(databuild::UI_NODE_LAYER, {sprite, text, instance, sequence, box});
    hud.name = std::string("hud");
    hud.kind = 1;

    databuild::ObjectDescription holder;
    holder.name = "obj_holder";
    holder.events = {{3, 0, 0}};
    databuild::ObjectDescription actor;
    actor.name = "obj_actor";
    databuild::Description game = OneRoomGame({holder});
    // The actor is appended after the holder, which gives it object index 1, the index that the
    // instance node above and the JSON in the tests use.
    game.objects->push_back(actor);
    game.header->version = 17;
    game.header->lastInstanceId = 100001;
    databuild::Sprite square;
    square.name = "spr_square";
    square.frames = {SolidImage(16, 16, 255, 0, 0)};
    game.sprites = std::vector<databuild::Sprite>{square};
    databuild::FontDescription font;
    font.name = "fnt_body";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 12;
    game.fonts = std::vector<databuild::FontDescription>{font};
    databuild::SequenceDescription banner;
    banner.name = std::string("seq_banner");
    banner.width = 64;
    banner.height = 32;
    game.sequences = std::vector<databuild::SequenceDescription>{banner};
    game.uiLayers = std::vector<UINodeDescription>{hud};
    return game;
}

std::string g_stdout;
// Appends, so g_stdout holds all console text since SetUp cleared it; SetUp prints it when the
// runner fails to start.
void Capture(const char* text) { g_stdout += text; }

// Runs a whole game for each test: SetUp builds the data, starts the runner and steps one frame,
// so a test body begins with a loaded room and the "hud" layer. TearDown undoes the global hooks
// in turn, so that the next test starts from the same state.
class FlexStructHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_stdout.clear();
        previous_ = Console_SetStdoutSink(Capture);
        // Services are reset before the descriptor callback is set and the harness started, so
        // that nothing set by an earlier test is still in place when this game loads.
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        HarnessOptions options;
        std::string error;
        options.gameData = databuild::Build(Game(), &error);
        // A failed build is recognised by its empty data, with the reason in error.
        ASSERT_FALSE(options.gameData.empty()) << error;
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << g_stdout;
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave the step armed; without this the next
        // test's first frame would run it.
        g_armed = false;
        // TearDown also runs when an assertion in SetUp failed, so the harness may never have
        // started.
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        // Put back last, so that text printed while the runner stops still goes to Capture.
        Console_SetStdoutSink(previous_);
    }
    // A new panel node with the JSON's "layerElements" read into its container.
    static UILayerContainer* Panel(const std::string& elements) {
        // The tests do not free the nodes they create; they are left for the runner's shutdown in
        // TearDown.
        YGNodeRef node = FlexPanel_CreateNode(nullptr);
        // The argument is the text of a JSON array, so "[...]" becomes {"layerElements": [...]}.
        // The container exists only once the node has been given elements, hence it is fetched
        // afterwards.
        FlexPanel_JsonToNode(node, (R"({"layerElements": )" + elements + "}").c_str());
        return FlexPanel_GetContainer(node);
    }
    static UILayer* Hud() { return UILayer_FindByName("hud"); }

    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

TEST_F(FlexStructHarness, ElementStructsReadWithTheirDefaultsAndChecks) {
    UILayerContainer* panel = Panel(R"([
        {"type": "Sprite", "spriteIndex": 0},
        {"type": "Sprite", "spriteIndex": 0, "flexAnchor": "MiddleCentre", "elementId": 99, "elementOrder": 7},
        {"type": "Instance", "instanceObjectIndex": 1, "instanceId": 5},
        {"type": "Text", "textFontIndex": 0, "textText": "hi", "textWrapMode": 2},
        {"type": "Sequence", "sequenceIndex": 0, "sequenceHeadPosition": 3}])");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->elements.size(), 5u);
    // The elements keep the order of the JSON array, and that order is what makes each static_cast
    // below match the real element type.
    const auto* plain = static_cast<UILayerSpriteGraphic*>(panel->elements[0].get());
    EXPECT_EQ(plain->depth, 0);
    EXPECT_EQ(plain->data.elementOrder, 0);
    EXPECT_EQ(plain->data.colour, 0xFFFFFFFFu);
    EXPECT_EQ(plain->data.flex.flexAnchor, Origin::TopLeft);
    EXPECT_EQ(plain->data.elementName, nullptr);
    EXPECT_EQ(plain->roomElementId, -1);
    const auto* centred = static_cast<UILayerSpriteGraphic*>(panel->elements[1].get());
    EXPECT_EQ(int32_t(centred->data.flex.flexAnchor), 4);
    // The given elementOrder of 7 arrives as the depth, while the elementId of 99 is ignored: the
    // room element id stays at -1 because the element has not been placed.
    EXPECT_EQ(centred->depth, 7);
    EXPECT_EQ(centred->roomElementId, -1);
    const auto* instance = static_cast<UILayerInstance*>(panel->elements[2].get());
    EXPECT_EQ(instance->data.instanceColour, 0u) << "no colour: alpha 0";
    EXPECT_EQ(instance->data.instanceImageIndex, 1);
    // The JSON asked for instance 5, yet an id in the struct is not taken over; both ids stay -1.
    EXPECT_EQ(instance->data.instanceId, -1);
    EXPECT_EQ(instance->placedInstanceId, -1);
    EXPECT_EQ(instance->data.creationCode, -1);
    const auto* text = static_cast<UILayerTextItem*>(panel->elements[3].get());
    EXPECT_EQ(text->data.textText, "hi");
    // The wrap mode is held as a flag, so the 2 in the JSON reads as true.
    EXPECT_TRUE(text->data.textWrapMode);
    EXPECT_EQ(text->data.textColour, 0u);
    EXPECT_EQ(static_cast<UILayerSequenceGraphic*>(panel->elements[4].get())->data.imageIndex, 3);

    struct Case {
        const char* element;
        const char* message;  // null: any reference error
    };
    // The first six cases fail on the struct itself and have a fixed message. In the last three
    // the struct is well formed but the index is beyond the game's one sprite, one sequence and
    // two objects.
    const Case refused[] = {
        {R"({"type": "Sprite", "spriteIndex": 0, "flexAnchor": "MiddleCenter"})",
         "Invalid enum constant 'MiddleCenter' in flexpanel struct"},
        {R"({"type": "Sprite", "spriteIndex": 0, "spriteScalex": 2})",
         "Unknown property 'spriteScalex' in flexpanel element data"},
        {R"({"type": "Widget"})", "Unknown layer element type 'Widget' in flexpanel element data"},
        {R"({"spriteIndex": 0})", "Required key 'type' missing in flexpanel struct"},
        {R"({"type": "Text", "textFontIndex": 0})", "Required key 'textText' missing in flexpanel struct"},
        {R"({"type": "Instance"})", "Required key 'instanceObjectIndex' missing in flexpanel struct"},
        {R"({"type": "Sprite", "spriteIndex": 99})", nullptr},
        {R"({"type": "Sequence", "sequenceIndex": 4})", nullptr},
        {R"({"type": "Instance", "instanceObjectIndex": 40})", nullptr},
    };
    for (const Case& c : refused) {
        // Thrown, the error leaves the node without the panel that was
        // being built (its first, good element goes with it).
        YGNodeRef node = FlexPanel_CreateNode(nullptr);
        // A good element goes first so that the panel already holds something when the second one
        // raises its error.
        const std::string json = std::string(R"({"layerElements": [{"type": "Sprite", "spriteIndex": 0}, )") +
                                 c.element + "]}";
        const std::string message = RaisedMessage([&] { FlexPanel_JsonToNode(node, json.c_str()); });
        EXPECT_EQ(FlexPanel_GetContainer(node), nullptr) << c.element;
        if (c.message != nullptr) {
            EXPECT_EQ(message, c.message) << c.element;
        } else {
            // RaisedMessage gives an empty string when nothing was raised, so this asks only that
            // some error came.
            EXPECT_NE(message, "") << c.element;
        }
    }
}

TEST_F(FlexStructHarness, ErrorsThatOnlyFlagLeaveTheFaultyElementOut) {
    // With this flag set an error is recorded in pending instead of thrown, so reading goes on to
    // the elements after the faulty one. It is global and has to be cleared before other code
    // runs.
    g_VMErrorState.suppressed = true;
    UILayerContainer* panel = Panel(R"([
        {"type": "Sprite", "spriteIndex": 0, "spriteOffsetX": 1},
        {"type": "Sprite", "spriteIndex": 0, "flexAnchor": "Middle"},
        {"type": "Text", "textFontIndex": 0},
        {"type": "Sprite", "spriteIndex": 0, "spriteOffsetX": 3, "spriteScalex": 1}])");
    g_VMErrorState.suppressed = false;
    EXPECT_TRUE(g_VMErrorState.pending);
    // The flagged error was expected; it is cleared so that it does not carry over into the rest
    // of the run.
    g_VMErrorState.pending = false;
    ASSERT_NE(panel, nullptr);
    // The misspelt member is reported after its element was built.
    ASSERT_EQ(panel->elements.size(), 2u);
    // Of the four, the second (bad enum name) and the third (no textText) are left out. The first
    // and the fourth remain, told apart by their offsets of 1 and 3, and so the fourth sits at
    // index 1.
    EXPECT_EQ(static_cast<UILayerSpriteGraphic*>(panel->elements[0].get())->data.offsetX, 1);
    EXPECT_EQ(static_cast<UILayerSpriteGraphic*>(panel->elements[1].get())->data.offsetX, 3);
}

TEST_F(FlexStructHarness, WrittenElementsReadBackEqual) {
    UILayer* hud = Hud();
    ASSERT_NE(hud, nullptr);
    RValue array;
    hud->ElementsToArray(&array);
    ASSERT_EQ(Array_Length(&array), 4);
    // The written ids are those of the placed elements and instance.
    const RValue* first = Array_GetElement(&array, 0);
    const RValue* id = first->obj->FindMemberByName("elementId");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->real, hud->elements[0]->roomElementId);
    const RValue* placed = Array_GetElement(&array, 2)->obj->FindMemberByName("instanceId");
    ASSERT_NE(placed, nullptr);
    // The instance id is written as a reference, so its index is taken out with RValue_RefIndex,
    // unlike the element id above, which is a plain real.
    EXPECT_EQ(RValue_RefIndex(placed), static_cast<UILayerInstance*>(hud->elements[2].get())->placedInstanceId);

    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    auto* panel = new UILayerFlexPanel(node, &array, false);
    // The panel was built directly and not through FlexPanel_JsonToNode, so it must be attached to
    // the node's context by hand for the node to know its container.
    FlexPanel_GetContext(node)->container = panel;
    // Freed before the comparisons, so they look at what the panel itself holds after the array
    // has been let go.
    RValue_Free(&array);
    ASSERT_EQ(panel->elements.size(), 4u);
    // From here on the first of each pair is the layer's original element and the second the one
    // read back from the array.
    const auto& s0 = static_cast<UILayerSpriteGraphic*>(hud->elements[0].get())->data;
    const auto& r0 = static_cast<UILayerSpriteGraphic*>(panel->elements[0].get())->data;
    EXPECT_EQ(r0.assetIndex, s0.assetIndex);
    EXPECT_EQ(r0.offsetX, s0.offsetX);
    EXPECT_EQ(r0.scaleX, s0.scaleX);
    EXPECT_EQ(r0.colour, s0.colour);
    EXPECT_EQ(r0.flex.flexAnchor, s0.flex.flexAnchor);
    EXPECT_EQ(r0.flex.flexStretchWidth, s0.flex.flexStretchWidth);
    EXPECT_EQ(r0.elementOrder, s0.elementOrder);
    EXPECT_EQ(panel->elements[0]->depth, hud->elements[0]->depth);
    // The element name stays behind.
    EXPECT_STREQ(s0.elementName, "icon");
    EXPECT_EQ(r0.elementName, nullptr);
    const auto& t1 = static_cast<UILayerTextItem*>(hud->elements[1].get())->data;
    const auto& u1 = static_cast<UILayerTextItem*>(panel->elements[1].get())->data;
    EXPECT_EQ(u1.textText, t1.textText);
    EXPECT_EQ(u1.textWrap, t1.textWrap);
    EXPECT_EQ(u1.textFrameWidth, t1.textFrameWidth);
    EXPECT_EQ(u1.textColour, t1.textColour);
    const auto& i2 = static_cast<UILayerInstance*>(hud->elements[2].get())->data;
    const auto& j2 = static_cast<UILayerInstance*>(panel->elements[2].get())->data;
    EXPECT_EQ(j2.instanceObjectIndex, i2.instanceObjectIndex);
    EXPECT_EQ(j2.instanceOffsetY, i2.instanceOffsetY);
    EXPECT_EQ(j2.instanceColour, i2.instanceColour);
    EXPECT_NE(j2.instanceVariables, nullptr) << "written as an (empty) struct of variables";
    const auto& q3 = static_cast<UILayerSequenceGraphic*>(hud->elements[3].get())->data;
    const auto& p3 = static_cast<UILayerSequenceGraphic*>(panel->elements[3].get())->data;
    EXPECT_EQ(p3.assetIndex, q3.assetIndex);
    EXPECT_EQ(p3.scaleY, q3.scaleY);
}

TEST_F(FlexStructHarness, StepCodeWritesTheLayerAndHidesAPanel) {
    UILayer* hud = Hud();
    UILayerContainer* box = FlexPanel_GetContainer(FlexPanel_FindNode(hud->node, "box", 0));
    ASSERT_NE(box, nullptr);
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    const GPUTexture* texture = GR_Texture_GetD3D(Sprite_Get(0)->GetTPE(0)->textureId);
    ASSERT_TRUE(texture != nullptr && texture->d3d != nullptr);
    // Draws in the record name their texture by id, so the sprite's texture page is turned into
    // that id once and compared with each draw.
    const uint64_t page = NullGfxDevice::IdOf(texture->d3d->texture.get());
    // Counts vertices and not draws, because several sprites may share one draw. Anything else
    // drawn from the same page is counted in both frames, so only the difference between two
    // counts is meaningful.
    auto spriteVertices = [&] {
        size_t n = 0;
        for (const NullGfxDraw& d : device->Draws()) {
            if (d.textures[0] == page && d.stride == sizeof(VertexTexColourPos))
                n += d.vertices.size() / sizeof(VertexTexColourPos);
        }
        return n;
    };
    // The record is emptied before each measured frame, so that a count covers exactly one frame.
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const size_t before = spriteVertices();

    g_armed = true;
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_FALSE(g_armed);
    // Fails if the step returned before writing the struct, which guards the member lookups below.
    ASSERT_EQ(RValue_Kind(&g_written), VALUE_OBJECT);
    const RValue* elements = g_written.obj->FindMemberByName("layerElements");
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(Array_Length(elements), 4);
    EXPECT_EQ(Array_GetElement(elements, 0)->obj->FindMemberByName("elementId")->real, hud->elements[0]->roomElementId);
    const RValue* nodes = g_written.obj->FindMemberByName("nodes");
    ASSERT_NE(nodes, nullptr);
    ASSERT_EQ(Array_Length(nodes), 1);
    const RValue* boxStruct = Array_GetElement(nodes, 0);
    EXPECT_STREQ(boxStruct->obj->FindMemberByName("name")->str->text, "box");
    EXPECT_EQ(Array_Length(boxStruct->obj->FindMemberByName("layerElements")), 2);
    // The registration is removed while g_written still holds the object, and only then is the
    // value freed.
    ObjectContainer_Remove(g_written.obj);
    RValue_Free(&g_written);

    // Hidden in that frame's step: the next frame draws the box's two
    // sprites no more.
    EXPECT_FALSE(box->elements[0]->RoomElement()->shown);
    EXPECT_FALSE(box->elements[1]->RoomElement()->shown);
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    // Each sprite is a quad of two triangles, 6 vertices, so the two hidden sprites take away 2 x
    // 6 = 12.
    EXPECT_EQ(spriteVertices(), before - 12);
}

}  // namespace

}  // namespace flex_struct_harness_test
