// The controller's Create in the real runner on the game's data: every
// kind's handle variables hold the handles of their shader's uniforms and
// samplers, every parameter its default (the table each new kind joins), and
// the black hole's centre is fixed at Create unless a parameter moves it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/transition/transition_kinds.h"
#include "tests/game/code/transition_fixture.h"


namespace transition_create_test {

using transition_fixture::kOtherRoom;
using transition_fixture::TransitionRun;

// One kind: its shader, its handles as "variable=uniform" ("variable=*sampler"
// for a sampler), its number parameters as "variable=value" and its array
// parameters as "variable=a,b,c".
struct KindRow {
    // Only labels failures through SCOPED_TRACE; no row's kind is ever requested from it, because
    // one controller is checked against the whole table.
    const char* kind;
    // Index of the shader asset in which this row's uniform and sampler names are looked up. Two
    // rows may share one: "page_flip" and "page_peel" both use 64, and "page_peel" lists no
    // handles, as the handle variables stand in the "page_flip" row.
    int32_t shader;
    // The left side is the variable on the controller, the right side the name inside the shader.
    // One controller holds the handles of all rows, so the variables carry their own prefixes,
    // while shader names such as u_progress repeat from row to row. An empty text means there is
    // nothing to check.
    const char* handles;
    // Defaults that are single numbers, written as decimal text that std::stod can read. Defaults
    // computed from sprites or from the GUI size do not belong here; they are checked after the
    // table.
    const char* numbers;
    // The number of values matters as well as the values: "p_hole_phases=0.2,0.8" demands an array
    // of exactly two elements. There must be no space after a comma, since a space ends the pair.
    const char* arrays;
};

// The literals of one field are joined by the compiler, so each piece but the last must end in a
// space. Without it "u_wave_pixel_size=u_pixel_size" and "u_wave_mode_wave=u_mode" would melt into
// one word and be split at the first '=' only. The order of rows and of pairs within a row has no
// effect, but a variable that is left out is simply not checked.
const KindRow kKinds[] = {
    {"wave", 83,
     "u_wave_progress=u_progress u_wave_resolution=u_resolution u_wave_pixel_size=u_pixel_size "
     "u_wave_mode_wave=u_mode u_wave_angle_wave=u_angle u_wave_aberration=u_enable_aberration "
     "u_wave_water_dist=u_water_distort u_wave_glow_col=u_glow_color u_wave_splash_type=u_splash_type "
     "u_wave_time=u_time u_wave_tex_new=*u_texture_new u_wave_lens_strength=u_lens_strength",
     "p_wave_wave_mode=0 p_wave_wave_angle=180 p_wave_splash_type=1 p_wave_pixel_size=30 p_wave_lens_str=0.05 "
     "p_wave_enable_aberration=1 p_wave_water_distort=5",
     "p_wave_glow_color=0.1,0.45,0.9"},
    {"shatter", 74,
     "u_shat_progress=u_progress u_shat_res=u_resolution u_shat_grid=u_grid u_shat_epicenter=u_epicenter "
     "u_shat_physics=u_physics u_shat_crack=u_crack_width u_shat_highlight=u_highlight u_shat_angles=u_angles",
     "p_shatter_force=1.4 p_shatter_gravity=5.5 p_shatter_rot_speed=1 p_shatter_jump_angle_deg=90 "
     "p_shatter_gravity_angle_deg=270 p_shatter_crack_w=0.003",
     "p_shatter_grid=1,5 p_shatter_epicenter=0.5,0.5 p_shatter_highlight=0.8,0.9,1"},
    {"spiral", 79,
     "u_sp_progress=u_progress u_sp_resolution=u_resolution u_sp_time=u_time u_sp_base_color=u_base_color "
     "u_sp_edge_color=u_edge_color u_sp_wave_width=u_wave_width u_sp_turns=u_turns u_sp_side_distort=u_side_distort "
     "u_sp_angle_factor=u_angle_factor u_sp_use_tex_noise=u_use_texture_noise u_sp_noise_tex=*u_noise_tex",
     "p_spiral_wave_width=0.5 p_spiral_turns=3 p_spiral_side_distort=0.03 p_spiral_angle_factor=2 "
     "p_spiral_use_tex_noise=0",
     "p_spiral_base_color=0,0.6,0.8,1 p_spiral_edge_color=1,1,1,1"},
    {"fire_vortex", 39,
     "u_vor_progress=u_progress u_vor_resolution=u_resolution u_vor_time=u_time u_vor_trail_length=u_trail_length "
     "u_vor_fire_scale=u_fire_scale u_vor_fire_speed=u_fire_speed u_vor_haze_strength=u_haze_strength "
     "u_vor_color_core=u_color_core u_vor_color_mid=u_color_mid u_vor_color_edge=u_color_edge "
     "u_vor_mode=u_vortex_mode u_vor_angle=u_angle u_vor_char_width=u_char_width",
     "p_vortex_mode=0 p_vortex_angle=45 p_vortex_trail_length=0.3 p_vortex_fire_scale=5 p_vortex_fire_speed=0.1 "
     "p_vortex_haze_strength=0.8 p_vortex_char_width=0.01",
     "p_vortex_core_rgb=3,2.5,1.5 p_vortex_mid_rgb=1.6,0.5,0 p_vortex_edge_rgb=0.2,0.1,0.8"},
    {"matrix", 55,
     "u_mat_progress=u_progress u_mat_resolution=u_resolution u_mat_time=u_time u_mat_grid_scale=u_grid_scale "
     "u_mat_trail_length=u_trail_length u_mat_matrix_color=u_matrix_color u_mat_glow_color=u_glow_color "
     "u_mat_direction=u_direction u_mat_font_atlas=*u_font_atlas u_bg_fade_color=u_bg_fade_color",
     "p_matrix_grid_scale=30 p_matrix_trail_length=1 p_matrix_dir_index=2",
     "p_matrix_color_rgb=0.1,0.5,0 p_matrix_glow_rgb=1,1,1 p_matrix_bg_rgb=0,0,0"},
    {"glitch", 42,
     "u_gli_progress=u_progress u_gli_resolution=u_resolution u_gli_time=u_time u_gli_direction=u_direction",
     "p_glitch_dir=1",
     ""},
    {"ink", 49,
     "u_ink_progress=u_progress u_ink_resolution=u_resolution u_ink_time=u_time u_ink_mode=u_mode "
     "u_ink_angle=u_angle u_ink_scale=u_ink_scale u_ink_color=u_ink_color",
     "p_ink_mode=3 p_ink_angle=45 p_ink_scale=5.5", "p_ink_color=0.5,10,10,1"},
    {"pixel_blur", 67,
     "u_pix_progress=u_progress u_pix_resolution=u_resolution u_pix_direction=u_direction "
     "u_pix_max_pixel_size=u_max_pixel_size u_pix_max_blur_amount=u_max_blur_amount "
     "u_pix_flash_intensity=u_flash_intensity u_pix_flash_color=u_flash_color u_pix_rgb_split=u_rgb_split",
     "p_max_size=10 p_max_blur=0.05 p_flash_int=0.1 p_rgb_split=0.1 blur_dir=0", "p_flash_rgb=1,1,1"},
    {"pattern_wave", 66,
     "u_pat_progress=u_progress u_pat_mode=u_mode u_pat_direction=u_direction u_pat_angle=u_angle "
     "u_pat_use_sprite=u_use_sprite u_pat_pattern_scale=u_pattern_scale u_pat_unfold_mode=u_unfold_mode "
     "u_pat_pattern_texture=*u_pattern_texture u_pat_tex_new=*u_texture_new",
     "p_pattern_use_custom=0 p_pattern_mode=2 p_pattern_dir=1 p_pattern_angle=45 p_pattern_unfold_mode=2 "
     "p_pattern_scale_x=1 p_pattern_scale_y=1",
     ""},
    {"classic_fade", 32,
     "u_fad_progress=u_progress u_fad_mod_type=u_mod_type",
     "p_fade_mod=2",
     ""},
    {"laser", 52,
     "u_las_progress=u_progress u_las_resolution=u_resolution u_las_time=u_time u_las_angle=u_angle "
     "u_las_laser_color=u_laser_color u_las_shape_mode=u_shape_mode u_las_glow_intensity=u_glow_intensity "
     "u_las_glow_pos=u_glow_pos u_las_direction=u_direction",
     "p_laser_angle=55 p_laser_shape=0 p_laser_glow=2 p_laser_pos=0 p_laser_dir=0",
     "p_laser_rgb=1.5,0.5,1.1"},
    {"zoom_blur", 57,
     "u_mblur_progress=u_progress u_mblur_res=u_resolution u_mblur_max=u_max_blur u_mblur_zoom=u_zoom_power "
     "u_mblur_center=u_blur_center",
     "p_blur_max_strength=0.1 p_blur_zoom_power=0.2 p_blur_center_x=0.5 p_blur_center_y=0.5",
     ""},
    {"shards", 34,
     "u_cry_progress=u_progress u_cry_res=u_resolution u_tex_new_room=*u_tex_new_room u_cry_angle=u_angle "
     "u_cry_mode=u_mode u_cry_type=u_crystal_type u_cry_scale=u_crystal_scale u_cry_refract=u_refract_power "
     "u_cry_glow=u_border_glow u_cry_strip_width=u_strip_width u_cry_color=u_crystal_color",
     "p_crystal_mode=1 p_crystal_angle=45 p_crystal_type=0 p_crystal_strip_width=0.1 p_crystal_scale=10 "
     "p_crystal_refract=0.2 p_crystal_glow=0.5",
     "p_crystal_color=0.1,1.7,1.3"},
    {"page_flip", 64,
     "u_page_progress=u_progress u_page_resolution=u_resolution u_page_corner=u_corner u_page_pattern=u_pattern "
     "u_page_pat_scale=u_pattern_scale u_page_col1=u_back_color_1 u_page_col2=u_back_color_2 "
     "u_page_new_room=*u_texture_new u_page_shd_back_w=u_shadow_back_w u_page_shd_back_a=u_shadow_back_a "
     "u_page_shd_frnt_w=u_shadow_front_w u_page_shd_frnt_a=u_shadow_front_a",
     "p_page_start_corner=0 p_page_back_pattern=7 p_page_pattern_scale=5 p_page_shadow_back_w=0.7 "
     "p_page_shadow_back_a=1 p_page_shadow_front_w=0.2 p_page_shadow_front_a=0.35",
     "p_page_back_color_1=0,0,0 p_page_back_color_2=0,0,0"},
    {"page_peel", 64,
     "",
     "p_peel_start_corner=2 p_peel_pattern_scale=2 p_peel_back_pattern=7 p_peel_shadow_back_w=0.7 "
     "p_peel_shadow_back_a=1 p_peel_shadow_front_w=0.2 p_peel_shadow_front_a=0.35",
     "p_peel_back_color_1=0,0,0 p_peel_back_color_2=0,0,0"},
    {"cinema_bokeh", 31,
     "u_bokeh_flash_color=u_flash_color u_bokeh_lens_phase_1=u_lens_phase_1 u_bokeh_distortion=u_distortion "
     "u_bokeh_progress=u_progress u_bokeh_resolution=u_resolution u_bokeh_max_radius=u_max_radius "
     "u_bokeh_threshold=u_threshold u_bokeh_boost=u_boost u_bokeh_new_room=*u_texture_new u_bokeh_bias=u_bias "
     "u_bokeh_flash_brightness=u_flash_brightness",
     "p_bokeh_max_radius=55 p_bokeh_threshold=0.5 p_bokeh_boost=0.5 p_bokeh_distortion=7.7 p_bokeh_bias=0.2 "
     "p_bokeh_flash_brightness=0.1 p_bokeh_lens_phase_1=0",
     "p_bokeh_flash_color=1,1,1"},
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
    {"hollow_purple", 46,
     "u_purple_progress=u_progress u_purple_resolution=u_resolution u_purple_time=u_time "
     "u_purple_new_room=*u_new_room u_purple_shake_strength=u_shake_strength u_purple_orbit_speed=u_orbit_speed "
     "u_purple_distort=u_distort u_purple_wave_width=u_wave_width u_purple_color_a=u_color_a "
     "u_purple_color_b=u_color_b u_purple_color_merge=u_color_merge u_purple_ball_size=u_ball_size "
     "u_purple_orbit_count=u_orbit_count u_purple_orbit_size=u_orbit_size u_purple_orbit_radius=u_orbit_radius "
     "u_purple_spiral_mode=u_spiral_mode u_purple_spiral_turns=u_spiral_turns u_purple_trail_width=u_trail_width "
     "u_purple_fog=u_fog_density u_purple_noise_ball=u_noise_ball_params u_purple_noise_fog=u_noise_fog_params "
     "u_purple_noise_tex=*u_noise_tex",
     "p_purple_ball_size=0.3 p_purple_orbit_count=5 p_purple_orbit_size=0.05 p_purple_orbit_radius=0.25 "
     "p_purple_orbit_speed=5 p_purple_shake_strength=0.25 p_purple_spiral_mode=0 p_purple_spiral_turns=1.5 "
     "p_purple_trail_width=1 p_purple_distort=0.15 p_purple_wave_width=0.2 p_purple_fog=1 p_purple_ball_freq=2.1 "
     "p_purple_ball_boost=0.5 p_purple_ball_contrast=1.5 p_purple_fog_freq=1.4 p_purple_fog_boost=1 "
     "p_purple_fog_contrast=1.1",
     "p_purple_a=0.9,0.1,0.3 p_purple_b=0.2,0.4,0.9 p_purple_merge=0.7,0.4,0.9"},
    {"fire_tornado", 38,
     "u_torn_progress=u_progress u_torn_resolution=iResolution u_torn_time=iTime u_torn_new_room=*u_texture_new",
     "",
     ""},
    {"plasma_lightning", 68,
     "u_plasma_progress=u_progress u_plasma_resolution=iResolution u_plasma_time=iTime u_plasma_mode=u_mode "
     "u_plasma_angle=u_angle u_plasma_color=u_color u_plasma_new_room=*u_new_room",
     "p_plasma_mode=2 p_plasma_angle=45",
     "p_plasma_color=1.15,0.55,1"},
    {"neon_zatvor", 59,
     "u_zatvor_progress=u_progress u_zatvor_resolution=iResolution u_zatvor_time=iTime u_zatvor_count=u_count "
     "u_zatvor_spin=u_spin u_zatvor_color=u_color u_zatvor_new_room=*u_new_room u_zatvor_metal_color=u_metal_color",
     "p_zatvor_count=5 p_zatvor_spin=33",
     "p_zatvor_color=0.1,0.45,0.3 p_zatvor_metal_color=0.3,0,0.1"},
    {"neon_gate", 58,
     "u_neon_gate_progress=u_progress u_neon_gate_resolution=iResolution u_neon_gate_time=iTime "
     "u_neon_gate_new_room=*u_new_room u_neon_gate_blades=u_blades_num u_neon_gate_metal_clr=u_metal_color "
     "u_neon_gate_grooves=u_plate_grooves u_neon_gate_delay=u_max_delay u_neon_gate_timings=u_phase_timings "
     "u_neon_gate_steps=u_mech_steps u_neon_gate_neon=u_neon_power u_neon_gate_smoke=u_smoke_power "
     "u_neon_gate_neon_mode=u_neon_mode u_neon_gate_neon_clr=u_neon_color",
     "p_neon_gate_blades=7 p_neon_gate_neon_mode=0 p_neon_gate_grooves=5 p_neon_gate_max_delay=0.35 "
     "p_neon_gate_close_end=0.42 p_neon_gate_open_start=0.58 p_neon_gate_close_steps=4 p_neon_gate_open_steps=3 "
     "p_neon_gate_neon_power=1 p_neon_gate_smoke_power=1",
     "p_neon_gate_metal_color=0.1,0.3,0.1 p_neon_gate_neon_rgb=1,1,1"},
    {"blizzard", 26,
     "u_snow_progress=u_progress u_snow_resolution=u_resolution u_snow_time=u_time "
     "u_snow_wind_angle=u_wind_angle u_snow_density=u_density u_snow_flake_scale=u_flake_scale "
     "u_snow_whiteout_power=u_whiteout_power u_snow_color=u_snow_color u_snow_crossfade_w=u_crossfade_width "
     "u_snow_new_room=*u_new_room",
     "p_snow_wind_angle=45 p_snow_density=1.4 p_snow_flake_scale=1 p_snow_whiteout_power=0 "
     "p_snow_crossfade_width=0.7",
     "p_snow_color=0,0.5,0.5"},
    {"hole", 45,
     "u_tunnel_progress=u_progress u_tunnel_time=u_time u_tunnel_res=u_resolution u_tunnel_col_wall=u_color_wall1 "
     "u_tunnel_col_edges=u_color_edges u_tunnel_col_glow=u_color_glow u_tunnel_col_bg=u_color_bg "
     "u_tunnel_params=u_params u_tunnel_phases=u_phases u_tunnel_styles=u_styles u_tex_live=*u_tex_live",
     "p_hole_max_radius=1.5 p_hole_distort=4.5 p_hole_tunnel_style=5 p_hole_part_shape=0",
     "p_hole_color_wall=0,0,0.1 p_hole_color_edges=0.1,0,0 p_hole_color_glow=0.3,0,0 p_hole_color_bg=1,1,1 "
     "p_hole_phases=0.2,0.8"},
    {"organic_roots", 63,
     "u_roots_progress=u_progress u_roots_res=u_resolution u_roots_time=u_time u_roots_new_room=*u_new_room "
     "u_roots_mode=u_mode u_roots_color=u_color u_roots_glow=u_glow u_roots_scale=u_scale u_roots_distort=u_distort "
     "u_roots_angle=u_angle",
     "p_roots_mode=0 p_roots_angle=270 p_roots_scale=10 p_roots_distortion=1.5",
     "p_roots_color=0.03,0.2,0.03 p_roots_glow_color=0.3,0,0"},
    {"crt_collapse", 33,
     "u_crt_progress=u_progress u_crt_res=u_resolution u_crt_scanlines=u_scanline_intensity "
     "u_crt_aberration=u_aberration u_crt_bend=u_bend u_crt_new_room=*u_texture_new",
     "p_crt_scanlines=0.25 p_crt_aberration=0.1 p_crt_bend=0.22",
     ""},
    {"shredder_snap", 75,
     "u_shredder_progress=u_progress u_shredder_res=u_resolution u_shredder_wind=u_wind_strength "
     "u_shredder_new_room=*u_texture_new u_shredder_mode=u_mode u_shredder_angle=u_angle "
     "u_shredder_strips=u_num_strips",
     "p_shredder_wind=0.35 p_shredder_mode=0 p_shredder_angle=0 p_shredder_strips=35",
     ""},
    {"gears_mesh", 41,
     "u_gears_progress=u_progress u_gears_res=u_resolution u_gears_new_room=*u_texture_new u_gears_mode=u_mode "
     "u_gears_teeth=u_teeth_count u_gears_metal_col=u_metal_color u_gears_metal_dark=u_metal_dark "
     "u_gears_echo_width=u_echo_width u_gears_body_style=u_body_style u_gears_use_custom=u_use_custom_texture "
     "u_gears_texture_scale=u_texture_scale u_gears_metal_tex=*u_texture_metal u_gears_heat_int=u_heat_intensity "
     "u_gears_heat_rad=u_heat_radius",
     "p_gears_mode=0 p_gears_teeth=20 p_gears_body_style=2 p_gears_echo_width=0.5 p_gears_use_custom=1 "
     "p_gears_sprite_scale=2 p_gears_heat_int=0.5 p_gears_heat_rad=1",
     "p_gears_metal_col=0.4,0.1,0.1 p_gears_metal_dark=0,0,0"},
    {"portal", 69,
     "u_progress=u_progress u_time=u_time u_resolution=u_resolution u_texture_new=*u_texture_new "
     "u_noise_texture=*u_noise_texture u_color_edge=u_color_edge u_color_inner=u_color_inner "
     "u_movement_type=u_movement_type u_movement_angle=u_movement_angle",
     "portal_move_type=0 portal_move_angle=45", "portal_color_edge=0,0,0,2 portal_color_inner=1,1,1.1,1"},
};

// Splits a table field into (variable, rest) pairs in the order written. The rest stays raw text,
// so the caller decides whether it is a uniform name, a number or a comma list. An empty field
// gives an empty vector, and the caller's loop then does nothing.
std::vector<std::pair<std::string, std::string>> Pairs(const char* text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string word;
    // Extraction skips any run of whitespace, so extra spaces between the joined literals do no
    // harm.
    while (in >> word) {
        // The first '=' divides the word. Each word must have one: without it find gives npos,
        // npos + 1 wraps to 0, and both halves become the whole word.
        const size_t at = word.find('=');
        // "u_wave_tex_new=*u_texture_new" becomes {"u_wave_tex_new", "*u_texture_new"}; the star
        // is kept for the caller to read.
        out.emplace_back(word.substr(0, at), word.substr(at + 1));
    }
    return out;
}

// Turns the right side of an array pair into its elements: "0.1,0.45,0.9" gives three doubles, and
// a text without a comma gives one. A part that does not begin with a number makes std::stod
// throw, which fails the test rather than passing over a mistyped row.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) out.push_back(std::stod(part));
    return out;
}

