// A trimmed sprite frame drawn by a script's own vertices: a draw event in
// the real runner asks sprite_get_texture, sprite_get_uvs and sprite_get_info
// for the frame and draws it with draw_primitive_begin_texture, once with the
// frame's texture value (texture coordinates 0 to 1 span the frame) and once
// with its page's texture id and the page coordinates; both read back, on the
// OpenGL device, the same pixels as draw_sprite of that frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"

namespace sprite_texture_harness_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
// Where the three copies are drawn: the sprite's origin lands here.
constexpr double kSpriteX = 2, kHandleX = 22, kPageX = 42, kTop = 4;

double Real(RValue value) {
    const double real = RValue_AsReal(&value);
    RValue_Free(&value);
    return real;
}

RValue CallValue(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args = RealArguments(numbers);
    return CallRegistered(name, args);
}

void CallWith(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
}

void Vertex(double x, double y, double u, double v) {
    RValue result = CallValue("draw_vertex_texture", {x, y, u, v});
    RValue_Free(&result);
}

// The frame's quad at the trim place of the sprite drawn with its origin at
// (x, y), through a primitive on the texture value with those coordinates.
void DrawQuad(const RValue& texture, double x, double y, const double* uvs, double u0, double v0, double u1,
              double v1) {
    const double width = Real(CallValue("sprite_get_width", {0}));
    const double height = Real(CallValue("sprite_get_height", {0}));
    const double left = x - Real(CallValue("sprite_get_xoffset", {0})) + uvs[4];
    const double top = y - Real(CallValue("sprite_get_yoffset", {0})) + uvs[5];
    const double right = left + width * uvs[6];
    const double bottom = top + height * uvs[7];
    std::vector<RValue> begin = RealArguments({4});
    begin.push_back(texture);
    CallWith("draw_primitive_begin_texture", begin);
    Vertex(left, top, u0, v0);
    Vertex(right, top, u1, v0);
    Vertex(left, bottom, u0, v1);
    Vertex(right, top, u1, v0);
    Vertex(right, bottom, u1, v1);
    Vertex(left, bottom, u0, v1);
    CallWith("draw_primitive_end", {});
}

void DrawEvent(CInstance*, CInstance*) {
    RValue drawn = CallValue("draw_sprite", {0, 0, kSpriteX, kTop});
    RValue_Free(&drawn);

    RValue uvArray = CallValue("sprite_get_uvs", {0, 0});
    double uvs[8];
    for (int32_t i = 0; i < 8; ++i) uvs[i] = RValue_AsReal(Array_GetElement(&uvArray, i));
    RValue_Free(&uvArray);

    // The texture value: 0 .. 1 spans the frame's image on its page.
    RValue handle = CallValue("sprite_get_texture", {0, 0});
    DrawQuad(handle, kHandleX, kTop, uvs, 0, 0, 1, 1);

    // The page's own texture id from the frame struct, with the coordinates.
    RValue info = CallValue("sprite_get_info", {0});
    const RValue* frames = info.obj->FindMember(Variable_FindOrAddName("frames"));
    const RValue* frame = Array_GetElement(frames, 0);
    RValue page;
    RValue_InitReal(&page, RValue_AsReal(frame->obj->FindMember(Variable_FindOrAddName("texture"))));
    RValue_Free(&info);
    DrawQuad(page, kPageX, kTop, uvs, uvs[0], uvs[1], uvs[2], uvs[3]);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_quads", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

// A 16 x 16 frame, clear but for a 6 x 5 block at (5, 4) whose every pixel
// differs, so a shifted or scaled copy reads back differently.
databuild::Sprite TrimmedSprite() {
    databuild::Sprite sprite;
    sprite.name = "spr_block";
    sprite.originX = 3;
    sprite.originY = 2;
    sprite.transparent = true;
    databuild::Image image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
    for (int y = 4; y < 9; ++y) {
        for (int x = 5; x < 11; ++x) {
            uint8_t* p = &image.rgba[size_t(y * 16 + x) * 4];
            p[0] = uint8_t(40 * (x - 4));
            p[1] = uint8_t(50 * (y - 3));
            p[2] = 0x80;
            p[3] = 255;
        }
    }
    sprite.frames = {image};
    return sprite;
}

class SpriteTextureHarness : public RoomGlFixture {
protected:
    SpriteTextureHarness() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(SpriteTextureHarness, ScriptVerticesOfAFrameReadBackAsDrawSprite) {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_drawer";
    drawer.events = {{8, 0, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(drawer, "rm_quads", kBlue);
    game.sprites = std::vector<databuild::Sprite>{TrimmedSprite()};
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);

    // The frame was packed trimmed: its entry is smaller than the sprite.
    RValue uvArray = CallValue("sprite_get_uvs", {0, 0});
    EXPECT_EQ(RValue_AsReal(Array_GetElement(&uvArray, 4)), 5);
    EXPECT_EQ(RValue_AsReal(Array_GetElement(&uvArray, 5)), 4);
    EXPECT_DOUBLE_EQ(RValue_AsReal(Array_GetElement(&uvArray, 6)), 6.0 / 16.0);
    RValue_Free(&uvArray);

    // The sprite's whole 16 x 16 area around each copy, pixel for pixel.
    int differing = 0;
    bool sawBlock = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int sx = int(kSpriteX) - 3 + x, sy = int(kTop) - 2 + y;
            if (sx < 0 || sy < 0) continue;
            const uint32_t drawn = GlTest_EnginePixel(sx, sy);
            sawBlock = sawBlock || drawn != kBlue;
            const uint32_t byHandle = GlTest_EnginePixel(int(kHandleX) - 3 + x, sy);
            const uint32_t byPage = GlTest_EnginePixel(int(kPageX) - 3 + x, sy);
            if (byHandle != drawn || byPage != drawn) {
                ++differing;
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << drawn << " " << byHandle << " "
                              << byPage;
            }
            if (differing > 8) break;
        }
    }
    EXPECT_TRUE(sawBlock);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace sprite_texture_harness_tests
