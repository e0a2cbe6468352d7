// Shared by the tests of the damage pop-ups, the menu background, the glow
// trail, the animated text object and the debug overlay: the game's data
// started in the main menu room with no placed instance (the null device,
// nothing faked), the GUI at 1920 x 1080, instances made and read by the
// test, and a record of the calls these objects make beyond the menu
// fixture's and the draw record's (camera reads, textured vertices, texture
// stages, blend modes, float arrays, surfaces), into the same ordered record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "tests/game/code/draw_record.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/shader_record.h"

namespace menu_effects_fixture {

VNL_VAR(view_camera);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(struct_get);

// The calls these objects make beyond the menu fixture's and the draw
// record's names.
inline constexpr const char* kNames[] = {"camera_get_view_x", "draw_vertex_texture",        "texture_set_stage",
                                         "gpu_set_blendmode", "shader_set_uniform_f_array", "surface_create",
                                         "surface_free",      "draw_clear_alpha"};

// The main menu room first; no room keeps its placed instances.
inline const std::vector<uint8_t>& Bytes() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9};
    game_code_fixture::KeepInstances(d, [](size_t, int32_t) { return false; });
    return made = databuild::Build(d);
}

class EffectsRun : public main_menu_fixture::MenuRun {
protected:
    void SetUp() override {
        MenuRun::SetUp();
        HarnessOptions options;
        options.gameData = Bytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), game::rm_main_menu);
        Call(vnl_fn_display_set_gui_size, {1920, 1080});
        Inject(WindowEventKind::FocusGained);
        Step();
        draw_record::Install(true);
        draw_record::Recorders<kNames>::Install();
        main_menu_fixture::Recorded().clear();
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    vnl::Value Make(int32_t object, double px = 0, double py = 0) {
        return Call(vnl_fn_instance_create_depth, {px, py, 0, game::AssetRef(game::AssetType::Object, object)});
    }
    void Put(const vnl::Value& target, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("menu_effects_test", nullptr, nullptr);
        vnl::SetOn(f, target, variable, value);
    }
    double Real(const vnl::Value& target, const LinkRecord& variable) { return Variable(target, variable).Real(); }
    vnl::Value Camera() {
        vnl::Frame f("menu_effects_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    void SetView(double x, double y, double w, double h) {
        Call(vnl_fn_camera_set_view_size, {Camera(), w, h});
        Call(vnl_fn_camera_set_view_pos, {Camera(), x, y});
    }
    // A frame with the record and the device's record emptied first.
    void Frame() {
        main_menu_fixture::Recorded().clear();
        Device().ClearRecord();
        Step();
    }
    std::vector<NullGfxDraw> DrawsThrough(int32_t shader) {
        return shader_record::DrawsThrough(shader, Device().Draws());
    }
};

}  // namespace menu_effects_fixture