// Adds nothing to TransitionRun; it gives these tests a suite name of their own.
class TransitionCreate : public TransitionRun {};

// Makes one request, then walks the table against the single controller it leaves. Handles are
// compared with a fresh lookup by name, numbers and arrays with the table's text, and the values
// computed at Create with the same runner calls made again here.
TEST_F(TransitionCreate, EveryControllerHoldsEveryKindsHandlesAndDefaults) {
    // An assertion rather than an expectation, since nothing below means anything without a
    // started game; the collected log is printed to show why the start failed.
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Whatever kind is asked for, every kind is prepared.
    Request(RoomRef(kOtherRoom), "ink", 60);
    // Taken after the request and used for all rows, so the values of kinds other than "ink" come
    // from this same instance.
    const vnl::Value controller = Controller();
    for (const KindRow& row : kKinds) {
        // Variable names alone do not always tell the row, so the kind is added to each failure
        // message inside this loop body.
        SCOPED_TRACE(row.kind);
        const vnl::Value shader = game::AssetRef(game::AssetType::Shader, row.shader);
        for (const auto& [variable, name] : Pairs(row.handles)) {
            // The star picks the lookup function as well as the name: samplers and plain uniforms
            // are found through different runner calls. For "*u_noise_tex" the name passed on is
            // "u_noise_tex".
            const bool sampler = name[0] == '*';
            const std::string uniform = sampler ? name.substr(1) : name;
            const vnl::Value handle = Get(controller, variable.c_str());
            // Checks the stored kind before the value is read as a number, so a handle of some
            // other kind is reported as such.
            EXPECT_EQ(handle.Kind(), uint32_t(VALUE_REAL)) << variable;
            // The runner answers -1 for a name the shader does not have. The comparison below
            // would still hold if both sides were -1, so this check is what catches a misspelt
            // name or a wrong shader index.
            EXPECT_GE(handle.Real(), 0) << variable << ": the shader has " << uniform;
            // Looked up again by name instead of being written in the table, so the test does not
            // depend on the handle numbers the runner gives out.
            const vnl::Value found = Call(sampler ? vnl_fn_shader_get_sampler_index : vnl_fn_shader_get_uniform,
                                          {shader, uniform.c_str()});
            EXPECT_EQ(handle.Real(), found.Real()) << variable;
        }
        for (const auto& [variable, value] : Pairs(row.numbers)) {
            // An exact comparison works because the default and the text are both expected to be
            // the double nearest to the same decimal. A default that had passed through a float,
            // such as 0.05f, would differ and fail.
            EXPECT_EQ(Get(controller, variable.c_str()).Real(), std::stod(value)) << variable;
        }
        for (const auto& [variable, values] : Pairs(row.arrays)) {
            const vnl::Value array = Get(controller, variable.c_str());
            // Must stop the test here: the length and element calls below take the raw value as an
            // array. Unlike the expectations above, a failure ends the whole test, so later rows
            // are not reported.
            ASSERT_EQ(array.Kind(), uint32_t(VALUE_ARRAY)) << variable;
            const std::vector<double> expected = Numbers(values);
            // Catches missing and surplus elements alike, and keeps the index of the loop below
            // within the array. "p_shatter_grid=1,5" needs a length of 2.
            ASSERT_EQ(Array_Length(array.Raw()), int32_t(expected.size())) << variable;
            for (size_t i = 0; i < expected.size(); ++i) {
                // The index is printed straight after the name, so a failure in the last element
                // of p_bh_color reads "p_bh_color3".
                EXPECT_EQ(RValue_ToReal(Array_GetElement(array.Raw(), int32_t(i))), expected[i]) << variable << i;
            }
        }
    }
    // Computed at Create: the textures of frame 0 of sprites 179 and 137,
    // and the centre; three parameters hold the sprite assets themselves.
    const struct {
        // Variable on the controller, read in the same way as those of the table.
        const char* variable;
        // Index of the sprite asset that the variable is derived from.
        int32_t sprite;
        // True when the variable holds the texture of the sprite's frame 0, false when it holds
        // the sprite reference itself. Sprite 179 occurs in both forms, so the index alone does
        // not tell which to expect.
        bool texture;
    } pictures[] = {{"noise_tex_id", 179, true},          {"p_purple_texture", 179, true},
                    {"p_matrix_font_texture", 137, true}, {"p_spiral_noise_sprite", 179, false},
                    {"p_pattern_sprite", 179, false},     {"p_gears_sprite", 151, false}};
    for (const auto& picture : pictures) {
        const vnl::Value sprite = game::AssetRef(game::AssetType::Sprite, picture.sprite);
        // Builds the expected value with the runner's own call, as a texture value cannot be
        // written down in the table.
        const vnl::Value expected = picture.texture ? Call(vnl_fn_sprite_get_texture, {sprite, 0}) : sprite;
        const vnl::Value held = Get(controller, picture.variable);
        // The kind is compared apart from the value, so an equal value held as another kind does
        // not pass.
        EXPECT_EQ(held.Kind(), expected.Kind()) << picture.variable;
        EXPECT_TRUE(RValue_Equal(held.Raw(), expected.Raw())) << picture.variable;
    }
    // Reads the GUI size now, after Create, which is valid only because this test does not change
    // the size in between. The last test of the file covers the case where it does change.
    EXPECT_EQ(Get(controller, "p_bh_center_x").Real(), Call(vnl_fn_display_get_gui_width, {}).Real() / 2);
    EXPECT_EQ(Get(controller, "p_bh_center_y").Real(), Call(vnl_fn_display_get_gui_height, {}).Real() / 2);
    // Although the handles and defaults of all the listed kinds are there, the controller still
    // records the one that was asked for.
    EXPECT_EQ(Get(controller, "type").Text(), "ink");
}

