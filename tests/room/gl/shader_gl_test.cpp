// Game shaders on the OpenGL device through the harness, with nothing
// installed by the test: a shader read from the game data's SHDR chunk is
// found by name, its uniform set by name from a game object, and a square
// and two vertex buffers (one frozen) are drawn through it; a layer given
// that shader with layer_shader draws its colour background through it
// (over the white texture), while the next layer, without a shader, draws
// as usual. The read-back frame shows each.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace shader_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;  // 0xAABBGGRR
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kYellow = 0xFF00FFFFu;

double g_shader = -1;
double g_tint = -1;
double g_plain = -1;   // a vertex buffer drawn from its CPU copy
double g_frozen = -1;  // one drawn from its GPU buffer

RValue Text(const char* text) {
    RValue v{};
    RValue_InitUndefined(&v);
    Value_SetString(&v, text);
    return v;
}

double CallReal(const char* name, std::vector<RValue> args) {
    RValue r = CallRegistered(name, args);
    const double answer = r.kind == VALUE_REF ? double(RValue_RefIndex(&r)) : r.real;
    RValue_Free(&r);
    for (RValue& a : args) RValue_Free(&a);
    return answer;
}

double Call(const char* name, const std::vector<double>& numbers) { return CallRegisteredReal(name, numbers); }

void SetTint(double r, double g, double b) {
    Call("shader_set", {g_shader});
    Call("shader_set_uniform_f", {g_tint, r, g, b});
    Call("shader_reset", {});
}

// Create: find the shader and its uniform by name, tint it yellow and give
// it to the background layer.
void CreateEvent(CInstance*, CInstance*) {
    g_shader = CallReal("asset_get_index", {Text("sh_tint")});
    std::vector<RValue> args(2);
    RValue_InitReal(&args[0], g_shader);
    args[1] = Text("u_Tint");
    g_tint = CallReal("shader_get_uniform", args);
    SetTint(1, 1, 0);
    const double layer = CallReal("layer_get_id", {Text("Background")});
    Call("layer_shader", {layer, g_shader});

    // Two position-and-colour quads as triangle strips, at x 0..15 and
    // 20..35 of rows 20..35; the second is frozen.
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position", {});
    Call("vertex_format_add_colour", {});
    std::vector<RValue> none;
    const double format = CallReal("vertex_format_end", none);
    auto quad = [format](double left) {
        const double b = CallReal("vertex_create_buffer", {});
        Call("vertex_begin", {b, format});
        for (const auto& [x, y] : {std::pair{left, 20.0}, {left + 16, 20.0}, {left, 36.0}, {left + 16, 36.0}}) {
            Call("vertex_position", {b, x, y});
            Call("vertex_colour", {b, 0xFFFFFF, 1});
        }
        Call("vertex_end", {b});
        return b;
    };
    g_plain = quad(0);
    g_frozen = quad(20);
    Call("vertex_freeze", {g_frozen});
}

// Draw: a green square through the shader, then a red one without it.
void DrawEvent(CInstance*, CInstance*) {
    Call("shader_set", {g_shader});
    Call("shader_set_uniform_f", {g_tint, 0, 1, 0});
    Call("draw_rectangle", {0, 0, 15, 15, 0});
    Call("vertex_submit", {g_plain, 5, -1});
    Call("vertex_submit", {g_frozen, 5, -1});
    Call("shader_set_uniform_f", {g_tint, 1, 1, 0});
    Call("shader_reset", {});
    Call("draw_set_colour", {0x0000FF});
    Call("draw_rectangle", {20, 0, 35, 15, 0});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_painter_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
    {"vnl_Event_painter_draw", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Position and colour in; the tint times the base texture (white where
// nothing else is bound) out.
databuild::ShaderDescription TintShader() {
    const char* vertexCode = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
uniform mat4 vn_Matrices[5];
void main() {
    gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0);
}
)";
    const char* pixelCode = R"(#version 330 core
uniform sampler2D vn_BaseTexture;
uniform vec4 u_Tint;
out vec4 o_colour;
void main() {
    o_colour = vec4(u_Tint.rgb * texture(vn_BaseTexture, vec2(0.5, 0.5)).rgb, 1.0);
}
)";
    const uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix), kFloat = uint32_t(GfxShaderVarType::Float);
    GfxShaderReflection v;
    v.constantBuffers = {{"Matrices", 0, 320}};
    v.variables = {{"vn_Matrices", 0, 0, 320, kMatrix, 4, 4, 5}};
    v.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    GfxShaderReflection p;
    p.constantBuffers = {{"Globals", 0, 16}};
    p.variables = {{"u_Tint", 0, 0, 16, kFloat, 4, 1, 0}};
    p.samplers = {{"vn_BaseTexture", 0}};
    databuild::ShaderDescription d;
    d.name = "sh_tint";
    d.vertex = databuild::ShaderRecord(v, vertexCode);
    d.pixel = databuild::ShaderRecord(p, pixelCode);
    d.attributes = {"in_Position", "in_Colour"};
    return d;
}

class ShaderGl : public RoomGlFixture {
protected:
    ShaderGl() : RoomGlFixture(FillDescriptor) {}
};

TEST_F(ShaderGl, AGameShaderAndALayerShaderDrawTheirPixels) {
    g_shader = g_tint = g_plain = g_frozen = -1;
    databuild::ObjectDescription painter;
    painter.name = "obj_painter";
    painter.events = {{0, 0, 0}, {8, 0, 1}};
    databuild::Description game = RoomGl_OneInstanceGame(painter, "rm_shader", kBlue);
    game.shaders = std::vector<databuild::ShaderDescription>{TintShader()};
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_GE(g_shader, 0) << "the shader is found by name";
    ASSERT_GE(g_tint, 0) << "its uniform is found by name: " << Shader_Get(int32_t(g_shader))->errorText << " "
                         << Shader_Get(int32_t(g_shader))->objectIndex;
    EXPECT_TRUE(Shader_Get(int32_t(g_shader))->errorText.empty());

    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(8, 8), kGreen)) << "the square drawn through the shader";
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(28, 8), kRed)) << "the square drawn after the reset";
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(8, 28), kGreen)) << "the vertex buffer drawn through the shader";
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(28, 28), kGreen)) << "the frozen one too";
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(18, 28), kYellow)) << "between them, the background";
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(40, 30), kYellow)) << "the background drawn through its layer's shader";
    EXPECT_EQ(Shader_CurrentIndex(), -1) << "the walk resets the layer's shader";
    harness_.Stop();
}

}  // namespace

}  // namespace shader_gl_tests
