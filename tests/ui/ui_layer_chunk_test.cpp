// The UILR chunk through the data builder and back: layers, panels and
// elements with their fields and depths, the styles set on the nodes, the
// look-ups by name, the teardown and the rebuild, and chunks that must be
// refused (truncated, looping, pointing outside the file).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

namespace {

using namespace vn::uilayer;
using databuild::UIFlexValue;
using databuild::UINodeDescription;

// Stands in for the global console so a test can search what was printed. The text grows over the
// whole test and is not cleared between loads, so a match shows that a line was printed at some
// point, not by which load.
struct CapturingConsole : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override {
        // vsnprintf cuts a message at 511 characters and ends it with a zero, so a longer one
        // loses its tail here but cannot overrun the array.
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
};

// Sets just the type and the children; the other fields keep the defaults of UINodeDescription.
// The children come by value and are moved in, so a caller can go on using its own copy of a
// nested node.
UINodeDescription Node(int32_t type, std::vector<UINodeDescription> children = {}) {
    UINodeDescription node;
    node.type = type;
    node.children = std::move(children);
    return node;
}

// The name is set even when it is "", so such a layer has an empty name that can be looked up.
UINodeDescription Layer(const char* name, std::vector<UINodeDescription> children = {}) {
    UINodeDescription layer = Node(databuild::UI_NODE_LAYER, std::move(children));
    layer.name = std::string(name);
    return layer;
}

class UILayerChunk : public ::testing::Test {
protected:
    // The console is swapped before FlexPanel_Init, so whatever set-up prints is captured too.
    void SetUp() override {
        saved_ = g_pDebugConsole;
        g_pDebugConsole = &console_;
        FlexPanel_Init();
    }
    // Undoes the set-up in reverse order. The layers go while the node table still exists, because
    // a layer and its node refer to each other; the code entries made by a load are freed after
    // that. The console comes back last, so console_ still receives whatever the teardown prints.
    void TearDown() override {
        UILayer_DestroyAll();
        UILayer_ForgetChunk();
        FlexPanel_Shutdown();
        Code_FreeAll();
        g_pDebugConsole = saved_;
    }
    // The file of the layers; its UILR chunk at chunk_.
    void Build(const std::vector<UINodeDescription>& layers) {
        // The ASSERT at the end leaves just this helper, not the test that called it, so a missing
        // chunk is reported here and the test carries on. Calling Build again replaces file_, so
        // layers of an earlier load should be destroyed and their chunk forgotten first.
        databuild::Description d;
        d.uiLayers = layers;
        file_ = databuild::Build(d);
        chunk_ = ChunkAt(file_, "UILR");
        ASSERT_NE(chunk_, 0u);
    }
    // Passes the whole file along with the chunk, since the positions stored in the chunk count
    // from the start of the file. The chunk's length is read from the four bytes in front of its
    // data, so patching the data does not change the length.
    bool Load(std::string* error = nullptr) {
        return UILayer_LoadChunk(file_.data(), file_.size(), file_.data() + chunk_, Read32(file_, chunk_ - 4),
                                 error);
    }
    // The file offset of the first layer's node.
    uint32_t FirstLayer() const { return Read32(file_, chunk_ + 4); }
    // The index counts child nodes, and elements have none: in a panel listing a text and then a
    // panel, that panel is child 0.
    static UILayerContainer* ChildContainer(const UILayerContainer* c, size_t i) {
        return FlexPanel_GetContainer(YGNodeGetChild(c->node, i));
    }