// "fire_tornado" has nothing to override: its shader gets only progress,
// the GUI size, the time and the new room's picture.
TEST(TransitionKinds, FireTornadoHasNoParameterAndFeedsOnlyProgressSizeTimeAndTheNewRoom) {
    // Reads the kind's description directly, with no game started, hence a plain TEST. The 12 is
    // the number of characters in "fire_tornado" and has to follow the name if that changes.
    const game::TransitionKind* kind = game::FindTransitionKind("fire_tornado", 12);
    // Stops before the pointer is used below.
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->parameters.empty());
    for (const game::KindUniform& uniform : kind->uniforms) {
        // Any other feed fails here. The names of the uniforms behind these feeds are checked by
        // the "fire_tornado" row of kKinds, where size and time are called iResolution and iTime.
        EXPECT_TRUE(uniform.feed == game::Feed::Progress || uniform.feed == game::Feed::Resolution ||
                    uniform.feed == game::Feed::Time);
        // A uniform with one of these feeds must not name a parameter either, in keeping with the
        // empty parameter list above.
        EXPECT_EQ(uniform.parameter, nullptr);
    }
    // Asserted so that reading element 0 on the next line is within bounds.
    ASSERT_EQ(kind->textures.size(), 1u);
    EXPECT_EQ(kind->textures[0].picture, game::Picture::Live);
}

