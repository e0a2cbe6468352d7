// The game's shaders in the real runner on the OpenGL device (SDL's
// offscreen driver), nothing faked: on the data file the build writes, every
// SHDR entry is built at start-up, shader_is_compiled holds for each index
// and a rectangle drawn through each leaves no compile or link line in the
// log; on a fixture folder made into data by the pipeline, the fixture
// shader of every uniform form is found by its names (also by the "_" and
// "sampler__" forms) and, with an int and a vec4 array set by name, draws
// the pixels those values choose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_code.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/code_interface.h"
#include "tests/game/game_shaders_fixture.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace game_shaders_gl_tests {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kForms = 16;

std::vector<std::string> g_log;

void Capture(LogLevel, const char* area, const char* text, void*) { g_log.push_back(std::string(area) + ": " + text); }

double Call(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    const double value = result.kind == VALUE_UNDEFINED ? 0.0 : RValue_AsReal(&result);
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return value;
}

double Lookup(const char* function, int32_t shader, const char* name) {
    return Call(function, {RealArgument(shader), TextArgument(name)});
}

void SetArray(double handle, const std::vector<double>& values) {
    std::vector<RValue> args(2);
    RValue_InitReal(&args[0], handle);
    Array_FromReals(&args[1], values.data(), int32_t(values.size()));
    Call("shader_set_uniform_f_array", std::move(args));
}

// Draws a rectangle at (0, 0)-(19, 19) through the forms shader with
// element 2 of its vec4 array chosen by the int: red, its green raised by
// 0.5 through the third register of the float array.
void DrawEvent(CInstance*, CInstance*) {
    CallRegisteredReal("shader_set", {kForms});
    CallRegisteredReal("shader_set_uniform_i", {Lookup("shader_get_uniform", kForms, "u_count"), 2});
    SetArray(Lookup("shader_get_uniform", kForms, "u_va"),
             {0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1});
    SetArray(Lookup("shader_get_uniform", kForms, "u_fa"), {0.25, 0.75, 0.5});
    CallRegisteredReal("draw_rectangle", {0, 0, 19, 19, 0});
    CallRegisteredReal("shader_reset", {});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_shaders_test", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

class GameShadersGl : public RoomGlFixture {
protected:
    GameShadersGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

class GameFileShadersGl : public RoomGlFixture {
protected:
    // The built file runs the game's global scripts: the game's own code.
    GameFileShadersGl() : RoomGlFixture(Game_DescriptorInit) {}
};

bool CompileOrLinkLine(const std::string& line) {
    for (const char* text : {"does not compile", "does not link", "not compatible", "shader uniform", "record refused"}) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(GameFileShadersGl, EveryShaderOfTheBuiltFileCompilesLinksAndDraws) {
    g_log.clear();
    const LogSink previous = Log_SetSink(Capture, nullptr);
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    const bool started = harness_.Start(options);
    if (!started || !g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        if (started) harness_.Stop();
        Log_SetSink(previous, nullptr);
        ASSERT_TRUE(started);
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(1), 1);
    const int32_t count = Shader_Count();
    EXPECT_GE(count, 84) << "every index of the shader table";
    for (int32_t i = 0; i < count; ++i) {
        const ShaderEntry* entry = Shader_Get(i);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_GE(entry->objectIndex, 0) << i << " " << entry->name << ": " << entry->errorText;
        EXPECT_EQ(Call("shader_is_compiled", {RealArgument(i)}), 1.0) << i;
        CallRegisteredReal("shader_set", {double(i)});
        CallRegisteredReal("draw_rectangle", {0, 0, 7, 7, 0});
        CallRegisteredReal("shader_reset", {});
    }
    EXPECT_EQ(harness_.StepFrames(1), 1);
    harness_.Stop();
    Log_SetSink(previous, nullptr);
    bool deviceLine = false;
    for (const std::string& line : g_log) {
        EXPECT_FALSE(CompileOrLinkLine(line)) << line;
        deviceLine = deviceLine || line == "gfx: graphics device: gl";
    }
    EXPECT_TRUE(deviceLine) << "the log was captured";
}

TEST_F(GameShadersGl, TheFormsShaderIsFoundByItsNamesAndDrawsWhatItsUniformsChoose) {
    const std::string folder = ShaderFixtureFolder("game_shaders_gl", "16 shd_forms shaders/shd_forms.fsh -\n",
                                                   {{"shaders/shd_forms.fsh", kFormsShader}});
    game::GameData data = MakeFixtureData(folder);
    databuild::Description game = GameGl_WithTestObject(data.description, "obj_shaders_test");
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);

    EXPECT_EQ(Call("shader_is_compiled", {RealArgument(kForms)}), 1.0);
    const char* const uniforms[] = {"u_f", "u_v2", "u_v3", "u_v4", "u_count", "u_m", "u_fa", "u_va", "_u_va"};
    for (size_t i = 0; i < std::size(uniforms); ++i) {
        // The vertex stage's vn_Matrices comes first.
        const double expected = i + 1 < std::size(uniforms) ? double(i + 1) : 8.0;
        EXPECT_EQ(Lookup("shader_get_uniform", kForms, uniforms[i]), expected) << uniforms[i];
    }
    EXPECT_EQ(Lookup("shader_get_uniform", kForms, "u_missing"), -1);
    EXPECT_EQ(Lookup("shader_get_sampler_index", kForms, "vn_BaseTexture"), 0);
    EXPECT_EQ(Lookup("shader_get_sampler_index", kForms, "u_tex1"), 1);
    EXPECT_EQ(Lookup("shader_get_sampler_index", kForms, "u_tex2"), 2);
    EXPECT_EQ(Lookup("shader_get_sampler_index", kForms, "sampler__u_tex2"), 2);

    constexpr uint32_t kRedGreenHalf = 0xFF0080FFu;  // 0xAABBGGRR
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(10, 10), kRedGreenHalf, 3));
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(30, 30), kBlack));
    harness_.Stop();
}

}  // namespace

}  // namespace game_shaders_gl_tests
