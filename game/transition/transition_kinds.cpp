// The rows of the transition kinds: handles, parameters with their defaults,
// uniforms fed each frame, textures bound and the way each kind draws.
#include "game/transition/transition_kinds.h"

#include <cstring>
#include <string_view>

#include "game/game_manifest.h"

// "wave"
VNL_VAR(u_wave_progress);
VNL_VAR(u_wave_resolution);
VNL_VAR(u_wave_pixel_size);
VNL_VAR(u_wave_mode_wave);
VNL_VAR(u_wave_angle_wave);
VNL_VAR(u_wave_aberration);
VNL_VAR(u_wave_water_dist);
VNL_VAR(u_wave_glow_col);
VNL_VAR(u_wave_splash_type);
VNL_VAR(u_wave_time);
VNL_VAR(u_wave_tex_new);
VNL_VAR(u_wave_lens_strength);
VNL_VAR(p_wave_wave_mode);
VNL_VAR(p_wave_wave_angle);
VNL_VAR(p_wave_splash_type);
VNL_VAR(p_wave_pixel_size);
VNL_VAR(p_wave_lens_str);
VNL_VAR(p_wave_enable_aberration);
VNL_VAR(p_wave_water_distort);
VNL_VAR(p_wave_glow_color);
// "ink"
VNL_VAR(u_ink_progress);
VNL_VAR(u_ink_resolution);
VNL_VAR(u_ink_time);
VNL_VAR(u_ink_mode);
VNL_VAR(u_ink_angle);
VNL_VAR(u_ink_scale);
VNL_VAR(u_ink_color);
VNL_VAR(p_ink_mode);
VNL_VAR(p_ink_angle);
VNL_VAR(p_ink_scale);
VNL_VAR(p_ink_color);
// "pixel_blur"
VNL_VAR(u_pix_progress);
VNL_VAR(u_pix_resolution);
VNL_VAR(u_pix_direction);
VNL_VAR(u_pix_max_pixel_size);
VNL_VAR(u_pix_max_blur_amount);
VNL_VAR(u_pix_flash_intensity);
VNL_VAR(u_pix_flash_color);
VNL_VAR(u_pix_rgb_split);
VNL_VAR(p_max_size);
VNL_VAR(p_max_blur);
VNL_VAR(p_flash_int);
VNL_VAR(p_flash_rgb);
VNL_VAR(p_rgb_split);
VNL_VAR(blur_dir);
// "shards"
VNL_VAR(u_cry_progress);
VNL_VAR(u_cry_res);
VNL_VAR(u_tex_new_room);
VNL_VAR(u_cry_angle);
VNL_VAR(u_cry_mode);
VNL_VAR(u_cry_type);
VNL_VAR(u_cry_scale);
VNL_VAR(u_cry_refract);
VNL_VAR(u_cry_glow);
VNL_VAR(u_cry_strip_width);
VNL_VAR(u_cry_color);
VNL_VAR(p_crystal_mode);
VNL_VAR(p_crystal_angle);
VNL_VAR(p_crystal_type);
VNL_VAR(p_crystal_color);
VNL_VAR(p_crystal_strip_width);
VNL_VAR(p_crystal_scale);
VNL_VAR(p_crystal_refract);
VNL_VAR(p_crystal_glow);
// "dither_wave"
VNL_VAR(u_dither_progress);
VNL_VAR(u_dither_resolution);
VNL_VAR(u_dither_width);
VNL_VAR(u_dither_glow_color);
VNL_VAR(u_dither_glow_power);
VNL_VAR(u_dither_scale);
VNL_VAR(u_dither_pattern);
VNL_VAR(u_dither_mode);
VNL_VAR(u_dither_angle);
VNL_VAR(u_dither_new_room);
VNL_VAR(p_dither_width);
VNL_VAR(p_dither_glow_color);
VNL_VAR(p_dither_glow_power);
VNL_VAR(p_dither_scale);
VNL_VAR(p_dither_mode);
VNL_VAR(p_dither_angle);
VNL_VAR(p_dither_pattern);
// "black_hole"
VNL_VAR(u_bh_progress);
VNL_VAR(u_bh_resolution);
VNL_VAR(u_bh_center);
VNL_VAR(u_bh_force);
VNL_VAR(u_bh_swirl);
VNL_VAR(u_bh_color);
VNL_VAR(u_bh_time);
VNL_VAR(p_bh_center_x);
VNL_VAR(p_bh_center_y);
VNL_VAR(p_bh_swirl);
VNL_VAR(p_bh_force);
VNL_VAR(p_bh_color);
// "blizzard"
VNL_VAR(u_snow_progress);
VNL_VAR(u_snow_resolution);
VNL_VAR(u_snow_time);
VNL_VAR(u_snow_wind_angle);
VNL_VAR(u_snow_density);
VNL_VAR(u_snow_flake_scale);
VNL_VAR(u_snow_whiteout_power);
VNL_VAR(u_snow_color);
VNL_VAR(u_snow_crossfade_w);
VNL_VAR(u_snow_new_room);
VNL_VAR(p_snow_wind_angle);
VNL_VAR(p_snow_density);
VNL_VAR(p_snow_flake_scale);
VNL_VAR(p_snow_whiteout_power);
VNL_VAR(p_snow_color);
VNL_VAR(p_snow_crossfade_width);
// "portal"
VNL_VAR(u_progress);
VNL_VAR(u_time);
VNL_VAR(u_resolution);
VNL_VAR(u_texture_new);
VNL_VAR(u_noise_texture);
VNL_VAR(u_color_edge);
VNL_VAR(u_color_inner);
VNL_VAR(u_movement_type);
VNL_VAR(u_movement_angle);
VNL_VAR(noise_tex_id);
VNL_VAR(portal_color_edge);
VNL_VAR(portal_color_inner);
VNL_VAR(portal_move_type);
VNL_VAR(portal_move_angle);