    CapturingConsole console_;
    tagIConsole* saved_ = nullptr;
    // Kept as a member so that the bytes handed to Load stay in place for the rest of the test.
    std::vector<uint8_t> file_;
    // Offset of the chunk's data within file_, just past its length; 0 stands for not found.
    size_t chunk_ = 0;
};

// A sprite, then a panel holding a text and a panel holding an instance and
// a panel holding a sequence: depths follow the listing, depth first, and
// every layer starts at 10 again.
std::vector<UINodeDescription> NestedLayers() {
    // Built from the inside out, because each Node call copies its children: a change to innermost
    // after this point would not reach middle. In listing order the first layer gets sprite 10,
    // text 20, instance 30 and sequence 40.
    UINodeDescription innermost = Node(databuild::UI_NODE_PANEL, {Node(databuild::UI_NODE_SEQUENCE)});
    UINodeDescription middle = Node(databuild::UI_NODE_PANEL, {Node(databuild::UI_NODE_INSTANCE), innermost});
    UINodeDescription outer = Node(databuild::UI_NODE_PANEL, {Node(databuild::UI_NODE_TEXT), middle});
    return {Layer("first", {Node(databuild::UI_NODE_SPRITE), outer}), Layer("second", {Node(databuild::UI_NODE_TEXT)})};
}

// The depths of every element of a layer, containers in tree order.
std::vector<int32_t> Depths(const UILayerContainer* c) {
    // Takes a container's own elements before those of its panels. That equals listing order just
    // when elements are listed ahead of panels, as in NestedLayers. A layer listing a panel with
    // two elements and then a text would give 30, 10, 20. Each child node must have a container,
    // as the recursion uses it unchecked.
    std::vector<int32_t> out;
    for (const auto& e : c->elements) out.push_back(e->depth);
    for (size_t i = 0; i < YGNodeGetChildCount(c->node); ++i) {
        for (int32_t d : Depths(FlexPanel_GetContainer(YGNodeGetChild(c->node, i)))) out.push_back(d);
    }
    return out;
}

TEST_F(UILayerChunk, ElementsAreNumberedInListingOrderAcrossNestedPanelsAndAgainAfterARebuild) {
    Build(NestedLayers());
    ASSERT_TRUE(Load());
    // The first pass checks what Load made, the second what UILayer_Rebuild made from the kept
    // chunk. The same expectations serve both, so a counter or list left dirty by the first pass
    // fails the second.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(UILayerList().size(), 2u);
        UILayer* first = UILayerList()[0];
        EXPECT_EQ(Depths(first), (std::vector<int32_t>{10, 20, 30, 40}));
        EXPECT_EQ(Depths(UILayerList()[1]), (std::vector<int32_t>{10}));
        // The node tree follows the chunk: the layer's node holds the outer
        // panel, which holds the middle one, which holds the innermost.
        UILayerContainer* outer = ChildContainer(first, 0);
        ASSERT_NE(outer, nullptr);
        EXPECT_FALSE(outer->IsLayer());
        EXPECT_TRUE(first->IsLayer());
        UILayerContainer* middle = ChildContainer(outer, 0);
        ASSERT_NE(middle, nullptr);
        ASSERT_NE(ChildContainer(middle, 0), nullptr);
        EXPECT_EQ(dynamic_cast<UILayerInstance*>(middle->elements[0].get())->placedInstanceId, -1);
        // The maximum covers a container's own elements and does not descend: middle answers 30
        // although the panel inside it holds 40, and the layer answers 10 although 40 lies below
        // it.
        EXPECT_EQ(middle->GetMaxElementDepth(), 30);
        EXPECT_EQ(first->GetMaxElementDepth(), 10);
        // The running counter is back at its start after a load, or the rebuilt layers would
        // continue from the old numbers.
        EXPECT_EQ(nextElementDepth, 10);
        // Destroys the layers but keeps the chunk; with UILayer_ForgetChunk here as well, the
        // rebuild would have nothing to read.
        UILayer_DestroyAll();
        // Nothing answers until the rebuild.
        EXPECT_EQ(UILayer_FindByName("first"), nullptr);
        EXPECT_TRUE(UILayerList().empty());
        UILayer_Rebuild();
    }
}

TEST_F(UILayerChunk, NamesAreFoundExactlyAndTheFirstOfTwoAnswers) {
    UINodeDescription plain = Layer("Menu");
    plain.kind = 3;
    // Indices 0 and 2 share a name, index 1 differs from them by case alone, and index 3 has an
    // empty name.
    Build({Layer("menu"), plain, Layer("menu"), Layer("")});
    ASSERT_TRUE(Load());
    ASSERT_EQ(UILayerList().size(), 4u);
    EXPECT_EQ(UILayer_FindByName("menu"), UILayerList()[0]);
    EXPECT_EQ(UILayer_FindByName("Menu"), UILayerList()[1]);
    EXPECT_EQ(UILayer_FindByName("MENU"), nullptr);
    EXPECT_EQ(UILayer_FindByName("men"), nullptr);
    EXPECT_EQ(UILayer_FindByName(""), UILayerList()[3]);
    // A loaded layer's roomLayer is null until it is given one, so a bare pointer comparison would
    // wrongly answer with the first layer here.
    EXPECT_EQ(UILayer_FindByRoomLayer(nullptr), nullptr);
    EXPECT_EQ(UILayerList()[1]->kind, 3);
    // The root node carries the layer's name.
    EXPECT_STREQ(FlexPanel_GetContext(UILayerList()[1]->node)->name, "Menu");
}

