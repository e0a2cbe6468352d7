// The controller's Create in the real runner on the game's data: every
// kind's handle variables hold the handles of their shader's uniforms and
// samplers, every parameter its default (the table each new kind joins), and
// the black hole's centre is fixed at Create unless a parameter moves it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/game/code/transition_fixture.h"


namespace transition_create_test {

using transition_fixture::kOtherRoom;
using transition_fixture::TransitionRun;

// One kind: its shader, its handles as "variable=uniform" ("variable=*sampler"
// for a sampler), its number parameters as "variable=value" and its array
// parameters as "variable=a,b,c".
struct KindRow {
    const char* kind;
    int32_t shader;
    const char* handles;
    const char* numbers;
    const char* arrays;
};

const KindRow kKinds[] = {
    {"wave", 83,
     "u_wave_progress=u_progress u_wave_resolution=u_resolution u_wave_pixel_size=u_pixel_size "
     "u_wave_mode_wave=u_mode u_wave_angle_wave=u_angle u_wave_aberration=u_enable_aberration "
     "u_wave_water_dist=u_water_distort u_wave_glow_col=u_glow_color u_wave_splash_type=u_splash_type "
     "u_wave_time=u_time u_wave_tex_new=*u_texture_new u_wave_lens_strength=u_lens_strength",
     "p_wave_wave_mode=0 p_wave_wave_angle=180 p_wave_splash_type=1 p_wave_pixel_size=30 p_wave_lens_str=0.05 "
     "p_wave_enable_aberration=1 p_wave_water_distort=5",
     "p_wave_glow_color=0.1,0.45,0.9"},
    {"ink", 49,
     "u_ink_progress=u_progress u_ink_resolution=u_resolution u_ink_time=u_time u_ink_mode=u_mode "
     "u_ink_angle=u_angle u_ink_scale=u_ink_scale u_ink_color=u_ink_color",
     "p_ink_mode=3 p_ink_angle=45 p_ink_scale=5.5", "p_ink_color=0.5,10,10,1"},
    {"pixel_blur", 67,
     "u_pix_progress=u_progress u_pix_resolution=u_resolution u_pix_direction=u_direction "
     "u_pix_max_pixel_size=u_max_pixel_size u_pix_max_blur_amount=u_max_blur_amount "
     "u_pix_flash_intensity=u_flash_intensity u_pix_flash_color=u_flash_color u_pix_rgb_split=u_rgb_split",
     "p_max_size=10 p_max_blur=0.05 p_flash_int=0.1 p_rgb_split=0.1 blur_dir=0", "p_flash_rgb=1,1,1"},
    {"shards", 34,
     "u_cry_progress=u_progress u_cry_res=u_resolution u_tex_new_room=*u_tex_new_room u_cry_angle=u_angle "
     "u_cry_mode=u_mode u_cry_type=u_crystal_type u_cry_scale=u_crystal_scale u_cry_refract=u_refract_power "
     "u_cry_glow=u_border_glow u_cry_strip_width=u_strip_width u_cry_color=u_crystal_color",
     "p_crystal_mode=1 p_crystal_angle=45 p_crystal_type=0 p_crystal_strip_width=0.1 p_crystal_scale=10 "
     "p_crystal_refract=0.2 p_crystal_glow=0.5",
     "p_crystal_color=0.1,1.7,1.3"},
    {"dither_wave", 36,
     "u_dither_progress=u_progress u_dither_resolution=u_resolution u_dither_width=u_wave_width "
     "u_dither_glow_color=u_glow_color u_dither_glow_power=u_glow_power u_dither_scale=u_dither_scale "
     "u_dither_pattern=u_dither_pattern u_dither_mode=u_wave_mode u_dither_angle=u_wave_angle "
     "u_dither_new_room=*u_texture_new",
     "p_dither_width=0.2 p_dither_glow_power=0.1 p_dither_scale=10 p_dither_mode=0 p_dither_angle=180 "
     "p_dither_pattern=2",
     "p_dither_glow_color=1,0,0"},
    {"black_hole", 25,
     "u_bh_progress=u_progress u_bh_resolution=u_resolution u_bh_center=u_center u_bh_force=u_force "
     "u_bh_swirl=u_swirl u_bh_color=u_color_plasma u_bh_time=u_time",
     "p_bh_swirl=10 p_bh_force=1", "p_bh_color=1,1,1,1"},
    {"blizzard", 26,
     "u_snow_progress=u_progress u_snow_resolution=u_resolution u_snow_time=u_time "
     "u_snow_wind_angle=u_wind_angle u_snow_density=u_density u_snow_flake_scale=u_flake_scale "
     "u_snow_whiteout_power=u_whiteout_power u_snow_color=u_snow_color u_snow_crossfade_w=u_crossfade_width "
     "u_snow_new_room=*u_new_room",
     "p_snow_wind_angle=45 p_snow_density=1.4 p_snow_flake_scale=1 p_snow_whiteout_power=0 "
     "p_snow_crossfade_width=0.7",
     "p_snow_color=0,0.5,0.5"},
    {"portal", 69,
     "u_progress=u_progress u_time=u_time u_resolution=u_resolution u_texture_new=*u_texture_new "
     "u_noise_texture=*u_noise_texture u_color_edge=u_color_edge u_color_inner=u_color_inner "
     "u_movement_type=u_movement_type u_movement_angle=u_movement_angle",
     "portal_move_type=0 portal_move_angle=45", "portal_color_edge=0,0,0,2 portal_color_inner=1,1,1.1,1"},
};

std::vector<std::pair<std::string, std::string>> Pairs(const char* text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const size_t at = word.find('=');
        out.emplace_back(word.substr(0, at), word.substr(at + 1));
    }
    return out;
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) out.push_back(std::stod(part));
    return out;
}

