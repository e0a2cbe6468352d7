// The generator's loading screen as the null graphics device records it, on
// the game's data with the real start-up: the loading sprite's quad at the
// room centre, bobbed and tilted by wave_timer, white at alpha 0.8; the
// loading text in the game's main font, centred on both axes 70 pixels below
// the centre; and only the text when the sprite variable names no sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/world/world_generator.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "tests/game/code/game_code_fixture.h"

VNL_VAR(wave_timer);
VNL_VAR(loading_sprite);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_xoffset);
VNL_FUNC(sprite_get_yoffset);
VNL_FUNC(variable_instance_set);

namespace loading_screen_test {

constexpr double kCentreX = 720 / 2.0, kCentreY = 405 / 2.0;
constexpr double kPi = 3.14159265358979323846;

struct Drawn {
    std::vector<VertexTexColourPos> text;    // opaque quads on the main font's page
    std::vector<VertexTexColourPos> sprite;  // textured vertices at alpha 0.8
};

class LoadingScreen : public game_code_fixture::GameRun {
protected:
    void SetUp() override {
        GameRun::SetUp();
        ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst, /*nullGraphics=*/true)) << AllText();
        device_ = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device_, nullptr);
    }

    // The main font's page on the device (made when first drawn from).
    uint64_t FontPage() {
        const CFontVN* font = Font_Get(game::fnt_main);
        if (font == nullptr || font->GetPageEntry() == nullptr) return 0;
        const GPUTexture* page = GR_Texture_GetD3D(font->GetPageEntry()->textureId);
        return page != nullptr && page->d3d != nullptr ? NullGfxDevice::IdOf(page->d3d->texture.get()) : 0;
    }

    // Steps one frame and sorts what it drew.
    Drawn StepAndCollect() {
        device_->ClearRecord();
        EXPECT_EQ(harness_.StepFrames(1), 1);
        const uint64_t fontPage = FontPage();
        EXPECT_NE(fontPage, 0u) << "the main font's page is on the device";
        Drawn out;
        for (const NullGfxDraw& d : device_->Draws()) {
            if (d.stride != sizeof(VertexTexColourPos) || d.textures[0] == 0) continue;
            const size_t n = d.vertices.size() / sizeof(VertexTexColourPos);
            std::vector<VertexTexColourPos> v(n);
            std::memcpy(v.data(), d.vertices.data(), n * sizeof(VertexTexColourPos));
            for (const VertexTexColourPos& p : v) {
                // The sprite may share the font's page: its alpha tells it apart.
                if ((p.colour >> 24) == 204) {
                    out.sprite.push_back(p);
                } else if (d.textures[0] == fontPage) {
                    out.text.push_back(p);
                }
            }
        }
        return out;
    }

    // The text's quads: eight glyphs, their box centred on (360, 272.5).
    void ExpectText(const std::vector<VertexTexColourPos>& text) {
        ASSERT_EQ(text.size(), 8u * 6u) << "one quad per letter of the loading text";
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const VertexTexColourPos& p : text) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        EXPECT_NEAR((x0 + x1) / 2, kCentreX, 3.0) << "centred across";
        EXPECT_NEAR((y0 + y1) / 2, kCentreY + game::kLoadingTextBelow, 4.0) << "centred down, 70 below the centre";
    }

    NullGfxDevice* device_ = nullptr;
};

TEST_F(LoadingScreen, TheSpriteBobsAndTiltsAboveTheCentredText) {
    const vnl::Value sprite = game::AssetRef(game::AssetType::Sprite, game::spr_loading);
    const double w = Call(vnl_fn_sprite_get_width, {sprite}).Real();
    const double h = Call(vnl_fn_sprite_get_height, {sprite}).Real();
    const double xo = Call(vnl_fn_sprite_get_xoffset, {sprite}).Real();
    const double yo = Call(vnl_fn_sprite_get_yoffset, {sprite}).Real();
    ASSERT_GT(w, 0);

    // Two frames far enough apart for the bob and the tilt to differ.
    for (int32_t frame = 1; frame <= 4; ++frame) {
        const Drawn drawn = StepAndCollect();
        if (frame != 1 && frame != 4) continue;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const double t = Variable(First(game::obj_world_generator), vnl_var_wave_timer).Real();
        EXPECT_DOUBLE_EQ(t, 0.5 * frame);
        const double x = kCentreX, y = kCentreY + std::sin(t) * 14;
        const double a = std::sin(t * 0.7) * 6 * kPi / 180;
        ASSERT_EQ(drawn.sprite.size(), 6u) << "one quad at alpha 0.8";
        // Undo the placement: every corner lies on the sprite's own box,
        // axis-aligned once the tilt is turned back.
        std::vector<double> xs, ys;
        for (const VertexTexColourPos& p : drawn.sprite) {
            EXPECT_EQ(p.colour & 0xFFFFFFu, 0xFFFFFFu) << "white";
            const double dx = p.x - x, dy = p.y - y;
            const double px = dx * std::cos(a) - dy * std::sin(a);
            const double py = dx * std::sin(a) + dy * std::cos(a);
            EXPECT_GE(px, -xo - 0.05);
            EXPECT_LE(px, w - xo + 0.05);
            EXPECT_GE(py, -yo - 0.05);
            EXPECT_LE(py, h - yo + 0.05);
            xs.push_back(px), ys.push_back(py);
        }
        const auto spread = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            int32_t groups = 1;
            for (size_t i = 1; i < v.size(); ++i) groups += v[i] - v[i - 1] > 0.05;
            return groups;
        };
        EXPECT_EQ(spread(xs), 2) << "two edges across once the tilt is undone";
        EXPECT_EQ(spread(ys), 2) << "two edges down once the tilt is undone";
        ExpectText(drawn.text);
    }
}

TEST_F(LoadingScreen, OnlyTheTextWhenTheSpriteVariableNamesNoSprite) {
    Call(vnl_fn_variable_instance_set, {First(game::obj_world_generator), "loading_sprite", -1});
    const Drawn drawn = StepAndCollect();
    EXPECT_TRUE(drawn.sprite.empty());
    ExpectText(drawn.text);
}

}  // namespace loading_screen_test