// A panel style value: what the node's style answers after the load.
struct StyleCase {
    const char* what;
    // Pointer to member, so that one loop can set a different field of the description in each
    // case.
    UIFlexValue UINodeDescription::*field;
    UIFlexValue given;
    YGValue (*read)(YGNodeConstRef);
    // The unit is compared in each case but the first, the number just for points and percent: NAN
    // is unequal even to itself.
    YGValue expected;
};

// Yoga's getters for margin, position and padding take an edge as well, so these wrappers fix it
// to match the signature of StyleCase::read.
YGValue MarginLeft(YGNodeConstRef n) { return YGNodeStyleGetMargin(n, YGEdgeLeft); }
YGValue MarginTop(YGNodeConstRef n) { return YGNodeStyleGetMargin(n, YGEdgeTop); }
YGValue PositionRight(YGNodeConstRef n) { return YGNodeStyleGetPosition(n, YGEdgeRight); }
YGValue PositionTop(YGNodeConstRef n) { return YGNodeStyleGetPosition(n, YGEdgeTop); }
YGValue PaddingBottom(YGNodeConstRef n) { return YGNodeStyleGetPadding(n, YGEdgeBottom); }

TEST_F(UILayerChunk, PanelValuesSetTheStyleByUnitAndAutoOnlyWhereThePropertyHasIt) {
    const YGValue undefined = {NAN, YGUnitUndefined};
    // The second number of each given value is the unit: 0 undefined, 1 points, 2 percent, 3 auto.
    // Height and margin accept auto; minimum and maximum sizes and positions do not and stay
    // undefined. The 7 given along with auto must not turn up as a length, and the unknown unit 9
    // leaves the property unset.
    const StyleCase cases[] = {
        {"width undefined", &UINodeDescription::width, {50, 0}, YGNodeStyleGetWidth, undefined},
        {"width points", &UINodeDescription::width, {50, 1}, YGNodeStyleGetWidth, {50, YGUnitPoint}},
        {"height percent", &UINodeDescription::height, {25, 2}, YGNodeStyleGetHeight, {25, YGUnitPercent}},
        {"height auto", &UINodeDescription::height, {0, 3}, YGNodeStyleGetHeight, {NAN, YGUnitAuto}},
        {"minWidth auto", &UINodeDescription::minWidth, {7, 3}, YGNodeStyleGetMinWidth, undefined},
        {"maxHeight auto", &UINodeDescription::maxHeight, {7, 3}, YGNodeStyleGetMaxHeight, undefined},
        {"right auto", &UINodeDescription::right, {7, 3}, PositionRight, undefined},
        {"top points", &UINodeDescription::top, {4, 1}, PositionTop, {4, YGUnitPoint}},
        {"marginLeft auto", &UINodeDescription::marginLeft, {7, 3}, MarginLeft, {NAN, YGUnitAuto}},
        {"marginTop percent", &UINodeDescription::marginTop, {10, 2}, MarginTop, {10, YGUnitPercent}},
        {"marginTop unknown unit", &UINodeDescription::marginTop, {10, 9}, MarginTop, undefined},
        {"paddingBottom points", &UINodeDescription::paddingBottom, {3, 1}, PaddingBottom, {3, YGUnitPoint}},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.what);
        UINodeDescription panel = Node(databuild::UI_NODE_PANEL);
        panel.*c.field = c.given;
        Build({Layer("l", {panel})});
        ASSERT_TRUE(Load());
        YGNodeRef node = YGNodeGetChild(UILayerList()[0]->node, 0);
        ASSERT_NE(node, nullptr);
        YGValue got = c.read(node);
        // A unit of 0 means the setter is not called, so the node keeps Yoga's own default width,
        // which need not be undefined. The case is therefore measured against a new node with the
        // same config, and its expected column goes unused.
        if (c.read == YGNodeStyleGetWidth && c.given.unit == 0) {
            // Untouched: the default of a fresh node.
            YGNodeRef fresh = YGNodeNewWithConfig(FlexPanel_Config());
            EXPECT_EQ(got.unit, YGNodeStyleGetWidth(fresh).unit);
            // The test made this node itself, outside the layers, so it has to free it.
            YGNodeFree(fresh);
        } else {
            EXPECT_EQ(got.unit, c.expected.unit);
            if (c.expected.unit == YGUnitPoint || c.expected.unit == YGUnitPercent) {
                EXPECT_EQ(got.value, c.expected.value);
            }
        }
        // Each case starts from an empty node table. The chunk is forgotten before the next Build
        // replaces file_, and the closing FlexPanel_Init leaves the state that TearDown expects to
        // shut down.
        UILayer_DestroyAll();
        UILayer_ForgetChunk();
        FlexPanel_Shutdown();
        FlexPanel_Init();
    }
}