class TransitionCreate : public TransitionRun {};

TEST_F(TransitionCreate, EveryControllerHoldsEveryKindsHandlesAndDefaults) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Whatever kind is asked for, every kind is prepared.
    Request(RoomRef(kOtherRoom), "ink", 60);
    const vnl::Value controller = Controller();
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(row.kind);
        const vnl::Value shader = game::AssetRef(game::AssetType::Shader, row.shader);
        for (const auto& [variable, name] : Pairs(row.handles)) {
            const bool sampler = name[0] == '*';
            const std::string uniform = sampler ? name.substr(1) : name;
            const vnl::Value handle = Get(controller, variable.c_str());
            EXPECT_EQ(handle.Kind(), uint32_t(VALUE_REAL)) << variable;
            EXPECT_GE(handle.Real(), 0) << variable << ": the shader has " << uniform;
            const vnl::Value found = Call(sampler ? vnl_fn_shader_get_sampler_index : vnl_fn_shader_get_uniform,
                                          {shader, uniform.c_str()});
            EXPECT_EQ(handle.Real(), found.Real()) << variable;
        }
        for (const auto& [variable, value] : Pairs(row.numbers)) {
            EXPECT_EQ(Get(controller, variable.c_str()).Real(), std::stod(value)) << variable;
        }
        for (const auto& [variable, values] : Pairs(row.arrays)) {
            const vnl::Value array = Get(controller, variable.c_str());
            ASSERT_EQ(array.Kind(), uint32_t(VALUE_ARRAY)) << variable;
            const std::vector<double> expected = Numbers(values);
            ASSERT_EQ(Array_Length(array.Raw()), int32_t(expected.size())) << variable;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(RValue_ToReal(Array_GetElement(array.Raw(), int32_t(i))), expected[i]) << variable << i;
            }
        }
    }
    // Computed at Create: the noise texture of sprite 179 and the centre.
    const vnl::Value noise = Call(vnl_fn_sprite_get_texture, {game::AssetRef(game::AssetType::Sprite, 179), 0});
    EXPECT_EQ(Get(controller, "noise_tex_id").Kind(), noise.Kind());
    EXPECT_TRUE(RValue_Equal(Get(controller, "noise_tex_id").Raw(), noise.Raw()));
    EXPECT_EQ(Get(controller, "p_bh_center_x").Real(), Call(vnl_fn_display_get_gui_width, {}).Real() / 2);
    EXPECT_EQ(Get(controller, "p_bh_center_y").Real(), Call(vnl_fn_display_get_gui_height, {}).Real() / 2);
    EXPECT_EQ(Get(controller, "type").Text(), "ink");
}

TEST_F(TransitionCreate, TheBlackHolesCentreStaysWhereCreatePutItUnlessAParameterMovesIt) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    Call(vnl_fn_display_set_gui_size, {720, 405});
    Request(RoomRef(kOtherRoom), "black_hole", 330);
    Call(vnl_fn_display_set_gui_size, {1920, 1080});
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(Get("p_bh_center_x").Real(), 360);
    EXPECT_EQ(Get("p_bh_center_y").Real(), 202.5);
    ASSERT_EQ(FramesUntilEnded(400), 328);

    Request(RoomRef(kOtherRoom + 0), "black_hole", 330, Params({{"p_bh_center_x", 100}}));
    EXPECT_EQ(Get("p_bh_center_x").Real(), 100);
    EXPECT_EQ(Get("p_bh_center_y").Real(), 540);
}

}  // namespace transition_create_test