// Changes the GUI size after the controller exists to tell a centre stored once from one that
// follows the size, then makes a second request to show that a parameter replaces only the
// coordinate it names.
TEST_F(TransitionCreate, TheBlackHolesCentreStaysWhereCreatePutItUnlessAParameterMovesIt) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Has to come before the request, because Create takes half of this size: 720 / 2 = 360 and
    // 405 / 2 = 202.5.
    Call(vnl_fn_display_set_gui_size, {720, 405});
    Request(RoomRef(kOtherRoom), "black_hole", 330);
    // Has to come after the request. A centre worked out anew from this size would be 960 and 540,
    // so the two cases cannot be confused.
    Call(vnl_fn_display_set_gui_size, {1920, 1080});
    // Lets the controller run some frames under the new size before the centre is read; without
    // them a centre recomputed per frame would go unnoticed.
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(Get("p_bh_center_x").Real(), 360);
    EXPECT_EQ(Get("p_bh_center_y").Real(), 202.5);
    // Brings the first transition to its end before the second request. The 3 frames stepped above
    // and these 328 make 331, one more than the 330 passed to Request, so changing the number of
    // steps above changes this count too. The 400 leaves room above the expected figure.
    ASSERT_EQ(FramesUntilEnded(400), 328);

    // Adding 0 leaves the index as it is, so this names the same room as the first request. Only
    // the x coordinate is overridden, and the GUI size is still 1920 by 1080.
    Request(RoomRef(kOtherRoom + 0), "black_hole", 330, Params({{"p_bh_center_x", 100}}));
    EXPECT_EQ(Get("p_bh_center_x").Real(), 100);
    // The coordinate without a parameter comes from the size in force at this request: 1080 / 2 =
    // 540, not the 202.5 of the first transition. This shows that the centre is worked out again
    // for a new request.
    EXPECT_EQ(Get("p_bh_center_y").Real(), 540);
}

}  // namespace transition_create_test