// Neighbouring fields get different values, such as -5 and 7 for x and y, so a swapped pair or a
// shifted read shows up. The fractions used (0.5, 0.25, 1.5, 2.5) are exact in binary, which is
// why plain equality works below.
TEST_F(UILayerChunk, LayerPanelAndElementFieldsComeBackAsWritten) {
    UINodeDescription instance = Node(databuild::UI_NODE_INSTANCE);
    instance.x = -5;
    instance.y = 7;
    instance.objectIndex = 3;
    instance.instanceId = 100123;
    instance.creationCode = 4;
    instance.scaleX = 2;
    instance.scaleY = 0.5f;
    instance.imageSpeed = 0.25f;
    instance.instanceImageIndex = 6;
    // The top bit is set, so a signed read would come out negative; the check below compares with
    // an unsigned constant.
    instance.colour = 0x80FF0000;
    instance.angle = 90;
    instance.flexAnchor = 4;
    instance.stretchHeight = true;
    instance.tileVertical = true;
    instance.flexVisible = false;
    UINodeDescription sprite = Node(databuild::UI_NODE_SPRITE);
    sprite.elementName = std::string("spr_el");
    sprite.asset = 9;
    sprite.x = 11;
    sprite.imageIndex = 2.5f;
    sprite.speedType = 1;
    sprite.keepAspect = true;
    UINodeDescription text = Node(databuild::UI_NODE_TEXT);
    // Six letters but twelve bytes in UTF-8, so a length counted in letters would cut the text in
    // half.
    text.text = std::string("Привет");
    text.font = 2;
    text.alignment = 0x0102;
    text.frameWidth = 120;
    text.wrap = true;
    text.wrapMode = true;
    text.textOrigin = 8;
    text.flexAnchor = 9;
    UINodeDescription panel = Node(databuild::UI_NODE_PANEL, {instance, sprite});
    panel.name = std::string("panel");
    panel.clipContent = true;
    panel.positionType = 2;
    panel.flexGrow = 1.5f;
    panel.alignItems = 2;
    panel.justifyContent = 1;
    // The panel is listed ahead of the text, so the numbering enters the panel first: instance 10,
    // sprite 20, then the layer's own text 30.
    UINodeDescription layer = Layer("hud", {panel, text});
    layer.kind = 2;
    layer.visible = false;
    layer.flexDirection = 2;
    layer.gapRow = 6;
    layer.paddingLeft = {8, 1};
    Build({layer});
    ASSERT_TRUE(Load());
    ASSERT_EQ(UILayerList().size(), 1u);
    UILayer* l = UILayerList()[0];
    EXPECT_EQ(l->name, "hud");
    EXPECT_EQ(l->kind, 2);
    EXPECT_FALSE(l->visible);
    EXPECT_FALSE(l->clipContent);
    EXPECT_EQ(l->flexDirection, 2);
    // The number in the chunk is Yoga's own enum value, so it is cast rather than mapped; the
    // alignments and the position type below work the same way.
    EXPECT_EQ(YGNodeStyleGetFlexDirection(l->node), YGFlexDirection(2));
    EXPECT_EQ(YGNodeStyleGetGap(l->node, YGGutterRow), 6);
    EXPECT_EQ(YGNodeStyleGetPadding(l->node, YGEdgeLeft).value, 8);
    EXPECT_EQ(l->offsetX, 0);
    EXPECT_EQ(l->roomLayer, nullptr);

    // The cast gives null if the child is not a flex panel, so it checks the type as well as the
    // presence.
    auto* p = dynamic_cast<UILayerFlexPanel*>(ChildContainer(l, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->clipContent);
    EXPECT_EQ(p->positionType, 2);
    EXPECT_EQ(p->flexGrow, 1.5f);
    EXPECT_EQ(YGNodeStyleGetAlignItems(p->node), YGAlign(2));
    EXPECT_EQ(YGNodeStyleGetJustifyContent(p->node), YGJustify(1));
    EXPECT_EQ(YGNodeStyleGetPositionType(p->node), YGPositionType(2));
    EXPECT_STREQ(FlexPanel_GetContext(p->node)->name, "panel");

    ASSERT_EQ(p->elements.size(), 2u);
    auto* i = dynamic_cast<UILayerInstance*>(p->elements[0].get());
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->data.instanceOffsetX, -5);
    EXPECT_EQ(i->data.instanceOffsetY, 7);
    EXPECT_EQ(i->data.instanceObjectIndex, 3);
    EXPECT_EQ(i->data.instanceId, 100123);
    EXPECT_EQ(i->data.instanceScaleX, 2);
    EXPECT_EQ(i->data.instanceScaleY, 0.5f);
    EXPECT_EQ(i->data.instanceImageSpeed, 0.25f);
    EXPECT_EQ(i->data.instanceImageIndex, 6);
    EXPECT_EQ(i->data.instanceColour, 0x80FF0000u);
    EXPECT_EQ(i->data.instanceAngle, 90);
    EXPECT_EQ(i->data.flex.flexAnchor, Origin::MiddleCentre);
    EXPECT_TRUE(i->data.flex.flexStretchHeight);
    EXPECT_FALSE(i->data.flex.flexStretchWidth);
    EXPECT_TRUE(i->data.flex.flexTileVertical);
    EXPECT_FALSE(i->data.flex.flexVisible);
    EXPECT_EQ(i->data.instanceVariables, nullptr);
    EXPECT_EQ(i->roomElementId, -1);
    // Each code id became an entry of its own in the code table.
    ASSERT_NE(Code_Get(i->data.creationCode), nullptr);
    // data.creationCode is a position in the code table, not the id 4 from the chunk; the entry it
    // leads to remembers that id.
    EXPECT_EQ(Code_Get(i->data.creationCode)->codeIndex, 4);
    // No pre-creation code was given, and the look-up for it must answer null rather than some
    // other entry.
    EXPECT_EQ(Code_Get(i->data.preCreationCode), nullptr);

    auto* s = dynamic_cast<UILayerSpriteGraphic*>(p->elements[1].get());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->data.elementName, "spr_el");
    EXPECT_EQ(s->data.assetIndex, 9);
    EXPECT_EQ(s->data.offsetX, 11);
    EXPECT_EQ(s->data.imageIndex, 2.5f);
    EXPECT_EQ(s->data.speedType, 1);
    EXPECT_TRUE(s->data.flex.flexStretchKeepAspect);
    EXPECT_EQ(s->depth, 20);

    ASSERT_EQ(l->elements.size(), 1u);
    auto* t = dynamic_cast<UILayerTextItem*>(l->elements[0].get());
    ASSERT_NE(t, nullptr);
    // A name that was not given comes back as null, not as an empty string.
    EXPECT_EQ(t->data.elementName, nullptr);
    EXPECT_EQ(t->data.textText, "Привет");
    EXPECT_EQ(t->data.textFontIndex, 2);
    EXPECT_EQ(t->data.textAlignment, 0x0102);
    EXPECT_EQ(t->data.textFrameWidth, 120);
    EXPECT_TRUE(t->data.textWrap);
    EXPECT_TRUE(t->data.textWrapMode);
    EXPECT_EQ(t->data.textOrigin, 8);
    EXPECT_EQ(t->data.flex.flexAnchor, Origin::Custom);
    EXPECT_EQ(t->depth, 30);
}

