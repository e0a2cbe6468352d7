// The GUI settings and the GUI transform: display_set_gui_size and
// display_set_gui_maximise as the built-ins set them, the sizes the getters
// answer, and the transform and rectangle built from a letterbox rectangle,
// zero sizes and scales included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/gfx/gfx_device.h"
#include "runner/gfx/viewport.h"
#include "runner/room/builtins_gui.h"
#include "runner/room/room_draw.h"
#include "tests/support/call_registered.h"

namespace {

// The letterbox rectangle the window would give; set per test.
int32_t g_letterbox[4] = {0, 0, 0, 0};

class GuiTransform : public ::testing::Test {
protected:
    void SetUp() override {
        RoomDraw_Reset();
        savedHost_ = GR_Host();
        GraphicsHost host = savedHost_;
        host.clientWidth = &clientWidth_;
        host.clientHeight = &clientHeight_;
        GR_SetHost(host);
        GR_SetPortSize(1920, 1200);
        g_letterbox[0] = g_letterbox[1] = 0;
        g_letterbox[2] = 1920;
        g_letterbox[3] = 1200;
        RoomDrawHooks hooks{};
        hooks.letterboxRect = [](int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
            *l = g_letterbox[0];
            *t = g_letterbox[1];
            *r = g_letterbox[2];
            *b = g_letterbox[3];
        };
        Room_SetDrawHooks(&hooks);
        Function_FreeAll();
        for (const BuiltinRow& row : Builtins_GuiRows()) Function_Add(row.name, row.function, row.argc);
    }
    void TearDown() override {
        Function_FreeAll();
        Room_SetDrawHooks(nullptr);
        RoomDraw_Reset();
        GR_SetHost(savedHost_);
        GR_SetPortSize(640, 480);
    }

    GraphicsHost savedHost_;
    int32_t clientWidth_ = 1920;
    int32_t clientHeight_ = 1200;

    static std::vector<int32_t> Rect() {
        int32_t r[4];
        Gui_GetRect(r, nullptr, nullptr);
        return {r[0], r[1], r[2], r[3]};
    }
};

TEST_F(GuiTransform, SettingsAsTheBuiltInsSetThem) {
    EXPECT_EQ(CallRegisteredReal("display_set_gui_size", {320, 180}), 0);
    GuiSettings g = Gui_GetSettings();
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 180);
    EXPECT_FALSE(g.maximise);
    EXPECT_EQ(g.offsetX, 2147483648.0);  // not set, compared exactly
    EXPECT_EQ(g.offsetY, 2147483648.0);
    EXPECT_EQ(CallRegisteredReal("display_get_gui_width", {}), 320);
    EXPECT_EQ(CallRegisteredReal("display_get_gui_height", {}), 180);

    struct Case {
        std::vector<double> args;
        float scaleX, scaleY;
        double offsetX;
    };
    const Case cases[] = {
        {{-1, -1}, 1, 1, kGuiOffsetNotSet},
        {{-1, 2}, -1, 2, kGuiOffsetNotSet},
        {{2, 2}, 2, 2, kGuiOffsetNotSet},
        {{3, 4, 10}, 3, 4, 10},
        {{}, 1, 1, kGuiOffsetNotSet},
    };
    for (const Case& c : cases) {
        CallRegisteredReal("display_set_gui_maximise", c.args);
        g = Gui_GetSettings();
        EXPECT_TRUE(g.maximise);
        EXPECT_EQ(g.width, -1);
        EXPECT_EQ(g.height, -1);
        EXPECT_EQ(g.scaleX, c.scaleX) << c.args.size();
        EXPECT_EQ(g.scaleY, c.scaleY);
        EXPECT_EQ(g.offsetX, c.offsetX);
    }
    // Without an application surface the GUI follows the back buffer,
    // divided by the scale.
    CallRegisteredReal("display_set_gui_maximize", {2, 2});
    EXPECT_EQ(CallRegisteredReal("display_get_gui_width", {}), 960);
    EXPECT_EQ(CallRegisteredReal("display_get_gui_height", {}), 600);
    CallRegisteredReal("display_set_gui_maximise", {0, 0});
    EXPECT_EQ(CallRegisteredReal("display_get_gui_width", {}), 1920);  // a scale of 0 counts as 1
}

// Keep aspect: a 720 x 405 GUI over a 1280 x 720 surface letterboxed into a
// 1920 x 1200 window at (0, 60)-(1920, 1140).
TEST_F(GuiTransform, LetterboxedGuiCoversTheSurfacesRectangle) {
    g_letterbox[1] = 60;
    g_letterbox[3] = 1140;
    Gui_SetSize(720, 405);
    Matrix4 view, inverse;
    float sx = 0, sy = 0, ox = 0, oy = 0;
    Gui_BuildTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, 1920.0f / 720.0f);
    EXPECT_FLOAT_EQ(sy, 1080.0f / 405.0f);
    EXPECT_EQ(Rect(), (std::vector<int32_t>{0, -23, 720, 428}));
    // A window pixel at the letterbox's top-left is the GUI origin; its
    // bottom-right the GUI's far corner.
    const auto toGui = [&](float x, float y) {
        return std::vector<float>{x * inverse.m[0][0] + inverse.m[3][0], y * inverse.m[1][1] + inverse.m[3][1]};
    };
    EXPECT_NEAR(toGui(0, 60)[0], 0, 1e-3);
    EXPECT_NEAR(toGui(0, 60)[1], 0, 1e-3);
    EXPECT_NEAR(toGui(1920, 1140)[0], 720, 1e-3);
    EXPECT_NEAR(toGui(1920, 1140)[1], 405, 1e-3);
}

TEST_F(GuiTransform, MaximiseGivesOneUnitPerPixelFromTheTopLeft) {
    Gui_SetMaximise(nullptr, 0);
    Matrix4 view, inverse;
    float sx = 0, sy = 0, ox = 0, oy = 0;
    Gui_BuildTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(ox, -960.0f);
    EXPECT_EQ(oy, -600.0f);
    EXPECT_EQ(Rect(), (std::vector<int32_t>{0, 0, 1920, 1200}));
    const double offsets[4] = {2, 2, 100, 50};
    Gui_SetMaximise(offsets, 4);
    EXPECT_EQ(Rect(), (std::vector<int32_t>{-50, -25, 910, 575}));
}

// A zero GUI size or scale keeps every bound and the inverse finite; the
// mouse then maps to the GUI origin on that axis.
TEST_F(GuiTransform, ZeroSizesAndScalesStayFinite) {
    for (const std::vector<double>& maximise : {std::vector<double>{0, 0}, std::vector<double>{0, 1}}) {
        Gui_SetMaximise(maximise.data(), int32_t(maximise.size()));
        Matrix4 view, inverse;
        int32_t r[4];
        Gui_GetRect(r, &view, &inverse);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(inverse.m[i][j])) << i << " " << j;
        EXPECT_EQ(inverse.m[0][0], 0.0f);
    }
    Gui_SetSize(0, 0);
    Matrix4 view, inverse;
    int32_t r[4];
    Gui_GetRect(r, &view, &inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(inverse.m[i][j])) << i << " " << j;
    EXPECT_EQ(CallRegisteredReal("display_get_gui_width", {}), 0);
}

}  // namespace
