// Text elements through the runner's own start-up on the OpenGL device, no
// service faked, read back from the engine render target. The room brings
// text elements in the built-in font and in a font the data builder made
// from DejaVu Sans; the game's code, written with the authoring layer, makes
// one more with layer_text_create and changes its text from its Step event,
// and sets the draw colour, alpha and font before the layer walk. Each
// element has a colour of its own (the background is black), so its pixels
// are told apart by the colour channels they light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/vm/authoring.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

namespace layer_text_gl_tests {

#define TEXT_ELEMENTS_MANIFEST(X)                \
    X(Event, vnl_Object_obj_texts_Create_0)      \
    X(Event, vnl_Object_obj_texts_Step_0)        \
    X(Event, vnl_Object_obj_texts_Draw_72)       \
    X(Event, vnl_Object_obj_texts_Draw_73)

VNL_MANIFEST_DECLARE(TEXT_ELEMENTS_MANIFEST)
VNL_MANIFEST_NAMES(kTextElementsManifest, TEXT_ELEMENTS_MANIFEST);

VNL_FUNC(layer_text_create);
VNL_FUNC(layer_text_text);
VNL_FUNC(layer_text_blend);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_get_colour);
VNL_FUNC(draw_get_alpha);
VNL_FUNC(draw_get_font);
VNL_VAR(made_text);

// The draw state the game read right after setting it at draw begin, and
// again at draw end, after the layer walk.
struct DrawState {
    double colour = -1, alpha = -1, font = -99;
};
DrawState g_set, g_after;
int32_t g_steps = 0;

DrawState ReadDrawState(vnl::Frame& f) {
    return {vnl::Call(f, vnl_fn_draw_get_colour).Real(), vnl::Call(f, vnl_fn_draw_get_alpha).Real(),
            vnl::Call(f, vnl_fn_draw_get_font).Real()};
}

// made_text = layer_text_create("Texts", 70, 84, 0, ".");
// layer_text_blend(made_text, c_red);
void vnl_Object_obj_texts_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_texts_Create_0", self, other);
    vnl::Set(f, vnl_var_made_text, vnl::Call(f, vnl_fn_layer_text_create, "Texts", 70, 84, 0, "."));
    vnl::Call(f, vnl_fn_layer_text_blend, vnl::Get(f, vnl_var_made_text), 0x0000FF);
}

// layer_text_text(made_text, "HHHH");
void vnl_Object_obj_texts_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_texts_Step_0", self, other);
    ++g_steps;
    vnl::Call(f, vnl_fn_layer_text_text, vnl::Get(f, vnl_var_made_text), "HHHH");
}

// draw_set_colour($996633); draw_set_alpha(0.5); draw_set_font(0);
void vnl_Object_obj_texts_Draw_72(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_texts_Draw_72", self, other);
    vnl::Call(f, vnl_fn_draw_set_colour, 0x996633);
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.5);
    vnl::Call(f, vnl_fn_draw_set_font, 0);
    g_set = ReadDrawState(f);
}

void vnl_Object_obj_texts_Draw_73(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_texts_Draw_73", self, other);
    g_after = ReadDrawState(f);
}

VNL_MANIFEST_TABLE(g_textElementsTable, TEXT_ELEMENTS_MANIFEST);

namespace {

constexpr int kWidth = 160, kHeight = 120;

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_textElementsTable, int32_t(std::size(g_textElementsTable)));
}

// Colours as the room stores them (0xAABBGGRR), and the channels each lights.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kYellow = 0xFF00FFFF,
                   kCyan = 0xFFFFFF00, kMagenta = 0xFFFF00FF, kWhite = 0xFFFFFFFF;
constexpr int kR = 1, kG = 2, kB = 4;

databuild::TextItem Item(int32_t x, int32_t y, int32_t font, uint32_t colour, const char* text) {
    databuild::TextItem item;
    item.x = x;
    item.y = y;
    item.font = font;
    item.colour = colour;
    item.text = text;
    return item;
}

databuild::Description Game() {
    databuild::Description game = RoomGl_Game();
    game.header->version = 17;
    game.header->windowWidth = kWidth;
    game.header->windowHeight = kHeight;
    databuild::FontDescription font;
    font.name = "fnt_body";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 16;
    game.fonts = std::vector<databuild::FontDescription>{font};
    databuild::ObjectDescription texts;
    texts.name = "obj_texts";
    texts.events = {{0, 0, 0}, {3, 0, 1}, {8, 72, 2}, {8, 73, 3}};
    game.objects = std::vector<databuild::ObjectDescription>{texts};

    databuild::RoomDescription room;
    room.name = "rm_texts";
    room.width = kWidth;
    room.height = kHeight;
    room.instances = {RoomGl_Instance(100001, 0, 0, 0)};
    RoomGl_InstancesOverBackground(room, 0xFF000000);

    databuild::LayerRecord layer;
    layer.name = "Texts";
    layer.id = 3;
    layer.type = databuild::LAYER_TYPE_ASSETS;
    // "Hi" in each font: as laid out from its top-left corner (references),
    // and centred on a point (origin 4).
    databuild::TextItem centredBuiltin = Item(60, 14, -1, kGreen, "Hi"),
                        centredData = Item(130, 20, 0, kYellow, "Hi");
    centredBuiltin.origin = centredData.origin = 4;
    // Wrapped in a 40 x 24 frame whose bottom-right corner is (44, 70).
    databuild::TextItem corner = Item(44, 70, -1, kCyan, "Hi");
    corner.origin = 8;
    corner.wrap = true;
    corner.frameWidth = 40.9f;  // truncated to 40
    corner.frameHeight = 24;
    // Two words of 36 pixels wrapped in a frame of 20 x 10.
    databuild::TextItem overflowing = Item(4, 84, -1, kWhite, "HHHH HHHH");
    overflowing.wrap = true;
    overflowing.frameWidth = 20;
    overflowing.frameHeight = 10;
    layer.texts = {Item(4, 4, -1, kRed, "Hi"), centredBuiltin, Item(84, 4, 0, kBlue, "Hi"), centredData, corner,
                   overflowing};
    databuild::LayerRecord shifted;
    shifted.name = "Shifted";
    shifted.id = 4;
    shifted.type = databuild::LAYER_TYPE_ASSETS;
    shifted.xoffset = 100;
    shifted.texts = {Item(50, 44, -1, kMagenta, "Hi")};
    room.layers.insert(room.layers.begin(), {layer, shifted});
    game.rooms = std::vector<databuild::RoomDescription>{room};
    databuild::ApplyManifest(kTextElementsManifest, std::size(kTextElementsManifest), &game);
    return game;
}