TEST_F(UILayerChunk, UnknownChildTypesAndKindZeroLayersAreSkippedWithALine) {
    // The unknown child comes first on purpose of the depth check: the sprite after it still gets
    // 10, so a skipped child uses up no depth.
    UINodeDescription odd = Node(2);
    UINodeDescription broken = Layer("broken", {Node(databuild::UI_NODE_SPRITE)});
    broken.kind = 0;
    UINodeDescription absent = Layer("absent");
    absent.present = false;
    UINodeDescription notALayer = Node(databuild::UI_NODE_PANEL);
    // Four entries go in and one layer comes out, yet the load succeeds: entries like these are
    // passed over, whereas a damaged structure refuses the whole chunk.
    Build({Layer("l", {odd, Node(databuild::UI_NODE_SPRITE)}), broken, absent, notALayer});
    ASSERT_TRUE(Load());
    ASSERT_EQ(UILayerList().size(), 1u);
    EXPECT_EQ(Depths(UILayerList()[0]), (std::vector<int32_t>{10}));
    EXPECT_NE(console_.text.find("Unexpected node type 2 in UILR chunk\n"), std::string::npos) << console_.text;
    EXPECT_NE(console_.text.find("\"broken\" has kind 0"), std::string::npos) << console_.text;
}

// A chunk with a count of zero is valid, and rebuilding from it is harmless.
TEST_F(UILayerChunk, EmptyChunkGivesNoLayers) {
    Build({});
    ASSERT_TRUE(Load());
    EXPECT_TRUE(UILayerList().empty());
    UILayer_Rebuild();
    EXPECT_TRUE(UILayerList().empty());
}

