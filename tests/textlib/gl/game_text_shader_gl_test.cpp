// The library's text shader on the game's own data file (as the build
// writes it) and descriptor, on the OpenGL device, nothing faked: shader 15
// compiles from its source at start-up, and "ЗАГРУЗКА" in the fallback font,
// its model's page submitted through the shader into a surface with the
// world matrix the identity, lights pixels that fill the box its model's
// width and height give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/game_code.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "tests/app/app_test_util.h"
#include "tests/textlib/gl/game_data_gl_run.h"
#include "tests/textlib/gl/text_shader_gl_support.h"

namespace game_text_shader_gl_test {

using text_shader_gl::Canvas;
using text_shader_gl::kBlack;

VNL_FUNC(shader_is_compiled);
VNL_VAR(__get_width);
VNL_VAR(__get_height);

class GameTextShaderGl : public text_shader_gl::GameDataGlRun {};

TEST_F(GameTextShaderGl, TheShaderCompilesAndAWordLightsTheBoxOfItsModel) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    ASSERT_TRUE(harness_.Start(options));
    if (!text_shader_gl::ShaderGlWindow::OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    const ShaderEntry* entry = Shader_Get(game::shd_ruzovazo_text);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "__shd_ruzovazo_text");
    EXPECT_GE(entry->objectIndex, 0) << entry->errorText;
    vnl::Frame f("game_text_shader_gl_test", nullptr, nullptr);
    ASSERT_TRUE(vnl::Call(f, vnl_fn_shader_is_compiled, textlib::TextShader()).Bool());

    const vnl::Value model =
        text_shader_gl::Model(f, "ЗАГРУЗКА", "ruzovazo_fallback_font", "gl game word");
    const double width = textlib::CallOn(f, model, vnl_var___get_width).Real();
    const double height = textlib::CallOn(f, model, vnl_var___get_height).Real();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    Canvas canvas(f, int(std::ceil(width)) + 16, int(std::ceil(height)) + 16);
    canvas.Draw(text_shader_gl::Page(model));
    int left = canvas.Width(), top = canvas.Height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.Pixel(x, y) == kBlack) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    ASSERT_GE(right, 0) << "the word lights pixels";
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(right, std::ceil(width)) << "inside the model's width";
    EXPECT_LE(bottom, std::ceil(height)) << "inside the model's height";
    EXPECT_GT(right - left, 0.75 * width) << "the letters fill most of the model's width";
    EXPECT_GT(bottom - top, 0.5 * height);
}

}  // namespace game_text_shader_gl_test