// The bounding box of the pixels in a region whose lit channels are
// exactly `channels` (a channel counts as lit above 24).
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    Box Shifted(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "[" << b.left << ", " << b.top << " .. " << b.right << ", " << b.bottom << "]";
}
::testing::AssertionResult Near(const Box& actual, const Box& expected, int tolerance = 1) {
    const bool near = std::abs(actual.left - expected.left) <= tolerance &&
                      std::abs(actual.top - expected.top) <= tolerance &&
                      std::abs(actual.right - expected.right) <= tolerance &&
                      std::abs(actual.bottom - expected.bottom) <= tolerance;
    if (near && !actual.Empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not near " << expected;
}

Box Ink(const std::vector<uint32_t>& pixels, int channels, int x0 = 0, int y0 = 0, int x1 = kWidth,
        int y1 = kHeight) {
    Box box;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
            const int lit = ((p & 0xFF) > 24 ? kR : 0) | (((p >> 8) & 0xFF) > 24 ? kG : 0) |
                            (((p >> 16) & 0xFF) > 24 ? kB : 0);
            if (lit != channels) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

class LayerTextGl : public RoomGlFixture {
protected:
    LayerTextGl() : RoomGlFixture(DescriptorInit) {}
};

TEST_F(LayerTextGl, TextElementsArePlacedCutAndChangedAsTheGameSays) {
    g_steps = 0;
    g_set = g_after = DrawState{};
    ROOM_GL_START(Game());
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(g_steps, 1);
    const std::vector<uint32_t> pixels = GlTest_EngineRect(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);

    // Origin 4 without wrapping: the laid-out box's centre on (x, y), in
    // the built-in font (18 x 20) and in the data font alike.
    const Box builtin = Ink(pixels, kR, 0, 0, 80, 40);
    ASSERT_FALSE(builtin.Empty());
    EXPECT_TRUE(Near(Ink(pixels, kG), builtin.Shifted(60 - 9 - 4, 14 - 10 - 4)));
    float width = 0, height = 0;
    GR_Text_MeasureWithFont("Hi", 0, 0, 0, 0, &width, &height);
    ASSERT_GT(width, 0);
    const Box data = Ink(pixels, kB);
    ASSERT_FALSE(data.Empty());
    EXPECT_TRUE(Near(Ink(pixels, kR | kG), data.Shifted(int(130 - width / 2) - 84, int(20 - height / 2) - 4)))
        << "the data font's box is " << width << " x " << height;

    // Origin 8 with wrapping: the frame's bottom-right corner on (x, y).
    EXPECT_TRUE(Near(Ink(pixels, kG | kB), builtin.Shifted(44 - 40 - 4, 70 - 24 - 4), 0));
    // The layer's x offset of 100 is not added.
    EXPECT_TRUE(Near(Ink(pixels, kR | kB), builtin.Shifted(50 - 4, 44 - 4), 0));

    // The overflowing text is cut at the frame plus one pixel: it reaches
    // that edge and the bottom one, and nothing lies past them.
    const Box cut = Ink(pixels, kR | kG | kB);
    ASSERT_FALSE(cut.Empty());
    EXPECT_EQ(cut.right, 4 + 20) << cut;
    EXPECT_EQ(cut.bottom, 84 + 10) << cut;
    EXPECT_LE(cut.left, 6) << cut;
    EXPECT_GE(cut.top, 84) << cut;

    // The element made in the Create event shows the text the Step event
    // gave it: four H's in the data font, not a dot.
    const Box made = Ink(pixels, kR, 60, 80, kWidth, kHeight);
    ASSERT_FALSE(made.Empty());
    EXPECT_GE(made.right - made.left + 1, int(width * 1.5f)) << made;
    EXPECT_GE(made.left, 70) << made;

    // What the game set before the walk is what it reads after it.
    EXPECT_EQ(g_set.colour, 0x996633);
    EXPECT_NEAR(g_set.alpha, 0.5, 0.01);
    EXPECT_EQ(g_after.colour, g_set.colour);
    EXPECT_EQ(g_after.alpha, g_set.alpha);
    EXPECT_EQ(g_after.font, g_set.font);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
}  // namespace layer_text_gl_tests