namespace game {

namespace {

constexpr KindParameter Number(const LinkRecord& variable, double value) {
    return {&variable, DefaultForm::Number, {value, 0, 0, 0}, 1};
}
constexpr KindParameter Colour(const LinkRecord& variable, double r, double g, double b) {
    return {&variable, DefaultForm::Array, {r, g, b, 0}, 3};
}
constexpr KindParameter Colour(const LinkRecord& variable, double r, double g, double b, double a) {
    return {&variable, DefaultForm::Array, {r, g, b, a}, 4};
}
constexpr KindHandle Uniform(const LinkRecord& variable, const char* name) { return {&variable, name, false}; }
constexpr KindHandle Sampler(const LinkRecord& variable, const char* name) { return {&variable, name, true}; }
constexpr KindUniform Feeds(const LinkRecord& handle, Feed feed) { return {&handle, feed}; }
constexpr KindUniform Feeds(const LinkRecord& handle, Feed feed, const LinkRecord& parameter) {
    return {&handle, feed, &parameter};
}

// "wave"
constexpr KindHandle kWaveHandles[] = {
    Uniform(vnl_var_u_wave_progress, "u_progress"),
    Uniform(vnl_var_u_wave_resolution, "u_resolution"),
    Uniform(vnl_var_u_wave_pixel_size, "u_pixel_size"),
    Uniform(vnl_var_u_wave_mode_wave, "u_mode"),
    Uniform(vnl_var_u_wave_angle_wave, "u_angle"),
    Uniform(vnl_var_u_wave_aberration, "u_enable_aberration"),
    Uniform(vnl_var_u_wave_water_dist, "u_water_distort"),
    Uniform(vnl_var_u_wave_glow_col, "u_glow_color"),
    Uniform(vnl_var_u_wave_splash_type, "u_splash_type"),
    Uniform(vnl_var_u_wave_time, "u_time"),
    Sampler(vnl_var_u_wave_tex_new, "u_texture_new"),
    Uniform(vnl_var_u_wave_lens_strength, "u_lens_strength"),
};
constexpr KindParameter kWaveParameters[] = {
    Number(vnl_var_p_wave_wave_mode, 0),         Number(vnl_var_p_wave_wave_angle, 180),
    Number(vnl_var_p_wave_splash_type, 1),       Number(vnl_var_p_wave_pixel_size, 30),
    Number(vnl_var_p_wave_lens_str, 0.05),       Number(vnl_var_p_wave_enable_aberration, 1),
    Number(vnl_var_p_wave_water_distort, 5),     Colour(vnl_var_p_wave_glow_color, 0.1, 0.45, 0.9),
};
constexpr KindUniform kWaveUniforms[] = {
    Feeds(vnl_var_u_wave_progress, Feed::Progress),
    Feeds(vnl_var_u_wave_resolution, Feed::Resolution),
    Feeds(vnl_var_u_wave_pixel_size, Feed::Value, vnl_var_p_wave_pixel_size),
    Feeds(vnl_var_u_wave_mode_wave, Feed::Value, vnl_var_p_wave_wave_mode),
    Feeds(vnl_var_u_wave_angle_wave, Feed::Radians, vnl_var_p_wave_wave_angle),
    Feeds(vnl_var_u_wave_time, Feed::TimeMs),
    Feeds(vnl_var_u_wave_aberration, Feed::Value, vnl_var_p_wave_enable_aberration),
    Feeds(vnl_var_u_wave_water_dist, Feed::Value, vnl_var_p_wave_water_distort),
    Feeds(vnl_var_u_wave_lens_strength, Feed::Value, vnl_var_p_wave_lens_str),
    Feeds(vnl_var_u_wave_splash_type, Feed::Value, vnl_var_p_wave_splash_type),
    Feeds(vnl_var_u_wave_glow_col, Feed::Array, vnl_var_p_wave_glow_color),
};
constexpr KindTexture kWaveTextures[] = {{&vnl_var_u_wave_tex_new, "u_texture_new", Picture::Live}};

// "ink"
constexpr KindHandle kInkHandles[] = {
    Uniform(vnl_var_u_ink_progress, "u_progress"), Uniform(vnl_var_u_ink_resolution, "u_resolution"),
    Uniform(vnl_var_u_ink_time, "u_time"),         Uniform(vnl_var_u_ink_mode, "u_mode"),
    Uniform(vnl_var_u_ink_angle, "u_angle"),       Uniform(vnl_var_u_ink_scale, "u_ink_scale"),
    Uniform(vnl_var_u_ink_color, "u_ink_color"),
};
constexpr KindParameter kInkParameters[] = {
    Number(vnl_var_p_ink_mode, 3),
    Number(vnl_var_p_ink_angle, 45),
    Number(vnl_var_p_ink_scale, 5.5),
    Colour(vnl_var_p_ink_color, 0.5, 10, 10, 1),
};
constexpr KindUniform kInkUniforms[] = {
    Feeds(vnl_var_u_ink_progress, Feed::Progress),
    Feeds(vnl_var_u_ink_time, Feed::Time),
    Feeds(vnl_var_u_ink_resolution, Feed::Resolution),
    Feeds(vnl_var_u_ink_mode, Feed::Value, vnl_var_p_ink_mode),
    Feeds(vnl_var_u_ink_angle, Feed::Value, vnl_var_p_ink_angle),  // degrees, as the shader takes them
    Feeds(vnl_var_u_ink_scale, Feed::Value, vnl_var_p_ink_scale),
    Feeds(vnl_var_u_ink_color, Feed::Array, vnl_var_p_ink_color),
};

// "pixel_blur"
constexpr KindHandle kPixelBlurHandles[] = {
    Uniform(vnl_var_u_pix_progress, "u_progress"),
    Uniform(vnl_var_u_pix_resolution, "u_resolution"),
    Uniform(vnl_var_u_pix_direction, "u_direction"),
    Uniform(vnl_var_u_pix_max_pixel_size, "u_max_pixel_size"),
    Uniform(vnl_var_u_pix_max_blur_amount, "u_max_blur_amount"),
    Uniform(vnl_var_u_pix_flash_intensity, "u_flash_intensity"),
    Uniform(vnl_var_u_pix_flash_color, "u_flash_color"),
    Uniform(vnl_var_u_pix_rgb_split, "u_rgb_split"),
};
constexpr KindParameter kPixelBlurParameters[] = {
    Number(vnl_var_p_max_size, 10),   Number(vnl_var_p_max_blur, 0.05), Number(vnl_var_p_flash_int, 0.1),
    Colour(vnl_var_p_flash_rgb, 1, 1, 1), Number(vnl_var_p_rgb_split, 0.1), Number(vnl_var_blur_dir, 0),
};
constexpr KindUniform kPixelBlurUniforms[] = {
    Feeds(vnl_var_u_pix_progress, Feed::Progress),
    Feeds(vnl_var_u_pix_resolution, Feed::Resolution),
    Feeds(vnl_var_u_pix_direction, Feed::Value, vnl_var_blur_dir),
    Feeds(vnl_var_u_pix_max_pixel_size, Feed::Value, vnl_var_p_max_size),
    Feeds(vnl_var_u_pix_max_blur_amount, Feed::Value, vnl_var_p_max_blur),
    Feeds(vnl_var_u_pix_flash_intensity, Feed::Value, vnl_var_p_flash_int),
    Feeds(vnl_var_u_pix_flash_color, Feed::Array, vnl_var_p_flash_rgb),
    Feeds(vnl_var_u_pix_rgb_split, Feed::Value, vnl_var_p_rgb_split),
};

// "shards"
constexpr KindHandle kShardsHandles[] = {
    Uniform(vnl_var_u_cry_progress, "u_progress"),
    Uniform(vnl_var_u_cry_res, "u_resolution"),
    Sampler(vnl_var_u_tex_new_room, "u_tex_new_room"),
    Uniform(vnl_var_u_cry_angle, "u_angle"),
    Uniform(vnl_var_u_cry_mode, "u_mode"),
    Uniform(vnl_var_u_cry_type, "u_crystal_type"),
    Uniform(vnl_var_u_cry_scale, "u_crystal_scale"),
    Uniform(vnl_var_u_cry_refract, "u_refract_power"),
    Uniform(vnl_var_u_cry_glow, "u_border_glow"),
    Uniform(vnl_var_u_cry_strip_width, "u_strip_width"),
    Uniform(vnl_var_u_cry_color, "u_crystal_color"),
};
constexpr KindParameter kShardsParameters[] = {
    Number(vnl_var_p_crystal_mode, 1),
    Number(vnl_var_p_crystal_angle, 45),
    Number(vnl_var_p_crystal_type, 0),
    Colour(vnl_var_p_crystal_color, 0.1, 1.7, 1.3),
    Number(vnl_var_p_crystal_strip_width, 0.1),
    Number(vnl_var_p_crystal_scale, 10),
    Number(vnl_var_p_crystal_refract, 0.2),
    Number(vnl_var_p_crystal_glow, 0.5),
};
constexpr KindUniform kShardsUniforms[] = {
    Feeds(vnl_var_u_cry_progress, Feed::Progress),
    Feeds(vnl_var_u_cry_res, Feed::Resolution),
    Feeds(vnl_var_u_cry_mode, Feed::Value, vnl_var_p_crystal_mode),
    Feeds(vnl_var_u_cry_angle, Feed::Value, vnl_var_p_crystal_angle),  // degrees
    Feeds(vnl_var_u_cry_strip_width, Feed::Value, vnl_var_p_crystal_strip_width),
    Feeds(vnl_var_u_cry_type, Feed::Value, vnl_var_p_crystal_type),
    Feeds(vnl_var_u_cry_scale, Feed::Value, vnl_var_p_crystal_scale),
    Feeds(vnl_var_u_cry_refract, Feed::Value, vnl_var_p_crystal_refract),
    Feeds(vnl_var_u_cry_glow, Feed::Value, vnl_var_p_crystal_glow),
    Feeds(vnl_var_u_cry_color, Feed::Array, vnl_var_p_crystal_color),
};
constexpr KindTexture kShardsTextures[] = {{&vnl_var_u_tex_new_room, "u_tex_new_room", Picture::LiveElseCapture}};

// "dither_wave"
constexpr KindHandle kDitherHandles[] = {
    Uniform(vnl_var_u_dither_progress, "u_progress"),
    Uniform(vnl_var_u_dither_resolution, "u_resolution"),
    Uniform(vnl_var_u_dither_width, "u_wave_width"),
    Uniform(vnl_var_u_dither_glow_color, "u_glow_color"),
    Uniform(vnl_var_u_dither_glow_power, "u_glow_power"),
    Uniform(vnl_var_u_dither_scale, "u_dither_scale"),
    Uniform(vnl_var_u_dither_pattern, "u_dither_pattern"),
    Uniform(vnl_var_u_dither_mode, "u_wave_mode"),
    Uniform(vnl_var_u_dither_angle, "u_wave_angle"),
    Sampler(vnl_var_u_dither_new_room, "u_texture_new"),
};
constexpr KindParameter kDitherParameters[] = {
    Number(vnl_var_p_dither_width, 0.2),   Colour(vnl_var_p_dither_glow_color, 1, 0, 0),
    Number(vnl_var_p_dither_glow_power, 0.1), Number(vnl_var_p_dither_scale, 10),
    Number(vnl_var_p_dither_mode, 0),      Number(vnl_var_p_dither_angle, 180),
    Number(vnl_var_p_dither_pattern, 2),
};
constexpr KindUniform kDitherUniforms[] = {
    Feeds(vnl_var_u_dither_progress, Feed::Progress),
    Feeds(vnl_var_u_dither_resolution, Feed::Resolution),
    Feeds(vnl_var_u_dither_width, Feed::Value, vnl_var_p_dither_width),
    Feeds(vnl_var_u_dither_glow_power, Feed::Value, vnl_var_p_dither_glow_power),
    Feeds(vnl_var_u_dither_scale, Feed::Value, vnl_var_p_dither_scale),
    Feeds(vnl_var_u_dither_pattern, Feed::Value, vnl_var_p_dither_pattern),
    Feeds(vnl_var_u_dither_mode, Feed::Value, vnl_var_p_dither_mode),
    Feeds(vnl_var_u_dither_angle, Feed::Radians, vnl_var_p_dither_angle),
    Feeds(vnl_var_u_dither_glow_color, Feed::Array, vnl_var_p_dither_glow_color),
};
constexpr KindTexture kDitherTextures[] = {{&vnl_var_u_dither_new_room, "u_texture_new", Picture::Live}};

// "black_hole"
constexpr KindHandle kBlackHoleHandles[] = {
    Uniform(vnl_var_u_bh_progress, "u_progress"), Uniform(vnl_var_u_bh_resolution, "u_resolution"),
    Uniform(vnl_var_u_bh_center, "u_center"),     Uniform(vnl_var_u_bh_force, "u_force"),
    Uniform(vnl_var_u_bh_swirl, "u_swirl"),       Uniform(vnl_var_u_bh_color, "u_color_plasma"),
    Uniform(vnl_var_u_bh_time, "u_time"),
};
constexpr KindParameter kBlackHoleParameters[] = {
    {&vnl_var_p_bh_center_x, DefaultForm::HalfGuiWidth, {}, 1},
    {&vnl_var_p_bh_center_y, DefaultForm::HalfGuiHeight, {}, 1},
    Number(vnl_var_p_bh_swirl, 10),
    Number(vnl_var_p_bh_force, 1),
    Colour(vnl_var_p_bh_color, 1, 1, 1, 1),
};
constexpr KindUniform kBlackHoleUniforms[] = {
    Feeds(vnl_var_u_bh_progress, Feed::Progress),
    Feeds(vnl_var_u_bh_resolution, Feed::Resolution),
    {&vnl_var_u_bh_center, Feed::Pair, &vnl_var_p_bh_center_x, &vnl_var_p_bh_center_y},
    Feeds(vnl_var_u_bh_force, Feed::Value, vnl_var_p_bh_force),
    Feeds(vnl_var_u_bh_swirl, Feed::Value, vnl_var_p_bh_swirl),
    Feeds(vnl_var_u_bh_time, Feed::Time),
    Feeds(vnl_var_u_bh_color, Feed::Array, vnl_var_p_bh_color),
};
constexpr KindTexture kBlackHoleTextures[] = {{nullptr, "u_texture_new", Picture::Live}};

// "blizzard"
constexpr KindHandle kBlizzardHandles[] = {
    Uniform(vnl_var_u_snow_progress, "u_progress"),
    Uniform(vnl_var_u_snow_resolution, "u_resolution"),
    Uniform(vnl_var_u_snow_time, "u_time"),
    Uniform(vnl_var_u_snow_wind_angle, "u_wind_angle"),
    Uniform(vnl_var_u_snow_density, "u_density"),
    Uniform(vnl_var_u_snow_flake_scale, "u_flake_scale"),
    Uniform(vnl_var_u_snow_whiteout_power, "u_whiteout_power"),
    Uniform(vnl_var_u_snow_color, "u_snow_color"),
    Uniform(vnl_var_u_snow_crossfade_w, "u_crossfade_width"),
    Sampler(vnl_var_u_snow_new_room, "u_new_room"),
};
constexpr KindParameter kBlizzardParameters[] = {
    Number(vnl_var_p_snow_wind_angle, 45),  Number(vnl_var_p_snow_density, 1.4),
    Number(vnl_var_p_snow_flake_scale, 1),  Number(vnl_var_p_snow_whiteout_power, 0),
    Colour(vnl_var_p_snow_color, 0, 0.5, 0.5), Number(vnl_var_p_snow_crossfade_width, 0.7),
};
constexpr KindUniform kBlizzardUniforms[] = {
    Feeds(vnl_var_u_snow_progress, Feed::Progress),
    Feeds(vnl_var_u_snow_resolution, Feed::Resolution),
    Feeds(vnl_var_u_snow_time, Feed::Time),
    Feeds(vnl_var_u_snow_wind_angle, Feed::Radians, vnl_var_p_snow_wind_angle),
    Feeds(vnl_var_u_snow_density, Feed::Value, vnl_var_p_snow_density),
    Feeds(vnl_var_u_snow_flake_scale, Feed::Value, vnl_var_p_snow_flake_scale),
    Feeds(vnl_var_u_snow_whiteout_power, Feed::Value, vnl_var_p_snow_whiteout_power),
    Feeds(vnl_var_u_snow_color, Feed::Array, vnl_var_p_snow_color),
    Feeds(vnl_var_u_snow_crossfade_w, Feed::Value, vnl_var_p_snow_crossfade_width),
};
constexpr KindTexture kBlizzardTextures[] = {
    {&vnl_var_u_snow_new_room, "u_new_room", Picture::Live, nullptr, /*filter=*/true}};

// "portal"
constexpr KindHandle kPortalHandles[] = {
    Uniform(vnl_var_u_progress, "u_progress"),       Uniform(vnl_var_u_time, "u_time"),
    Uniform(vnl_var_u_resolution, "u_resolution"),   Sampler(vnl_var_u_texture_new, "u_texture_new"),
    Sampler(vnl_var_u_noise_texture, "u_noise_texture"), Uniform(vnl_var_u_color_edge, "u_color_edge"),
    Uniform(vnl_var_u_color_inner, "u_color_inner"), Uniform(vnl_var_u_movement_type, "u_movement_type"),
    Uniform(vnl_var_u_movement_angle, "u_movement_angle"),
};
constexpr KindParameter kPortalParameters[] = {
    {&vnl_var_noise_tex_id, DefaultForm::SpriteTexture, {}, spr_pattern},
    Colour(vnl_var_portal_color_edge, 0, 0, 0, 2),
    Colour(vnl_var_portal_color_inner, 1, 1, 1.1, 1),
    Number(vnl_var_portal_move_type, 0),
    Number(vnl_var_portal_move_angle, 45),
};
constexpr KindUniform kPortalUniforms[] = {
    Feeds(vnl_var_u_progress, Feed::Progress),
    Feeds(vnl_var_u_time, Feed::Time),
    Feeds(vnl_var_u_resolution, Feed::Resolution),
    Feeds(vnl_var_u_color_edge, Feed::Array, vnl_var_portal_color_edge),
    Feeds(vnl_var_u_color_inner, Feed::Array, vnl_var_portal_color_inner),
    Feeds(vnl_var_u_movement_type, Feed::Int, vnl_var_portal_move_type),
    Feeds(vnl_var_u_movement_angle, Feed::Radians, vnl_var_portal_move_angle),
};
constexpr KindTexture kPortalTextures[] = {
    {&vnl_var_u_texture_new, "u_texture_new", Picture::Live},
    {&vnl_var_u_noise_texture, "u_noise_texture", Picture::Parameter, &vnl_var_noise_tex_id, false,
     /*repeat=*/true, /*repeatOffAfter=*/true},
};

constexpr TransitionKind kKinds[] = {
    {"wave", shd_tr_wave, kWaveHandles, kWaveParameters, Needs::Nothing, kWaveUniforms, kWaveTextures,
     KindDraw::Capture},
    {"ink", shd_tr_ink, kInkHandles, kInkParameters, Needs::Nothing, kInkUniforms, {}, KindDraw::Capture},
    {"pixel_blur", shd_tr_pixel_blur, kPixelBlurHandles, kPixelBlurParameters, Needs::Nothing, kPixelBlurUniforms,
     {}, KindDraw::CaptureThenLive},
    {"shards", shd_tr_shards, kShardsHandles, kShardsParameters, Needs::Nothing, kShardsUniforms, kShardsTextures,
     KindDraw::Capture},
    {"dither_wave", shd_tr_dither_wave, kDitherHandles, kDitherParameters, Needs::CaptureAndLive, kDitherUniforms,
     kDitherTextures, KindDraw::Capture},
    {"black_hole", shd_tr_black_hole, kBlackHoleHandles, kBlackHoleParameters, Needs::CaptureAndLive,
     kBlackHoleUniforms, kBlackHoleTextures, KindDraw::Capture},
    {"blizzard", shd_tr_blizzard, kBlizzardHandles, kBlizzardParameters, Needs::CaptureAndLive, kBlizzardUniforms,
     kBlizzardTextures, KindDraw::Capture},
    {"portal", shd_tr_portal, kPortalHandles, kPortalParameters, Needs::Nothing, kPortalUniforms, kPortalTextures,
     KindDraw::Capture},
};

}  // namespace

std::span<const TransitionKind> TransitionKinds() { return kKinds; }

const TransitionKind* FindTransitionKind(const char* name, size_t length) {
    const std::string_view wanted(name, length);
    for (const TransitionKind& kind : kKinds) {
        if (wanted == kind.name) return &kind;
    }
    return nullptr;
}

}  // namespace game