// Bad chunks are refused with a reason and leave no layer and no node.
TEST_F(UILayerChunk, TruncatedLoopingAndOutsideChunksAreRefused) {
    struct Case {
        const char* what;
        void (*patch)(std::vector<uint8_t>& f, size_t chunk);
        const char* reason;
    };
    // The file's one layer holds a panel that holds a panel with a sprite.
    const auto panelOf = [](const std::vector<uint8_t>& f, uint32_t node) { return Read32(f, node + 12); };
    // The patches are plain function pointers, so their lambdas cannot capture. A static local can
    // be named without a capture, which is what this copy is for.
    static decltype(panelOf) s_panelOf = panelOf;
    // The patches show the layout: the chunk starts with a count and then the layer offsets; a
    // node has its property block at +4, its child count at +8 and its first child at +12. The
    // large numbers also catch 32-bit arithmetic: 0x40000000 offsets of four bytes come to 2^32,
    // which wraps to 0, and 0xFFFFFFF0 plus 16 wraps to 0 too, so a check in 32 bits could let
    // them through.
    const Case cases[] = {
        {"count past the chunk", [](std::vector<uint8_t>& f, size_t c) { Write32(f, c, 0x40000000); },
         "more than its"},
        {"panel child is its grandparent",
         [](std::vector<uint8_t>& f, size_t c) {
             const uint32_t layer = Read32(f, c + 4);
             const uint32_t outer = s_panelOf(f, layer);
             const uint32_t inner = s_panelOf(f, outer);
             // Makes a loop of two panels, outer to inner to outer. Comparing a child with its
             // direct parent would miss it; the check has to know all the panels being read.
             Write32(f, inner + 12, outer);
         },
         "inside itself"},
        {"panel child is itself",
         [](std::vector<uint8_t>& f, size_t c) {
             const uint32_t outer = s_panelOf(f, Read32(f, c + 4));
             Write32(f, outer + 12, outer);
         },
         "inside itself"},
        {"property block outside the file",
         [](std::vector<uint8_t>& f, size_t c) { Write32(f, s_panelOf(f, Read32(f, c + 4)) + 4, 0xFFFFFF00); },
         "outside the file"},
        {"child count past the file",
         [](std::vector<uint8_t>& f, size_t c) { Write32(f, s_panelOf(f, Read32(f, c + 4)) + 8, 0x3FFFFFFF); },
         "outside the file"},
        {"element name outside the file",
         [](std::vector<uint8_t>& f, size_t c) {
             // The helper returns the first child whatever its type, so the last call yields the
             // sprite, whose name offset is at +12.
             const uint32_t inner = s_panelOf(f, s_panelOf(f, Read32(f, c + 4)));
             Write32(f, s_panelOf(f, inner) + 12, 0xFFFFFFF0);
         },
         "outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is built anew for each case, so one patch cannot affect the next.
        UINodeDescription inner = Node(databuild::UI_NODE_PANEL, {Node(databuild::UI_NODE_SPRITE)});
        Build({Layer("kept", {Node(databuild::UI_NODE_PANEL, {inner})})});
        c.patch(file_, chunk_);
        std::string error;
        EXPECT_FALSE(Load(&error));
        EXPECT_NE(error.find("UILR chunk: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(UILayerList().empty());
        // Some of these faults lie deep in the tree, so nodes made before the fault was met must
        // be gone as well.
        for (int32_t id = 0; id < FlexPanel_IdCount(); ++id) EXPECT_EQ(FlexPanel_NodeById(id), nullptr) << id;
        // Nothing is kept to rebuild from.
        UILayer_Rebuild();
        EXPECT_TRUE(UILayerList().empty());
    }
}

// Destroying a layer's node (as the node table does at the runner's end)
// destroys the layer too, which leaves the list; destroying the layer
// leaves its node a plain one.
TEST_F(UILayerChunk, EitherOwnerDestroysTheWholeLayer) {
    Build({Layer("a", {Node(databuild::UI_NODE_PANEL)}), Layer("b")});
    ASSERT_TRUE(Load());
    YGNodeRef a = UILayerList()[0]->node;
    FlexPanel_DeleteNode(a, true);
    // The slot is set to null and the list is not shortened, so code walking UILayerList must
    // expect null entries. The look-up of "b" below has to get past this one.
    EXPECT_EQ(UILayerList()[0], nullptr);
    EXPECT_EQ(UILayer_FindByName("a"), nullptr);
    UILayer* b = UILayer_FindByName("b");
    ASSERT_NE(b, nullptr);
    // Saved now because b is gone after UILayer_DestroyAll, while its node lives on.
    YGNodeRef bNode = b->node;
    UILayer_DestroyAll();
    ASSERT_EQ(FlexPanel_NodeById(FlexPanel_GetNodeId(bNode)), bNode);
    // The node's link back to the layer must be cleared, or it would lead to freed memory.
    EXPECT_EQ(FlexPanel_GetContainer(bNode), nullptr);
}

// The debugger's dump section: one record per instance node of a placed
// object whose creation code id names a code entry, the count in front;
// without the side file the names are "<null>"; without a chunk a lone 0.
TEST_F(UILayerChunk, CreationCodeInfoListsTheInstanceNodesWithCode) {
    // The buffer starts at 16 bytes and has to grow for the 31 written further down. Alignment 1
    // means no padding, so the sizes simply add up.
    IBuffer empty(16, buffer_grow, 1);
    UILayer_WriteCreationCodeInfo(&empty, 0);
    // A relative seek by 0 moves nothing and returns the position, here the number of bytes
    // written.
    EXPECT_EQ(empty.Seek(1, 0), 4);

    UINodeDescription noObject = Node(databuild::UI_NODE_INSTANCE);
    noObject.objectIndex = -1;
    noObject.creationCode = 0;
    UINodeDescription withCode = Node(databuild::UI_NODE_INSTANCE);
    withCode.objectIndex = 2;
    withCode.creationCode = 0;  // the code table's entry 0, made for the first node
    UINodeDescription noCode = Node(databuild::UI_NODE_INSTANCE);
    noCode.objectIndex = 1;
    // The one node that qualifies sits inside a panel, so the walk has to descend. The other two
    // are left out for lack of an object or of a code id.
    Build({Layer("l", {noObject, Node(databuild::UI_NODE_PANEL, {withCode, noCode})})});
    ASSERT_TRUE(Load());
    IBuffer buffer(16, buffer_grow, 1);
    UILayer_WriteCreationCodeInfo(&buffer, 0);
    const int32_t end = buffer.Seek(1, 0);
    // The count (4), a u32 (4), a u64 (8), the name's length (4), "<null>" with its terminator (7)
    // and the object index (4) make 31 bytes.
    EXPECT_EQ(end, 4 + 4 + 8 + 4 + 7 + 4);
    buffer.Seek(0, 0);
    // Read may store the number as a real or as a 64-bit integer, so the kind decides which member
    // is used.
    const auto word = [&](int32_t type) {
        RValue v;
        RValue_InitUndefined(&v);
        buffer.Read(type, &v);
        return int64_t(v.kind == VALUE_REAL ? v.real : double(v.v64));
    };
    EXPECT_EQ(word(buffer_u32), 1);
    EXPECT_EQ(word(buffer_u32), 0);
    // Read just to step over its eight bytes; the value is not checked.
    word(buffer_u64);
    EXPECT_EQ(word(buffer_u32), 7);
    buffer.Seek(1, 7);
    EXPECT_EQ(word(buffer_u32), 2);
    RValue text;
    RValue_InitUndefined(&text);
    // The string starts at 4 + 4 + 8 + 4 = 20. Peek takes that absolute offset, so the reads above
    // do not matter.
    buffer.Peek(20, buffer_string, &text);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&text), "<null>");
    RValue_Free(&text);
}

}  // namespace
