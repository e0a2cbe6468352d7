// The rows of the transition kinds: handles, parameters with their defaults,
// uniforms fed each frame, textures bound and the way each kind draws.
#include "game/transition/transition_kinds.h"

#include <cstring>
#include <string_view>

#include "game/game_manifest.h"
#include "game/transition/transition_kind_links.h"

namespace game {

namespace {

// One real goes in the first of the four slots and the other three are zero padding; the trailing
// 1 is the length. Number(x, 180) becomes {180, 0, 0, 0} with 1. The row keeps the variable's
// address and not a value, so the table can be built at compile time while FeedUniform still reads
// the variable's current value on each draw.
constexpr KindParameter Number(const LinkRecord& variable, double value) {
    return {&variable, DefaultForm::Number, {value, 0, 0, 0}, 1};
}
// A default of three reals: the 3 keeps the padding zero in the fourth slot out of the array. The
// length matters because Feed::Array hands the whole array to the shader, so it has to fit a
// uniform of three components.
constexpr KindParameter Colour(const LinkRecord& variable, double r, double g, double b) {
    return {&variable, DefaultForm::Array, {r, g, b, 0}, 3};
}
// The overload with a fourth component, chosen by the number of arguments: Colour(x, 0.5, 10, 10,
// 1) gives a length of 4. Dropping or adding an argument in a row compiles without complaint but
// changes the length of the array the shader is given.
constexpr KindParameter Colour(const LinkRecord& variable, double r, double g, double b, double a) {
    return {&variable, DefaultForm::Array, {r, g, b, a}, 4};
}
// An array default of two reals.
constexpr KindParameter Pair(const LinkRecord& variable, double a, double b) {
    // Read through Feed::FirstTwo, which indexes elements 0 and 1 of one array variable. This is
    // not the same as Feed::Pair, which joins two separate variables. Pair(x, 1, 5) stores {1, 5,
    // 0, 0} with length 2.
    return {&variable, DefaultForm::Array, {a, b, 0, 0}, 2};
}
// The name must match the uniform as the shader declares it, since the handle is found by that
// text. The false marks a plain uniform, whose handle goes to the shader_set_uniform calls.
constexpr KindHandle Uniform(const LinkRecord& variable, const char* name) { return {&variable, name, false}; }
// The true marks a texture sampler. Its handle is a texture stage and not a uniform location:
// BindTexture passes it to texture_set_stage and to the filter and repeat settings of that stage,
// so the two sorts of handle must not be mixed up.
constexpr KindHandle Sampler(const LinkRecord& variable, const char* name) { return {&variable, name, true}; }
// For the feeds that need no variable of the kind: Progress, ProgressInverse, Resolution, Time and
// TimeMs. FeedUniform follows the parameter pointer for the other feeds, and this form leaves that
// pointer unset, so they must use another form.
constexpr KindUniform Feeds(const LinkRecord& handle, Feed feed) { return {&handle, feed}; }
// For the feeds that read a single variable. Pair and RadiansPair also follow the second pointer,
// so their rows are written out in braces, and Feed::Triple has the helper below.
constexpr KindUniform Feeds(const LinkRecord& handle, Feed feed, const LinkRecord& parameter) {
    return {&handle, feed, &parameter};
}
// Joins three separate real variables into one uniform of three components, a first and c last.
// The order of the arguments is the order the shader sees, so swapping two of them swaps their
// meaning there without any error.
constexpr KindUniform Triple(const LinkRecord& handle, const LinkRecord& a, const LinkRecord& b,
                             const LinkRecord& c) {
    return {&handle, Feed::Triple, &a, &b, &c};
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
// The angle is kept in degrees here and turned into radians when it is fed. Whole numbers such as
// 180 are converted to reals by the helper's parameter type.
constexpr KindParameter kWaveParameters[] = {
    Number(vnl_var_p_wave_wave_mode, 0),         Number(vnl_var_p_wave_wave_angle, 180),
    Number(vnl_var_p_wave_splash_type, 1),       Number(vnl_var_p_wave_pixel_size, 30),
    Number(vnl_var_p_wave_lens_str, 0.05),       Number(vnl_var_p_wave_enable_aberration, 1),
    Number(vnl_var_p_wave_water_distort, 5),     Colour(vnl_var_p_wave_glow_color, 0.1, 0.45, 0.9),
};
// Uniforms are fed in row order, after shader_set and before the textures are bound. A handle
// named here must also have a row in the handles table, since FeedUniform reads it from that
// variable. The angle of 180 reaches the shader as about 3.1416. TimeMs and Time both send
// seconds, 2500 ms giving 2.5; one multiplies by 0.001 and the other divides by 1000, which can
// differ in the last bit.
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
// The captured picture is what gets drawn, so it is the program's base texture. This row puts the
// live picture on a second stage, which lets one pass mix the old room with the new one.
constexpr KindTexture kWaveTextures[] = {{&vnl_var_u_wave_tex_new, "u_texture_new", Picture::Live}};

// "ink"
constexpr KindHandle kInkHandles[] = {
    Uniform(vnl_var_u_ink_progress, "u_progress"), Uniform(vnl_var_u_ink_resolution, "u_resolution"),
    Uniform(vnl_var_u_ink_time, "u_time"),         Uniform(vnl_var_u_ink_mode, "u_mode"),
    Uniform(vnl_var_u_ink_angle, "u_angle"),       Uniform(vnl_var_u_ink_scale, "u_ink_scale"),
    Uniform(vnl_var_u_ink_color, "u_ink_color"),
};
// Colour values are not limited to 0..1: the green and blue of 10 go to the program as they stand,
// through Feed::Array. The fourth value makes this an array of four, unlike the three-component
// colours of most other rows.
constexpr KindParameter kInkParameters[] = {
    Number(vnl_var_p_ink_mode, 3),
    Number(vnl_var_p_ink_angle, 45),
    Number(vnl_var_p_ink_scale, 5.5),
    Colour(vnl_var_p_ink_color, 0.5, 10, 10, 1),
};
// This kind has no texture rows and draws the capture alone, so its program is given nothing of
// the live picture. Both the time and the progress are fed: the time keeps running from the game's
// clock, while the progress follows the controller.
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
// These names carry no prefix of their kind, and the values are read as variables of the
// controller itself. Another kind that used the same name would share the value, so a new
// parameter needs a name that no other table uses.
constexpr KindParameter kPixelBlurParameters[] = {
    Number(vnl_var_p_max_size, 10),   Number(vnl_var_p_max_blur, 0.05), Number(vnl_var_p_flash_int, 0.1),
    Colour(vnl_var_p_flash_rgb, 1, 1, 1), Number(vnl_var_p_rgb_split, 0.1), Number(vnl_var_blur_dir, 0),
};
// No second picture is bound, because DrawWithShader changes the drawn one instead: the capture
// while P is below 0.5, the live picture from 0.5 on. The same uniforms serve both halves, so the
// program has to tell them apart by u_progress, for example 0.49 with the old room and 0.5 with
// the new one.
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
// The unit of the angle is settled by each program, not by the tables. Feeding this one through
// Feed::Radians would turn 45 into about 0.785, which a shader expecting degrees would take for
// less than one degree.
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
// The kind may run before the live surface exists, since its row asks for Needs::Nothing. The
// capture then stands in on the second stage, so the program blends the old picture with itself
// and still has a valid texture bound.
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
// The order of these rows need not follow that of the uniforms: both tables point at the same
// variables, and nothing goes by position. Here the pattern comes last but is fed in the middle.
constexpr KindParameter kDitherParameters[] = {
    Number(vnl_var_p_dither_width, 0.2),   Colour(vnl_var_p_dither_glow_color, 1, 0, 0),
    Number(vnl_var_p_dither_glow_power, 0.1), Number(vnl_var_p_dither_scale, 10),
    Number(vnl_var_p_dither_mode, 0),      Number(vnl_var_p_dither_angle, 180),
    Number(vnl_var_p_dither_pattern, 2),
};
// Unlike "shards", this program takes its angle in radians, so the default of 180 is sent as about
// 3.1416. The glow colour goes out as one array and the other parameters as single reals.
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
// Picture::Live asks for the surface's texture without testing the surface first. That holds here
// because the kind is marked CaptureAndLive: DrawKind leaves with the plain capture before it
// reaches the textures when there is no live surface.
constexpr KindTexture kDitherTextures[] = {{&vnl_var_u_dither_new_room, "u_texture_new", Picture::Live}};

// "black_hole"
constexpr KindHandle kBlackHoleHandles[] = {
    Uniform(vnl_var_u_bh_progress, "u_progress"), Uniform(vnl_var_u_bh_resolution, "u_resolution"),
    Uniform(vnl_var_u_bh_center, "u_center"),     Uniform(vnl_var_u_bh_force, "u_force"),
    Uniform(vnl_var_u_bh_swirl, "u_swirl"),       Uniform(vnl_var_u_bh_color, "u_color_plasma"),
    Uniform(vnl_var_u_bh_time, "u_time"),
};
// The centre is given as a form and not as a number, because half the GUI's size is not known when
// the table is compiled; the empty braces leave its value slots at zero. Being derived from the
// GUI's size, it is in the same unit as u_resolution, unlike the 0.5 fractions of "zoom_blur".
constexpr KindParameter kBlackHoleParameters[] = {
    {&vnl_var_p_bh_center_x, DefaultForm::HalfGuiWidth, {}, 1},
    {&vnl_var_p_bh_center_y, DefaultForm::HalfGuiHeight, {}, 1},
    Number(vnl_var_p_bh_swirl, 10),
    Number(vnl_var_p_bh_force, 1),
    Colour(vnl_var_p_bh_color, 1, 1, 1, 1),
};
// The centre is kept in two variables, so that x and y can be set apart, and Feed::Pair sends them
// together as one uniform of two components. The row is in braces because Feeds has no place for a
// second variable.
constexpr KindUniform kBlackHoleUniforms[] = {
    Feeds(vnl_var_u_bh_progress, Feed::Progress),
    Feeds(vnl_var_u_bh_resolution, Feed::Resolution),
    {&vnl_var_u_bh_center, Feed::Pair, &vnl_var_p_bh_center_x, &vnl_var_p_bh_center_y},
    Feeds(vnl_var_u_bh_force, Feed::Value, vnl_var_p_bh_force),
    Feeds(vnl_var_u_bh_swirl, Feed::Value, vnl_var_p_bh_swirl),
    Feeds(vnl_var_u_bh_time, Feed::Time),
    Feeds(vnl_var_u_bh_color, Feed::Array, vnl_var_p_bh_color),
};
// Without a handle variable, BindTexture asks the shader for the sampler's index by name on each
// draw, which is why the handles table above has no sampler row. Such a row must not set
// repeatOffAfter: the step that turns the repeat off reads the stage through the handle pointer.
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
// The boot and ending objects come here too, since both ask for "blizzard" by name on the way to
// the main menu. A change to these defaults can therefore show in those blends as well as in
// others that use the kind.
constexpr KindParameter kBlizzardParameters[] = {
    Number(vnl_var_p_snow_wind_angle, 45),  Number(vnl_var_p_snow_density, 1.4),
    Number(vnl_var_p_snow_flake_scale, 1),  Number(vnl_var_p_snow_whiteout_power, 0),
    Colour(vnl_var_p_snow_color, 0, 0.5, 0.5), Number(vnl_var_p_snow_crossfade_width, 0.7),
};
// The wind angle of 45 degrees is sent as about 0.785 radians. The crossfade width and the
// progress arrive as separate uniforms, so how the two combine into the blend is left to the
// program.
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
// The null is the parameter, which Picture::Live does not use; it is there to reach the filter
// flag by position. The filter is switched on for this sampler's stage before the texture is
// bound, and DrawKind has no step that switches it off after the draw.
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
// The noise default is of the form SpriteTexture, so the variable is expected to hold a texture
// and not a sprite: Picture::Parameter binds it as it is. Storing a sprite in it would need
// Picture::SpriteOf in the texture row instead. The last field, a length in the other rows, names
// the sprite here.
constexpr KindParameter kPortalParameters[] = {
    {&vnl_var_noise_tex_id, DefaultForm::SpriteTexture, {}, spr_pattern},
    Colour(vnl_var_portal_color_edge, 0, 0, 0, 2),
    Colour(vnl_var_portal_color_inner, 1, 1, 1.1, 1),
    Number(vnl_var_portal_move_type, 0),
    Number(vnl_var_portal_move_angle, 45),
};
// The movement type is sent through shader_set_uniform_i because a uniform declared as an integer
// is set by the integer call, not the float one. This is the one row of the tables that uses
// Feed::Int; other modes and types go out as reals.
constexpr KindUniform kPortalUniforms[] = {
    Feeds(vnl_var_u_progress, Feed::Progress),
    Feeds(vnl_var_u_time, Feed::Time),
    Feeds(vnl_var_u_resolution, Feed::Resolution),
    Feeds(vnl_var_u_color_edge, Feed::Array, vnl_var_portal_color_edge),
    Feeds(vnl_var_u_color_inner, Feed::Array, vnl_var_portal_color_inner),
    Feeds(vnl_var_u_movement_type, Feed::Int, vnl_var_portal_move_type),
    Feeds(vnl_var_u_movement_angle, Feed::Radians, vnl_var_portal_move_angle),
};
// Repeat lets texture coordinates outside 0..1 wrap round the noise picture, so 1.25 samples where
// 0.25 does. It is a setting of the stage and would outlast this draw, so repeatOffAfter has
// DrawKind clear it once the shader is reset. That needs a handle variable, which this row has.
// The bare false before it is the filter flag.
constexpr KindTexture kPortalTextures[] = {
    {&vnl_var_u_texture_new, "u_texture_new", Picture::Live},
    {&vnl_var_u_noise_texture, "u_noise_texture", Picture::Parameter, &vnl_var_noise_tex_id, false,
     /*repeat=*/true, /*repeatOffAfter=*/true},
};

// "shatter"
constexpr KindHandle kShatterHandles[] = {
    Uniform(vnl_var_u_shat_progress, "u_progress"),
    Uniform(vnl_var_u_shat_res, "u_resolution"),
    Uniform(vnl_var_u_shat_grid, "u_grid"),
    Uniform(vnl_var_u_shat_epicenter, "u_epicenter"),
    Uniform(vnl_var_u_shat_physics, "u_physics"),
    Uniform(vnl_var_u_shat_crack, "u_crack_width"),
    Uniform(vnl_var_u_shat_highlight, "u_highlight"),
    Uniform(vnl_var_u_shat_angles, "u_angles"),
};
// The grid and the epicentre are arrays of two, while the two angles are separate reals in
// degrees. Which form is used must agree with the feed below: FirstTwo indexes an array and would
// not suit a plain real, and RadiansPair converts plain reals.
constexpr KindParameter kShatterParameters[] = {
    Pair(vnl_var_p_shatter_grid, 1, 5),
    Pair(vnl_var_p_shatter_epicenter, 0.5, 0.5),
    Number(vnl_var_p_shatter_force, 1.4),
    Number(vnl_var_p_shatter_gravity, 5.5),
    Number(vnl_var_p_shatter_rot_speed, 1),
    Number(vnl_var_p_shatter_jump_angle_deg, 90),
    Number(vnl_var_p_shatter_gravity_angle_deg, 270),
    Number(vnl_var_p_shatter_crack_w, 0.003),
    Colour(vnl_var_p_shatter_highlight, 0.8, 0.9, 1),
};
// Several variables are packed into few uniforms. With the defaults, u_physics gets (1.4, 5.5, 1)
// for force, gravity and rotation speed, and u_angles gets 90 and 270 degrees as about (1.571,
// 4.712). The kind binds no further texture, so its program has the capture alone to work on.
constexpr KindUniform kShatterUniforms[] = {
    Feeds(vnl_var_u_shat_progress, Feed::Progress),
    Feeds(vnl_var_u_shat_res, Feed::Resolution),
    Feeds(vnl_var_u_shat_grid, Feed::FirstTwo, vnl_var_p_shatter_grid),
    Feeds(vnl_var_u_shat_epicenter, Feed::FirstTwo, vnl_var_p_shatter_epicenter),
    Triple(vnl_var_u_shat_physics, vnl_var_p_shatter_force, vnl_var_p_shatter_gravity, vnl_var_p_shatter_rot_speed),
    {&vnl_var_u_shat_angles, Feed::RadiansPair, &vnl_var_p_shatter_jump_angle_deg,
     &vnl_var_p_shatter_gravity_angle_deg},
    Feeds(vnl_var_u_shat_crack, Feed::Value, vnl_var_p_shatter_crack_w),
    Feeds(vnl_var_u_shat_highlight, Feed::Array, vnl_var_p_shatter_highlight),
};

// "spiral"
constexpr KindHandle kSpiralHandles[] = {
    Uniform(vnl_var_u_sp_progress, "u_progress"),
    Uniform(vnl_var_u_sp_resolution, "u_resolution"),
    Uniform(vnl_var_u_sp_time, "u_time"),
    Uniform(vnl_var_u_sp_base_color, "u_base_color"),
    Uniform(vnl_var_u_sp_edge_color, "u_edge_color"),
    Uniform(vnl_var_u_sp_wave_width, "u_wave_width"),
    Uniform(vnl_var_u_sp_turns, "u_turns"),
    Uniform(vnl_var_u_sp_side_distort, "u_side_distort"),
    Uniform(vnl_var_u_sp_angle_factor, "u_angle_factor"),
    Uniform(vnl_var_u_sp_use_tex_noise, "u_use_texture_noise"),
    Sampler(vnl_var_u_sp_noise_tex, "u_noise_tex"),
};
// The noise default is the sprite itself, not its texture. The texture is fetched when it is
// bound, so giving the variable another sprite shows in the next draw. With the noise switch at 0,
// the defaults leave that sprite unused.
constexpr KindParameter kSpiralParameters[] = {
    Colour(vnl_var_p_spiral_base_color, 0, 0.6, 0.8, 1),
    Colour(vnl_var_p_spiral_edge_color, 1, 1, 1, 1),
    Number(vnl_var_p_spiral_wave_width, 0.5),
    Number(vnl_var_p_spiral_turns, 3),
    Number(vnl_var_p_spiral_side_distort, 0.03),
    Number(vnl_var_p_spiral_angle_factor, 2),
    Number(vnl_var_p_spiral_use_tex_noise, 0),
    {&vnl_var_p_spiral_noise_sprite, DefaultForm::SpriteAsset, {}, spr_pattern},
};
constexpr KindUniform kSpiralUniforms[] = {
    Feeds(vnl_var_u_sp_progress, Feed::Progress),
    Feeds(vnl_var_u_sp_time, Feed::Time),
    Feeds(vnl_var_u_sp_resolution, Feed::Resolution),
    Feeds(vnl_var_u_sp_base_color, Feed::Array, vnl_var_p_spiral_base_color),
    Feeds(vnl_var_u_sp_edge_color, Feed::Array, vnl_var_p_spiral_edge_color),
    Feeds(vnl_var_u_sp_wave_width, Feed::Value, vnl_var_p_spiral_wave_width),
    Feeds(vnl_var_u_sp_turns, Feed::Value, vnl_var_p_spiral_turns),
    Feeds(vnl_var_u_sp_side_distort, Feed::Value, vnl_var_p_spiral_side_distort),
    Feeds(vnl_var_u_sp_angle_factor, Feed::Value, vnl_var_p_spiral_angle_factor),
    Feeds(vnl_var_u_sp_use_tex_noise, Feed::Value, vnl_var_p_spiral_use_tex_noise),
};
// The repeat stays on after the draw.
constexpr KindTexture kSpiralTextures[] = {{.handle = &vnl_var_u_sp_noise_tex,
                                            .samplerName = "u_noise_tex",
                                            .picture = Picture::SpriteOf,
                                            .parameter = &vnl_var_p_spiral_noise_sprite,
                                            .repeat = true,
                                            .gate = Gate::AboveHalf,
                                            .gateBy = &vnl_var_p_spiral_use_tex_noise}};

// "fire_vortex"
constexpr KindHandle kFireVortexHandles[] = {
    Uniform(vnl_var_u_vor_progress, "u_progress"),
    Uniform(vnl_var_u_vor_resolution, "u_resolution"),
    Uniform(vnl_var_u_vor_time, "u_time"),
    Uniform(vnl_var_u_vor_trail_length, "u_trail_length"),
    Uniform(vnl_var_u_vor_fire_scale, "u_fire_scale"),
    Uniform(vnl_var_u_vor_fire_speed, "u_fire_speed"),
    Uniform(vnl_var_u_vor_haze_strength, "u_haze_strength"),
    Uniform(vnl_var_u_vor_color_core, "u_color_core"),
    Uniform(vnl_var_u_vor_color_mid, "u_color_mid"),
    Uniform(vnl_var_u_vor_color_edge, "u_color_edge"),
    Uniform(vnl_var_u_vor_mode, "u_vortex_mode"),
    Uniform(vnl_var_u_vor_angle, "u_angle"),
    Uniform(vnl_var_u_vor_char_width, "u_char_width"),
};
// The core colour of (3, 2.5, 1.5) is brighter than full white and is passed on unclamped. The
// angle is in degrees here and is converted when fed.
constexpr KindParameter kFireVortexParameters[] = {
    Number(vnl_var_p_vortex_mode, 0),
    Number(vnl_var_p_vortex_angle, 45),
    Number(vnl_var_p_vortex_trail_length, 0.3),
    Number(vnl_var_p_vortex_fire_scale, 5),
    Number(vnl_var_p_vortex_fire_speed, 0.1),
    Number(vnl_var_p_vortex_haze_strength, 0.8),
    Number(vnl_var_p_vortex_char_width, 0.01),
    Colour(vnl_var_p_vortex_core_rgb, 3, 2.5, 1.5),
    Colour(vnl_var_p_vortex_mid_rgb, 1.6, 0.5, 0),
    Colour(vnl_var_p_vortex_edge_rgb, 0.2, 0.1, 0.8),
};
// No live picture is bound, although the new room is shown: the kind's underlay draws it, or the
// room's own picture if there is no live surface, before the shader is set. The program then draws
// the capture over it. The angle of 45 degrees goes out as about 0.785.
constexpr KindUniform kFireVortexUniforms[] = {
    Feeds(vnl_var_u_vor_time, Feed::Time),
    Feeds(vnl_var_u_vor_progress, Feed::Progress),
    Feeds(vnl_var_u_vor_resolution, Feed::Resolution),
    Feeds(vnl_var_u_vor_mode, Feed::Value, vnl_var_p_vortex_mode),
    Feeds(vnl_var_u_vor_angle, Feed::Radians, vnl_var_p_vortex_angle),
    Feeds(vnl_var_u_vor_trail_length, Feed::Value, vnl_var_p_vortex_trail_length),
    Feeds(vnl_var_u_vor_fire_scale, Feed::Value, vnl_var_p_vortex_fire_scale),
    Feeds(vnl_var_u_vor_fire_speed, Feed::Value, vnl_var_p_vortex_fire_speed),
    Feeds(vnl_var_u_vor_haze_strength, Feed::Value, vnl_var_p_vortex_haze_strength),
    Feeds(vnl_var_u_vor_char_width, Feed::Value, vnl_var_p_vortex_char_width),
    Feeds(vnl_var_u_vor_color_core, Feed::Array, vnl_var_p_vortex_core_rgb),
    Feeds(vnl_var_u_vor_color_mid, Feed::Array, vnl_var_p_vortex_mid_rgb),
    Feeds(vnl_var_u_vor_color_edge, Feed::Array, vnl_var_p_vortex_edge_rgb),
};

// "matrix"
constexpr KindHandle kMatrixHandles[] = {
    Uniform(vnl_var_u_mat_progress, "u_progress"),
    Uniform(vnl_var_u_mat_resolution, "u_resolution"),
    Uniform(vnl_var_u_mat_time, "u_time"),
    Uniform(vnl_var_u_mat_grid_scale, "u_grid_scale"),
    Uniform(vnl_var_u_mat_trail_length, "u_trail_length"),
    Uniform(vnl_var_u_mat_matrix_color, "u_matrix_color"),
    Uniform(vnl_var_u_mat_glow_color, "u_glow_color"),
    Uniform(vnl_var_u_mat_direction, "u_direction"),
    Sampler(vnl_var_u_mat_font_atlas, "u_font_atlas"),
    Uniform(vnl_var_u_bg_fade_color, "u_bg_fade_color"),
};
// The glyph picture is stored as a texture, to be bound directly, and not as a sprite to be looked
// up on each draw. The direction is an index that goes to the program as a plain real, with no
// conversion of angles.
constexpr KindParameter kMatrixParameters[] = {
    Number(vnl_var_p_matrix_grid_scale, 30),
    Number(vnl_var_p_matrix_trail_length, 1),
    Colour(vnl_var_p_matrix_color_rgb, 0.1, 0.5, 0),
    Colour(vnl_var_p_matrix_glow_rgb, 1, 1, 1),
    Colour(vnl_var_p_matrix_bg_rgb, 0, 0, 0),
    Number(vnl_var_p_matrix_dir_index, 2),
    {&vnl_var_p_matrix_font_texture, DefaultForm::SpriteTexture, {}, spr_matrix_glyphs},
};
// Three separate colours are fed, each as an array of three. The background's handle has no "mat"
// in its name, but it is looked up in this kind's table and belongs to the same shader as the
// others.
constexpr KindUniform kMatrixUniforms[] = {
    Feeds(vnl_var_u_mat_progress, Feed::Progress),
    Feeds(vnl_var_u_mat_resolution, Feed::Resolution),
    Feeds(vnl_var_u_mat_time, Feed::Time),
    Feeds(vnl_var_u_mat_grid_scale, Feed::Value, vnl_var_p_matrix_grid_scale),
    Feeds(vnl_var_u_mat_trail_length, Feed::Value, vnl_var_p_matrix_trail_length),
    Feeds(vnl_var_u_mat_matrix_color, Feed::Array, vnl_var_p_matrix_color_rgb),
    Feeds(vnl_var_u_mat_glow_color, Feed::Array, vnl_var_p_matrix_glow_rgb),
    Feeds(vnl_var_u_bg_fade_color, Feed::Array, vnl_var_p_matrix_bg_rgb),
    Feeds(vnl_var_u_mat_direction, Feed::Value, vnl_var_p_matrix_dir_index),
};
// The glyphs are the one extra texture. The live picture never goes through this program: the
// LiveOpaque underlay copies it to the screen first with blending off, so its alpha has no say,
// and the capture is then drawn over it with blending on again.
constexpr KindTexture kMatrixTextures[] = {
    {&vnl_var_u_mat_font_atlas, "u_font_atlas", Picture::Parameter, &vnl_var_p_matrix_font_texture}};

// "glitch"
constexpr KindHandle kGlitchHandles[] = {
    Uniform(vnl_var_u_gli_progress, "u_progress"),
    Uniform(vnl_var_u_gli_resolution, "u_resolution"),
    Uniform(vnl_var_u_gli_time, "u_time"),
    Uniform(vnl_var_u_gli_direction, "u_direction"),
};
// The direction is a choice passed to the program as a plain real, not an angle, so it is not
// converted.
constexpr KindParameter kGlitchParameters[] = {
    Number(vnl_var_p_glitch_dir, 1),
};
// Apart from the direction, the effect is driven by the time and the progress. No texture is bound
// and no underlay is drawn, so the capture is the only picture this kind puts out.
constexpr KindUniform kGlitchUniforms[] = {
    Feeds(vnl_var_u_gli_time, Feed::Time),
    Feeds(vnl_var_u_gli_progress, Feed::Progress),
    Feeds(vnl_var_u_gli_resolution, Feed::Resolution),
    Feeds(vnl_var_u_gli_direction, Feed::Value, vnl_var_p_glitch_dir),
};

// "pattern_wave"
constexpr KindHandle kPatternWaveHandles[] = {
    Uniform(vnl_var_u_pat_progress, "u_progress"),
    Uniform(vnl_var_u_pat_mode, "u_mode"),
    Uniform(vnl_var_u_pat_direction, "u_direction"),
    Uniform(vnl_var_u_pat_angle, "u_angle"),
    Uniform(vnl_var_u_pat_use_sprite, "u_use_sprite"),
    Uniform(vnl_var_u_pat_pattern_scale, "u_pattern_scale"),
    Uniform(vnl_var_u_pat_unfold_mode, "u_unfold_mode"),
    Sampler(vnl_var_u_pat_pattern_texture, "u_pattern_texture"),
    Sampler(vnl_var_u_pat_tex_new, "u_texture_new"),
};
// With the custom switch at 0 the defaults use the program's own pattern, mode 2, and the sprite
// is held ready but not bound. The two scales are separate variables, so that x and y can be
// stretched differently, and are joined when fed.
constexpr KindParameter kPatternWaveParameters[] = {
    Number(vnl_var_p_pattern_use_custom, 0),
    {&vnl_var_p_pattern_sprite, DefaultForm::SpriteAsset, {}, spr_pattern},
    Number(vnl_var_p_pattern_mode, 2),
    Number(vnl_var_p_pattern_dir, 1),
    Number(vnl_var_p_pattern_angle, 45),
    Number(vnl_var_p_pattern_unfold_mode, 2),
    Number(vnl_var_p_pattern_scale_x, 1),
    Number(vnl_var_p_pattern_scale_y, 1),
};
// u_use_sprite is 1 when p_pattern_use_custom is not 0: then the pattern
// texture is bound, else the mode is sent.
constexpr KindUniform kPatternWaveUniforms[] = {
    Feeds(vnl_var_u_pat_progress, Feed::Progress),
    Feeds(vnl_var_u_pat_direction, Feed::Value, vnl_var_p_pattern_dir),
    Feeds(vnl_var_u_pat_angle, Feed::Radians, vnl_var_p_pattern_angle),
    Feeds(vnl_var_u_pat_unfold_mode, Feed::Value, vnl_var_p_pattern_unfold_mode),
    {&vnl_var_u_pat_pattern_scale, Feed::Pair, &vnl_var_p_pattern_scale_x, &vnl_var_p_pattern_scale_y},
    Feeds(vnl_var_u_pat_use_sprite, Feed::NonZero, vnl_var_p_pattern_use_custom),
    {.handle = &vnl_var_u_pat_mode,
     .feed = Feed::Value,
     .parameter = &vnl_var_p_pattern_mode,
     .gate = Gate::Zero,
     .gateBy = &vnl_var_p_pattern_use_custom},
};
// This gate is the exact opposite of the one on u_mode, and the two must stay so. With the switch
// at 0 the mode is sent and no pattern bound; with 1, or any other value but 0, the pattern is
// bound and the mode left out. SpriteOf takes the texture of the sprite's first image. The live
// picture has no gate and is bound either way.
constexpr KindTexture kPatternWaveTextures[] = {
    {.handle = &vnl_var_u_pat_pattern_texture,
     .samplerName = "u_pattern_texture",
     .picture = Picture::SpriteOf,
     .parameter = &vnl_var_p_pattern_sprite,
     .gate = Gate::NonZero,
     .gateBy = &vnl_var_p_pattern_use_custom},
    {&vnl_var_u_pat_tex_new, "u_texture_new", Picture::Live},
};

// "classic_fade"
constexpr KindHandle kClassicFadeHandles[] = {
    Uniform(vnl_var_u_fad_progress, "u_progress"),
    Uniform(vnl_var_u_fad_mod_type, "u_mod_type"),
};
// The fade's variant is a number picked by the shader. No colour or angle is offered, so this is
// the kind's whole set of choices.
constexpr KindParameter kClassicFadeParameters[] = {
    Number(vnl_var_p_fade_mod, 2),
};
// The program gets no resolution and no second picture. DrawWithShader swaps the picture under it
// at P = 0.5, so a fade that hides the swap has to reach its peak at that point.
constexpr KindUniform kClassicFadeUniforms[] = {
    Feeds(vnl_var_u_fad_progress, Feed::Progress),
    Feeds(vnl_var_u_fad_mod_type, Feed::Value, vnl_var_p_fade_mod),
};

// "laser"
constexpr KindHandle kLaserHandles[] = {
    Uniform(vnl_var_u_las_progress, "u_progress"),
    Uniform(vnl_var_u_las_resolution, "u_resolution"),
    Uniform(vnl_var_u_las_time, "u_time"),
    Uniform(vnl_var_u_las_angle, "u_angle"),
    Uniform(vnl_var_u_las_laser_color, "u_laser_color"),
    Uniform(vnl_var_u_las_shape_mode, "u_shape_mode"),
    Uniform(vnl_var_u_las_glow_intensity, "u_glow_intensity"),
    Uniform(vnl_var_u_las_glow_pos, "u_glow_pos"),
    Uniform(vnl_var_u_las_direction, "u_direction"),
};
// The colour's red of 1.5 and blue of 1.1 lie above 1 and are not clamped on the way. The angle is
// in degrees and separate from the direction, which is a plain choice of 0 by default.
constexpr KindParameter kLaserParameters[] = {
    Number(vnl_var_p_laser_angle, 55),
    Colour(vnl_var_p_laser_rgb, 1.5, 0.5, 1.1),
    Number(vnl_var_p_laser_shape, 0),
    Number(vnl_var_p_laser_glow, 2),
    Number(vnl_var_p_laser_pos, 0),
    Number(vnl_var_p_laser_dir, 0),
};
// The angle of 55 is sent as 55; other kinds with an angle may convert theirs, so a row copied
// from another table needs its feed checked. The capture is the only picture given to the program.
constexpr KindUniform kLaserUniforms[] = {
    Feeds(vnl_var_u_las_progress, Feed::Progress),
    Feeds(vnl_var_u_las_resolution, Feed::Resolution),
    Feeds(vnl_var_u_las_time, Feed::Time),
    Feeds(vnl_var_u_las_angle, Feed::Value, vnl_var_p_laser_angle),  // degrees, as the shader takes them
    Feeds(vnl_var_u_las_laser_color, Feed::Array, vnl_var_p_laser_rgb),
    Feeds(vnl_var_u_las_shape_mode, Feed::Value, vnl_var_p_laser_shape),
    Feeds(vnl_var_u_las_glow_intensity, Feed::Value, vnl_var_p_laser_glow),
    Feeds(vnl_var_u_las_glow_pos, Feed::Value, vnl_var_p_laser_pos),
    Feeds(vnl_var_u_las_direction, Feed::Value, vnl_var_p_laser_dir),
};

// "zoom_blur"
constexpr KindHandle kZoomBlurHandles[] = {
    Uniform(vnl_var_u_mblur_progress, "u_progress"),
    Uniform(vnl_var_u_mblur_res, "u_resolution"),
    Uniform(vnl_var_u_mblur_max, "u_max_blur"),
    Uniform(vnl_var_u_mblur_zoom, "u_zoom_power"),
    Uniform(vnl_var_u_mblur_center, "u_blur_center"),
};
// The centre of 0.5, 0.5 does not depend on the GUI's size, so plain numbers serve as defaults,
// where "black_hole" needs the GUI's size to work out its own.
constexpr KindParameter kZoomBlurParameters[] = {
    Number(vnl_var_p_blur_max_strength, 0.1),
    Number(vnl_var_p_blur_zoom_power, 0.2),
    Number(vnl_var_p_blur_center_x, 0.5),
    Number(vnl_var_p_blur_center_y, 0.5),
};
// From P = 0.5 the shader runs twice in one frame with these same values: once for the capture and
// once for the live picture drawn over it with the alpha from FadeIn. At P = 0.75 that alpha is
// 0.5. The fade is therefore not a uniform but comes from the alpha of the draw call.
constexpr KindUniform kZoomBlurUniforms[] = {
    Feeds(vnl_var_u_mblur_progress, Feed::Progress),
    Feeds(vnl_var_u_mblur_res, Feed::Resolution),
    Feeds(vnl_var_u_mblur_max, Feed::Value, vnl_var_p_blur_max_strength),
    Feeds(vnl_var_u_mblur_zoom, Feed::Value, vnl_var_p_blur_zoom_power),
    {&vnl_var_u_mblur_center, Feed::Pair, &vnl_var_p_blur_center_x, &vnl_var_p_blur_center_y},
};

// "page_flip"
constexpr KindHandle kPageFlipHandles[] = {
    Uniform(vnl_var_u_page_progress, "u_progress"),
    Uniform(vnl_var_u_page_resolution, "u_resolution"),
    Uniform(vnl_var_u_page_corner, "u_corner"),
    Uniform(vnl_var_u_page_pattern, "u_pattern"),
    Uniform(vnl_var_u_page_pat_scale, "u_pattern_scale"),
    Uniform(vnl_var_u_page_col1, "u_back_color_1"),
    Uniform(vnl_var_u_page_col2, "u_back_color_2"),
    Sampler(vnl_var_u_page_new_room, "u_texture_new"),
    Uniform(vnl_var_u_page_shd_back_w, "u_shadow_back_w"),
    Uniform(vnl_var_u_page_shd_back_a, "u_shadow_back_a"),
    Uniform(vnl_var_u_page_shd_frnt_w, "u_shadow_front_w"),
    Uniform(vnl_var_u_page_shd_frnt_a, "u_shadow_front_a"),
};
// These variables are separate from those of "page_peel", although both kinds run the same shader.
// Changing a corner, pattern or shadow here leaves the other kind as it is.
constexpr KindParameter kPageFlipParameters[] = {
    Number(vnl_var_p_page_start_corner, 0),
    Number(vnl_var_p_page_back_pattern, 7),
    Number(vnl_var_p_page_pattern_scale, 5),
    Colour(vnl_var_p_page_back_color_1, 0, 0, 0),
    Colour(vnl_var_p_page_back_color_2, 0, 0, 0),
    Number(vnl_var_p_page_shadow_back_w, 0.7),
    Number(vnl_var_p_page_shadow_back_a, 1),
    Number(vnl_var_p_page_shadow_front_w, 0.2),
    Number(vnl_var_p_page_shadow_front_a, 0.35),
};
// The handles fed here are also fed by "page_peel", which has no handles table of its own.
// Renaming or dropping one of them has to be done in both uniform tables, or the other kind would
// read a handle that is no longer looked up.
constexpr KindUniform kPageFlipUniforms[] = {
    Feeds(vnl_var_u_page_progress, Feed::Progress),
    Feeds(vnl_var_u_page_resolution, Feed::Resolution),
    Feeds(vnl_var_u_page_corner, Feed::Value, vnl_var_p_page_start_corner),
    Feeds(vnl_var_u_page_pattern, Feed::Value, vnl_var_p_page_back_pattern),
    Feeds(vnl_var_u_page_pat_scale, Feed::Value, vnl_var_p_page_pattern_scale),
    Feeds(vnl_var_u_page_shd_back_w, Feed::Value, vnl_var_p_page_shadow_back_w),
    Feeds(vnl_var_u_page_shd_back_a, Feed::Value, vnl_var_p_page_shadow_back_a),
    Feeds(vnl_var_u_page_shd_frnt_w, Feed::Value, vnl_var_p_page_shadow_front_w),
    Feeds(vnl_var_u_page_shd_frnt_a, Feed::Value, vnl_var_p_page_shadow_front_a),
    Feeds(vnl_var_u_page_col1, Feed::Array, vnl_var_p_page_back_color_1),
    Feeds(vnl_var_u_page_col2, Feed::Array, vnl_var_p_page_back_color_2),
};
// The capture is drawn as the turning page and the live picture is the second texture, to be seen
// beneath it. The kind is marked Needs::Live, so without a live surface DrawKind draws the plain
// capture and still lets the depth settings be restored.
constexpr KindTexture kPageFlipTextures[] = {{&vnl_var_u_page_new_room, "u_texture_new", Picture::Live}};

// "page_peel"
constexpr KindParameter kPagePeelParameters[] = {
    Number(vnl_var_p_peel_start_corner, 2),
    Number(vnl_var_p_peel_pattern_scale, 2),
    Number(vnl_var_p_peel_back_pattern, 7),
    Colour(vnl_var_p_peel_back_color_1, 0, 0, 0),
    Colour(vnl_var_p_peel_back_color_2, 0, 0, 0),
    Number(vnl_var_p_peel_shadow_back_w, 0.7),
    Number(vnl_var_p_peel_shadow_back_a, 1),
    Number(vnl_var_p_peel_shadow_front_w, 0.2),
    Number(vnl_var_p_peel_shadow_front_a, 0.35),
};
// The page program run backwards: 1 - P, the live picture drawn and the
// captured one as the second picture.
constexpr KindUniform kPagePeelUniforms[] = {
    Feeds(vnl_var_u_page_progress, Feed::ProgressInverse),
    Feeds(vnl_var_u_page_resolution, Feed::Resolution),
    Feeds(vnl_var_u_page_corner, Feed::Value, vnl_var_p_peel_start_corner),
    Feeds(vnl_var_u_page_pattern, Feed::Value, vnl_var_p_peel_back_pattern),
    Feeds(vnl_var_u_page_pat_scale, Feed::Value, vnl_var_p_peel_pattern_scale),
    Feeds(vnl_var_u_page_shd_back_w, Feed::Value, vnl_var_p_peel_shadow_back_w),
    Feeds(vnl_var_u_page_shd_back_a, Feed::Value, vnl_var_p_peel_shadow_back_a),
    Feeds(vnl_var_u_page_shd_frnt_w, Feed::Value, vnl_var_p_peel_shadow_front_w),
    Feeds(vnl_var_u_page_shd_frnt_a, Feed::Value, vnl_var_p_peel_shadow_front_a),
    Feeds(vnl_var_u_page_col1, Feed::Array, vnl_var_p_peel_back_color_1),
    Feeds(vnl_var_u_page_col2, Feed::Array, vnl_var_p_peel_back_color_2),
};
// The two pictures trade places with "page_flip": the live one is drawn and the capture sits on
// the second stage. Together with the inverted progress this makes the page arrive instead of
// leave. At P = 0.25 the program is given 0.75 and at P = 1 it is given 0, the start of a flip,
// with the new room lying flat. Changing just one of the two would break the match.
constexpr KindTexture kPagePeelTextures[] = {{&vnl_var_u_page_new_room, "u_texture_new", Picture::Capture}};

// "cinema_bokeh"
constexpr KindHandle kCinemaBokehHandles[] = {
    Uniform(vnl_var_u_bokeh_flash_color, "u_flash_color"),
    Uniform(vnl_var_u_bokeh_lens_phase_1, "u_lens_phase_1"),
    Uniform(vnl_var_u_bokeh_distortion, "u_distortion"),
    Uniform(vnl_var_u_bokeh_progress, "u_progress"),
    Uniform(vnl_var_u_bokeh_resolution, "u_resolution"),
    Uniform(vnl_var_u_bokeh_max_radius, "u_max_radius"),
    Uniform(vnl_var_u_bokeh_threshold, "u_threshold"),
    Uniform(vnl_var_u_bokeh_boost, "u_boost"),
    Sampler(vnl_var_u_bokeh_new_room, "u_texture_new"),
    Uniform(vnl_var_u_bokeh_bias, "u_bias"),
    Uniform(vnl_var_u_bokeh_flash_brightness, "u_flash_brightness"),
};
// The lens phase is used as a switch and is off by default. The flash has its colour and its
// brightness in separate variables, so either can be changed without the other.
constexpr KindParameter kCinemaBokehParameters[] = {
    Number(vnl_var_p_bokeh_max_radius, 55),
    Number(vnl_var_p_bokeh_threshold, 0.5),
    Number(vnl_var_p_bokeh_boost, 0.5),
    Number(vnl_var_p_bokeh_distortion, 7.7),
    Number(vnl_var_p_bokeh_bias, 0.2),
    Colour(vnl_var_p_bokeh_flash_color, 1, 1, 1),
    Number(vnl_var_p_bokeh_flash_brightness, 0.1),
    Number(vnl_var_p_bokeh_lens_phase_1, 0),
};
// Feed::Truth sends exactly 1 or 0, by the runtime's own test of truth, so whatever the variable
// holds the program sees a clean switch. Feed::NonZero, used by "pattern_wave", compares with 0
// instead, and the two can disagree for small or negative values.
constexpr KindUniform kCinemaBokehUniforms[] = {
    Feeds(vnl_var_u_bokeh_progress, Feed::Progress),
    Feeds(vnl_var_u_bokeh_resolution, Feed::Resolution),
    Feeds(vnl_var_u_bokeh_max_radius, Feed::Value, vnl_var_p_bokeh_max_radius),
    Feeds(vnl_var_u_bokeh_threshold, Feed::Value, vnl_var_p_bokeh_threshold),
    Feeds(vnl_var_u_bokeh_boost, Feed::Value, vnl_var_p_bokeh_boost),
    Feeds(vnl_var_u_bokeh_distortion, Feed::Value, vnl_var_p_bokeh_distortion),
    Feeds(vnl_var_u_bokeh_bias, Feed::Value, vnl_var_p_bokeh_bias),
    Feeds(vnl_var_u_bokeh_flash_brightness, Feed::Value, vnl_var_p_bokeh_flash_brightness),
    Feeds(vnl_var_u_bokeh_flash_color, Feed::Array, vnl_var_p_bokeh_flash_color),
    Feeds(vnl_var_u_bokeh_lens_phase_1, Feed::Truth, vnl_var_p_bokeh_lens_phase_1),
};
// The live picture is sampled with the filter setting the stage already has, since the row sets no
// flag. The CaptureAndLive mark in the kind's row makes sure the surface exists by this point.
constexpr KindTexture kCinemaBokehTextures[] = {{&vnl_var_u_bokeh_new_room, "u_texture_new", Picture::Live}};

// "hollow_purple"
constexpr KindHandle kHollowPurpleHandles[] = {
    Uniform(vnl_var_u_purple_progress, "u_progress"),
    Uniform(vnl_var_u_purple_resolution, "u_resolution"),
    Uniform(vnl_var_u_purple_time, "u_time"),
    Sampler(vnl_var_u_purple_new_room, "u_new_room"),
    Uniform(vnl_var_u_purple_shake_strength, "u_shake_strength"),
    Uniform(vnl_var_u_purple_orbit_speed, "u_orbit_speed"),
    Uniform(vnl_var_u_purple_distort, "u_distort"),
    Uniform(vnl_var_u_purple_wave_width, "u_wave_width"),
    Uniform(vnl_var_u_purple_color_a, "u_color_a"),
    Uniform(vnl_var_u_purple_color_b, "u_color_b"),
    Uniform(vnl_var_u_purple_color_merge, "u_color_merge"),
    Uniform(vnl_var_u_purple_ball_size, "u_ball_size"),
    Uniform(vnl_var_u_purple_orbit_count, "u_orbit_count"),
    Uniform(vnl_var_u_purple_orbit_size, "u_orbit_size"),
    Uniform(vnl_var_u_purple_orbit_radius, "u_orbit_radius"),
    Uniform(vnl_var_u_purple_spiral_mode, "u_spiral_mode"),
    Uniform(vnl_var_u_purple_spiral_turns, "u_spiral_turns"),
    Uniform(vnl_var_u_purple_trail_width, "u_trail_width"),
    Uniform(vnl_var_u_purple_fog, "u_fog_density"),
    Uniform(vnl_var_u_purple_noise_ball, "u_noise_ball_params"),
    Uniform(vnl_var_u_purple_noise_fog, "u_noise_fog_params"),
    Sampler(vnl_var_u_purple_noise_tex, "u_noise_tex"),
};
// The noise settings come in two sets of three, one for the ball and one for the fog. They are
// separate variables here so that each can be set by name, and are packed into two uniforms when
// fed. The noise itself is stored as a texture, ready to be bound.
constexpr KindParameter kHollowPurpleParameters[] = {
    Number(vnl_var_p_purple_ball_size, 0.3),
    Colour(vnl_var_p_purple_a, 0.9, 0.1, 0.3),
    Colour(vnl_var_p_purple_b, 0.2, 0.4, 0.9),
    Colour(vnl_var_p_purple_merge, 0.7, 0.4, 0.9),
    Number(vnl_var_p_purple_orbit_count, 5),
    Number(vnl_var_p_purple_orbit_size, 0.05),
    Number(vnl_var_p_purple_orbit_radius, 0.25),
    Number(vnl_var_p_purple_orbit_speed, 5),
    Number(vnl_var_p_purple_shake_strength, 0.25),
    Number(vnl_var_p_purple_spiral_mode, 0),
    Number(vnl_var_p_purple_spiral_turns, 1.5),
    Number(vnl_var_p_purple_trail_width, 1),
    Number(vnl_var_p_purple_distort, 0.15),
    Number(vnl_var_p_purple_wave_width, 0.2),
    Number(vnl_var_p_purple_fog, 1),
    Number(vnl_var_p_purple_ball_freq, 2.1),
    Number(vnl_var_p_purple_ball_boost, 0.5),
    Number(vnl_var_p_purple_ball_contrast, 1.5),
    Number(vnl_var_p_purple_fog_freq, 1.4),
    Number(vnl_var_p_purple_fog_boost, 1),
    Number(vnl_var_p_purple_fog_contrast, 1.1),
    {&vnl_var_p_purple_texture, DefaultForm::SpriteTexture, {}, spr_pattern},
};
// With the defaults, the ball's noise uniform gets (2.1, 0.5, 1.5) and the fog's (1.4, 1, 1.1), in
// the order frequency, boost, contrast. The program tells them apart by position alone, so both
// rows must keep the same order.
constexpr KindUniform kHollowPurpleUniforms[] = {
    Feeds(vnl_var_u_purple_progress, Feed::Progress),
    Feeds(vnl_var_u_purple_resolution, Feed::Resolution),
    Feeds(vnl_var_u_purple_time, Feed::Time),
    Feeds(vnl_var_u_purple_shake_strength, Feed::Value, vnl_var_p_purple_shake_strength),
    Feeds(vnl_var_u_purple_orbit_speed, Feed::Value, vnl_var_p_purple_orbit_speed),
    Feeds(vnl_var_u_purple_distort, Feed::Value, vnl_var_p_purple_distort),
    Feeds(vnl_var_u_purple_wave_width, Feed::Value, vnl_var_p_purple_wave_width),
    Feeds(vnl_var_u_purple_ball_size, Feed::Value, vnl_var_p_purple_ball_size),
    Feeds(vnl_var_u_purple_color_a, Feed::Array, vnl_var_p_purple_a),
    Feeds(vnl_var_u_purple_color_b, Feed::Array, vnl_var_p_purple_b),
    Feeds(vnl_var_u_purple_color_merge, Feed::Array, vnl_var_p_purple_merge),
    Feeds(vnl_var_u_purple_orbit_count, Feed::Value, vnl_var_p_purple_orbit_count),
    Feeds(vnl_var_u_purple_orbit_size, Feed::Value, vnl_var_p_purple_orbit_size),
    Feeds(vnl_var_u_purple_orbit_radius, Feed::Value, vnl_var_p_purple_orbit_radius),
    Feeds(vnl_var_u_purple_spiral_mode, Feed::Value, vnl_var_p_purple_spiral_mode),
    Feeds(vnl_var_u_purple_spiral_turns, Feed::Value, vnl_var_p_purple_spiral_turns),
    Feeds(vnl_var_u_purple_trail_width, Feed::Value, vnl_var_p_purple_trail_width),
    Feeds(vnl_var_u_purple_fog, Feed::Value, vnl_var_p_purple_fog),
    Triple(vnl_var_u_purple_noise_ball, vnl_var_p_purple_ball_freq, vnl_var_p_purple_ball_boost,
           vnl_var_p_purple_ball_contrast),
    Triple(vnl_var_u_purple_noise_fog, vnl_var_p_purple_fog_freq, vnl_var_p_purple_fog_boost,
           vnl_var_p_purple_fog_contrast),
};
// The noise is filtered, so that enlarging it gives smooth values, and repeated, so that
// coordinates past its edge wrap. Neither setting is undone after the draw, as repeatOffAfter is
// not set. The live picture is bound to its own stage with no flags, so these settings are not
// applied to it.
constexpr KindTexture kHollowPurpleTextures[] = {
    {&vnl_var_u_purple_noise_tex, "u_noise_tex", Picture::Parameter, &vnl_var_p_purple_texture, /*filter=*/true,
     /*repeat=*/true},
    {&vnl_var_u_purple_new_room, "u_new_room", Picture::Live},
};

// "fire_tornado"
constexpr KindHandle kFireTornadoHandles[] = {
    Uniform(vnl_var_u_torn_progress, "u_progress"),
    Uniform(vnl_var_u_torn_resolution, "iResolution"),
    Uniform(vnl_var_u_torn_time, "iTime"),
    Sampler(vnl_var_u_torn_new_room, "u_texture_new"),
};
// This kind has no parameters, so its look follows from progress, size and time alone. Two of its
// uniforms have the names iResolution and iTime in the shader; the names differ from other kinds,
// but the feeds are the same. Resolution sends two components, width and height.
constexpr KindUniform kFireTornadoUniforms[] = {
    Feeds(vnl_var_u_torn_progress, Feed::Progress),
    Feeds(vnl_var_u_torn_resolution, Feed::Resolution),
    Feeds(vnl_var_u_torn_time, Feed::Time),
};
// The live picture is sampled with filtering on, which smooths it where the program reads between
// its pixels. The null fills the parameter's place, as this picture comes from the controller's
// surface and not from a variable of the kind.
constexpr KindTexture kFireTornadoTextures[] = {
    {&vnl_var_u_torn_new_room, "u_texture_new", Picture::Live, nullptr, /*filter=*/true}};

// "plasma_lightning"
constexpr KindHandle kPlasmaLightningHandles[] = {
    Uniform(vnl_var_u_plasma_progress, "u_progress"),
    Uniform(vnl_var_u_plasma_resolution, "iResolution"),
    Uniform(vnl_var_u_plasma_time, "iTime"),
    Uniform(vnl_var_u_plasma_mode, "u_mode"),
    Uniform(vnl_var_u_plasma_angle, "u_angle"),
    Uniform(vnl_var_u_plasma_color, "u_color"),
    Sampler(vnl_var_u_plasma_new_room, "u_new_room"),
};
// The red of 1.15 is above 1 and is sent as it is. The mode is a plain number for the program to
// interpret, and the angle is in degrees until it is fed.
constexpr KindParameter kPlasmaLightningParameters[] = {
    Number(vnl_var_p_plasma_mode, 2),
    Number(vnl_var_p_plasma_angle, 45),
    Colour(vnl_var_p_plasma_color, 1.15, 0.55, 1),
};
// The angle of 45 degrees is converted to about 0.785, while the mode beside it is sent unchanged.
// Both are single reals, so the choice of feed is all that sets them apart.
constexpr KindUniform kPlasmaLightningUniforms[] = {
    Feeds(vnl_var_u_plasma_progress, Feed::Progress),
    Feeds(vnl_var_u_plasma_resolution, Feed::Resolution),
    Feeds(vnl_var_u_plasma_time, Feed::Time),
    Feeds(vnl_var_u_plasma_mode, Feed::Value, vnl_var_p_plasma_mode),
    Feeds(vnl_var_u_plasma_angle, Feed::Radians, vnl_var_p_plasma_angle),
    Feeds(vnl_var_u_plasma_color, Feed::Array, vnl_var_p_plasma_color),
};
// The sampler is called u_new_room here and u_texture_new in other kinds. The name has to be the
// one this kind's handles table uses, since both refer to the same sampler of the shader.
constexpr KindTexture kPlasmaLightningTextures[] = {{&vnl_var_u_plasma_new_room, "u_new_room", Picture::Live}};

// "neon_zatvor"
constexpr KindHandle kNeonZatvorHandles[] = {
    Uniform(vnl_var_u_zatvor_progress, "u_progress"),
    Uniform(vnl_var_u_zatvor_resolution, "iResolution"),
    Uniform(vnl_var_u_zatvor_time, "iTime"),
    Uniform(vnl_var_u_zatvor_count, "u_count"),
    Uniform(vnl_var_u_zatvor_spin, "u_spin"),
    Uniform(vnl_var_u_zatvor_color, "u_color"),
    Sampler(vnl_var_u_zatvor_new_room, "u_new_room"),
    Uniform(vnl_var_u_zatvor_metal_color, "u_metal_color"),
};
// The count may be set to any number here; its lower limit is applied when it is fed, not when it
// is stored. The variable can thus hold 2 while the program works with 3.
constexpr KindParameter kNeonZatvorParameters[] = {
    Number(vnl_var_p_zatvor_count, 5),
    Number(vnl_var_p_zatvor_spin, 33),
    Colour(vnl_var_p_zatvor_color, 0.1, 0.45, 0.3),
    Colour(vnl_var_p_zatvor_metal_color, 0.3, 0, 0.1),
};
// The count is raised to at least 3 before it is sent: 5 stays 5, while 2 and 0 both become 3. The
// program therefore never gets a count for which no closed polygon exists. The spin of 33 degrees
// goes out as about 0.576 radians.
constexpr KindUniform kNeonZatvorUniforms[] = {
    Feeds(vnl_var_u_zatvor_progress, Feed::Progress),
    Feeds(vnl_var_u_zatvor_resolution, Feed::Resolution),
    Feeds(vnl_var_u_zatvor_time, Feed::Time),
    Feeds(vnl_var_u_zatvor_count, Feed::AtLeastThree, vnl_var_p_zatvor_count),
    Feeds(vnl_var_u_zatvor_spin, Feed::Radians, vnl_var_p_zatvor_spin),
    Feeds(vnl_var_u_zatvor_color, Feed::Array, vnl_var_p_zatvor_color),
    Feeds(vnl_var_u_zatvor_metal_color, Feed::Array, vnl_var_p_zatvor_metal_color),
};
// The capture is drawn and the live picture bound beside it, so the program holds both rooms and
// can choose between them pixel by pixel.
constexpr KindTexture kNeonZatvorTextures[] = {{&vnl_var_u_zatvor_new_room, "u_new_room", Picture::Live}};

// "neon_gate"
constexpr KindHandle kNeonGateHandles[] = {
    Uniform(vnl_var_u_neon_gate_progress, "u_progress"),
    Uniform(vnl_var_u_neon_gate_resolution, "iResolution"),
    Uniform(vnl_var_u_neon_gate_time, "iTime"),
    Sampler(vnl_var_u_neon_gate_new_room, "u_new_room"),
    Uniform(vnl_var_u_neon_gate_blades, "u_blades_num"),
    Uniform(vnl_var_u_neon_gate_metal_clr, "u_metal_color"),
    Uniform(vnl_var_u_neon_gate_grooves, "u_plate_grooves"),
    Uniform(vnl_var_u_neon_gate_delay, "u_max_delay"),
    Uniform(vnl_var_u_neon_gate_timings, "u_phase_timings"),
    Uniform(vnl_var_u_neon_gate_steps, "u_mech_steps"),
    Uniform(vnl_var_u_neon_gate_neon, "u_neon_power"),
    Uniform(vnl_var_u_neon_gate_smoke, "u_smoke_power"),
    Uniform(vnl_var_u_neon_gate_neon_mode, "u_neon_mode"),
    Uniform(vnl_var_u_neon_gate_neon_clr, "u_neon_color"),
};
// The closing ends at 0.42 and the opening starts at 0.58, which leaves 0.16 of the progress
// between them. Keep the first at or below the second, since nothing here orders or clamps them.
// The two step counts are likewise separate for closing and opening.
constexpr KindParameter kNeonGateParameters[] = {
    Number(vnl_var_p_neon_gate_blades, 7),
    Colour(vnl_var_p_neon_gate_metal_color, 0.1, 0.3, 0.1),
    Number(vnl_var_p_neon_gate_neon_mode, 0),
    Colour(vnl_var_p_neon_gate_neon_rgb, 1, 1, 1),
    Number(vnl_var_p_neon_gate_grooves, 5),
    Number(vnl_var_p_neon_gate_max_delay, 0.35),
    Number(vnl_var_p_neon_gate_close_end, 0.42),
    Number(vnl_var_p_neon_gate_open_start, 0.58),
    Number(vnl_var_p_neon_gate_close_steps, 4),
    Number(vnl_var_p_neon_gate_open_steps, 3),
    Number(vnl_var_p_neon_gate_neon_power, 1),
    Number(vnl_var_p_neon_gate_smoke_power, 1),
};
// Closing and opening values travel in pairs, closing first: u_phase_timings gets (0.42, 0.58) and
// u_mech_steps gets (4, 3). The number of blades is sent as it is, without the lower limit of 3
// that "neon_zatvor" puts on its count.
constexpr KindUniform kNeonGateUniforms[] = {
    Feeds(vnl_var_u_neon_gate_progress, Feed::Progress),
    Feeds(vnl_var_u_neon_gate_resolution, Feed::Resolution),
    Feeds(vnl_var_u_neon_gate_time, Feed::Time),
    Feeds(vnl_var_u_neon_gate_blades, Feed::Value, vnl_var_p_neon_gate_blades),
    Feeds(vnl_var_u_neon_gate_metal_clr, Feed::Array, vnl_var_p_neon_gate_metal_color),
    Feeds(vnl_var_u_neon_gate_grooves, Feed::Value, vnl_var_p_neon_gate_grooves),
    Feeds(vnl_var_u_neon_gate_delay, Feed::Value, vnl_var_p_neon_gate_max_delay),
    {&vnl_var_u_neon_gate_timings, Feed::Pair, &vnl_var_p_neon_gate_close_end, &vnl_var_p_neon_gate_open_start},
    {&vnl_var_u_neon_gate_steps, Feed::Pair, &vnl_var_p_neon_gate_close_steps, &vnl_var_p_neon_gate_open_steps},
    Feeds(vnl_var_u_neon_gate_neon, Feed::Value, vnl_var_p_neon_gate_neon_power),
    Feeds(vnl_var_u_neon_gate_smoke, Feed::Value, vnl_var_p_neon_gate_smoke_power),
    Feeds(vnl_var_u_neon_gate_neon_mode, Feed::Value, vnl_var_p_neon_gate_neon_mode),
    Feeds(vnl_var_u_neon_gate_neon_clr, Feed::Array, vnl_var_p_neon_gate_neon_rgb),
};
// The surface is known to exist here, because the kind's row requires it. If that mark were
// relaxed to Needs::Nothing, this row would have to become LiveElseCapture, as in "shards".
constexpr KindTexture kNeonGateTextures[] = {{&vnl_var_u_neon_gate_new_room, "u_new_room", Picture::Live}};

// "hole"
constexpr KindHandle kHoleHandles[] = {
    Uniform(vnl_var_u_tunnel_progress, "u_progress"),
    Uniform(vnl_var_u_tunnel_time, "u_time"),
    Uniform(vnl_var_u_tunnel_res, "u_resolution"),
    Uniform(vnl_var_u_tunnel_col_wall, "u_color_wall1"),
    Uniform(vnl_var_u_tunnel_col_edges, "u_color_edges"),
    Uniform(vnl_var_u_tunnel_col_glow, "u_color_glow"),
    Uniform(vnl_var_u_tunnel_col_bg, "u_color_bg"),
    Uniform(vnl_var_u_tunnel_params, "u_params"),
    Uniform(vnl_var_u_tunnel_phases, "u_phases"),
    Uniform(vnl_var_u_tunnel_styles, "u_styles"),
    Sampler(vnl_var_u_tex_live, "u_tex_live"),
};
// The phases are one array variable of two reals, so a script has to replace or index the array to
// change them. The radius, the distortion, the tunnel style and the particle shape are plain
// reals, though they too end up two to a uniform.
constexpr KindParameter kHoleParameters[] = {
    Colour(vnl_var_p_hole_color_wall, 0, 0, 0.1),
    Colour(vnl_var_p_hole_color_edges, 0.1, 0, 0),
    Colour(vnl_var_p_hole_color_glow, 0.3, 0, 0),
    Colour(vnl_var_p_hole_color_bg, 1, 1, 1),
    Number(vnl_var_p_hole_max_radius, 1.5),
    Number(vnl_var_p_hole_distort, 4.5),
    Pair(vnl_var_p_hole_phases, 0.2, 0.8),
    Number(vnl_var_p_hole_tunnel_style, 5),
    Number(vnl_var_p_hole_part_shape, 0),
};
// Two ways lead to a uniform of two components here. The phases come from one array through
// FirstTwo, giving (0.2, 0.8); u_params and u_styles are each joined from two reals through Pair,
// giving (1.5, 4.5) and (5, 0).
constexpr KindUniform kHoleUniforms[] = {
    Feeds(vnl_var_u_tunnel_progress, Feed::Progress),
    Feeds(vnl_var_u_tunnel_time, Feed::Time),
    Feeds(vnl_var_u_tunnel_res, Feed::Resolution),
    Feeds(vnl_var_u_tunnel_col_wall, Feed::Array, vnl_var_p_hole_color_wall),
    Feeds(vnl_var_u_tunnel_col_edges, Feed::Array, vnl_var_p_hole_color_edges),
    Feeds(vnl_var_u_tunnel_col_glow, Feed::Array, vnl_var_p_hole_color_glow),
    Feeds(vnl_var_u_tunnel_col_bg, Feed::Array, vnl_var_p_hole_color_bg),
    {&vnl_var_u_tunnel_params, Feed::Pair, &vnl_var_p_hole_max_radius, &vnl_var_p_hole_distort},
    Feeds(vnl_var_u_tunnel_phases, Feed::FirstTwo, vnl_var_p_hole_phases),
    {&vnl_var_u_tunnel_styles, Feed::Pair, &vnl_var_p_hole_tunnel_style, &vnl_var_p_hole_part_shape},
};
// The handle's name has no "tunnel" in it, unlike the kind's other handles, but it is looked up
// with them. The program gets the capture as the drawn picture and the new room through this
// sampler.
constexpr KindTexture kHoleTextures[] = {{&vnl_var_u_tex_live, "u_tex_live", Picture::Live}};

// "organic_roots"
constexpr KindHandle kOrganicRootsHandles[] = {
    Uniform(vnl_var_u_roots_progress, "u_progress"),
    Uniform(vnl_var_u_roots_res, "u_resolution"),
    Uniform(vnl_var_u_roots_time, "u_time"),
    Sampler(vnl_var_u_roots_new_room, "u_new_room"),
    Uniform(vnl_var_u_roots_mode, "u_mode"),
    Uniform(vnl_var_u_roots_color, "u_color"),
    Uniform(vnl_var_u_roots_glow, "u_glow"),
    Uniform(vnl_var_u_roots_scale, "u_scale"),
    Uniform(vnl_var_u_roots_distort, "u_distort"),
    Uniform(vnl_var_u_roots_angle, "u_angle"),
};
// The angle is stored in degrees with the sign a caller would give it; the sign is turned round
// when it is fed, so the stored value and the one in the shader differ.
constexpr KindParameter kOrganicRootsParameters[] = {
    Number(vnl_var_p_roots_mode, 0),
    Number(vnl_var_p_roots_angle, 270),
    Colour(vnl_var_p_roots_color, 0.03, 0.2, 0.03),
    Colour(vnl_var_p_roots_glow_color, 0.3, 0, 0),
    Number(vnl_var_p_roots_scale, 10),
    Number(vnl_var_p_roots_distortion, 1.5),
};
// The angle is negated but not converted: 270 is sent as -270, the same direction as 90. Feeding
// it as a plain value would turn the effect the other way round, and feeding it in radians would
// give the program the wrong unit.
constexpr KindUniform kOrganicRootsUniforms[] = {
    Feeds(vnl_var_u_roots_progress, Feed::Progress),
    Feeds(vnl_var_u_roots_res, Feed::Resolution),
    Feeds(vnl_var_u_roots_time, Feed::Time),
    Feeds(vnl_var_u_roots_mode, Feed::Value, vnl_var_p_roots_mode),
    Feeds(vnl_var_u_roots_angle, Feed::Negated, vnl_var_p_roots_angle),  // degrees
    Feeds(vnl_var_u_roots_scale, Feed::Value, vnl_var_p_roots_scale),
    Feeds(vnl_var_u_roots_distort, Feed::Value, vnl_var_p_roots_distortion),
    Feeds(vnl_var_u_roots_color, Feed::Array, vnl_var_p_roots_color),
    Feeds(vnl_var_u_roots_glow, Feed::Array, vnl_var_p_roots_glow_color),
};
// The live picture is bound afresh on each draw, as the controller may free its surface and make a
// new one when the GUI changes size. A texture kept from an earlier frame would not follow that.
constexpr KindTexture kOrganicRootsTextures[] = {{&vnl_var_u_roots_new_room, "u_new_room", Picture::Live}};

// "crt_collapse"
constexpr KindHandle kCrtCollapseHandles[] = {
    Uniform(vnl_var_u_crt_progress, "u_progress"),
    Uniform(vnl_var_u_crt_res, "u_resolution"),
    Uniform(vnl_var_u_crt_scanlines, "u_scanline_intensity"),
    Uniform(vnl_var_u_crt_aberration, "u_aberration"),
    Uniform(vnl_var_u_crt_bend, "u_bend"),
    Sampler(vnl_var_u_crt_new_room, "u_texture_new"),
};
// All three are strengths given as plain reals and none is clamped here, so the program is handed
// whatever a caller stores.
constexpr KindParameter kCrtCollapseParameters[] = {
    Number(vnl_var_p_crt_scanlines, 0.25),
    Number(vnl_var_p_crt_aberration, 0.1),
    Number(vnl_var_p_crt_bend, 0.22),
};
// No time is fed, so the picture depends on the progress, the size and the three strengths alone:
// the same P gives the same values each time.
constexpr KindUniform kCrtCollapseUniforms[] = {
    Feeds(vnl_var_u_crt_progress, Feed::Progress),
    Feeds(vnl_var_u_crt_res, Feed::Resolution),
    Feeds(vnl_var_u_crt_scanlines, Feed::Value, vnl_var_p_crt_scanlines),
    Feeds(vnl_var_u_crt_aberration, Feed::Value, vnl_var_p_crt_aberration),
    Feeds(vnl_var_u_crt_bend, Feed::Value, vnl_var_p_crt_bend),
};
// The new room reaches the program on a second stage while the captured one is drawn, so both are
// at hand for the whole of the blend and no switch of pictures at half-way is needed.
constexpr KindTexture kCrtCollapseTextures[] = {{&vnl_var_u_crt_new_room, "u_texture_new", Picture::Live}};

// "shredder_snap"
constexpr KindHandle kShredderSnapHandles[] = {
    Uniform(vnl_var_u_shredder_progress, "u_progress"),
    Uniform(vnl_var_u_shredder_res, "u_resolution"),
    Uniform(vnl_var_u_shredder_wind, "u_wind_strength"),
    Sampler(vnl_var_u_shredder_new_room, "u_texture_new"),
    Uniform(vnl_var_u_shredder_mode, "u_mode"),
    Uniform(vnl_var_u_shredder_angle, "u_angle"),
    Uniform(vnl_var_u_shredder_strips, "u_num_strips"),
};
// The strips are a count but are stored and sent as a real, with no rounding or lower limit on the
// way.
constexpr KindParameter kShredderSnapParameters[] = {
    Number(vnl_var_p_shredder_wind, 0.35),
    Number(vnl_var_p_shredder_mode, 0),
    Number(vnl_var_p_shredder_angle, 0),
    Number(vnl_var_p_shredder_strips, 35),
};
// The angle is converted to radians; with the default of 0 both units give 0, so a wrong feed
// would not show until the angle is changed, 90 for example becoming about 1.571. The wind is a
// fixed strength, as no time is fed.
constexpr KindUniform kShredderSnapUniforms[] = {
    Feeds(vnl_var_u_shredder_progress, Feed::Progress),
    Feeds(vnl_var_u_shredder_res, Feed::Resolution),
    Feeds(vnl_var_u_shredder_wind, Feed::Value, vnl_var_p_shredder_wind),
    Feeds(vnl_var_u_shredder_mode, Feed::Value, vnl_var_p_shredder_mode),
    Feeds(vnl_var_u_shredder_angle, Feed::Radians, vnl_var_p_shredder_angle),
    Feeds(vnl_var_u_shredder_strips, Feed::Value, vnl_var_p_shredder_strips),
};
// Taken after the uniforms are fed and just before the draw. The binding goes by the sampler's
// stage, so the capture that is being drawn keeps its own place as the base texture.
constexpr KindTexture kShredderSnapTextures[] = {{&vnl_var_u_shredder_new_room, "u_texture_new", Picture::Live}};

// "gears_mesh"
constexpr KindHandle kGearsMeshHandles[] = {
    Uniform(vnl_var_u_gears_progress, "u_progress"),
    Uniform(vnl_var_u_gears_res, "u_resolution"),
    Sampler(vnl_var_u_gears_new_room, "u_texture_new"),
    Uniform(vnl_var_u_gears_mode, "u_mode"),
    Uniform(vnl_var_u_gears_teeth, "u_teeth_count"),
    Uniform(vnl_var_u_gears_metal_col, "u_metal_color"),
    Uniform(vnl_var_u_gears_metal_dark, "u_metal_dark"),
    Uniform(vnl_var_u_gears_echo_width, "u_echo_width"),
    Uniform(vnl_var_u_gears_body_style, "u_body_style"),
    Uniform(vnl_var_u_gears_use_custom, "u_use_custom_texture"),
    Uniform(vnl_var_u_gears_texture_scale, "u_texture_scale"),
    Sampler(vnl_var_u_gears_metal_tex, "u_texture_metal"),
    Uniform(vnl_var_u_gears_heat_int, "u_heat_intensity"),
    Uniform(vnl_var_u_gears_heat_rad, "u_heat_radius"),
};
// By default the custom texture is in use, with spr_metal as the sprite and a scale of 2. The
// sprite is kept as a sprite and its texture fetched at the time of binding, so another sprite can
// be put in the variable while the game runs.
constexpr KindParameter kGearsMeshParameters[] = {
    Number(vnl_var_p_gears_mode, 0),
    Number(vnl_var_p_gears_teeth, 20),
    Number(vnl_var_p_gears_body_style, 2),
    Number(vnl_var_p_gears_echo_width, 0.5),
    Number(vnl_var_p_gears_use_custom, 1),
    {&vnl_var_p_gears_sprite, DefaultForm::SpriteAsset, {}, spr_metal},
    Number(vnl_var_p_gears_sprite_scale, 2),
    Number(vnl_var_p_gears_heat_int, 0.5),
    Number(vnl_var_p_gears_heat_rad, 1),
    Colour(vnl_var_p_gears_metal_col, 0.4, 0.1, 0.1),
    Colour(vnl_var_p_gears_metal_dark, 0, 0, 0),
};
// The metal texture and its scale only when p_gears_use_custom is 1; the
// shader is told the value as it is.
constexpr KindUniform kGearsMeshUniforms[] = {
    Feeds(vnl_var_u_gears_progress, Feed::Progress),
    Feeds(vnl_var_u_gears_res, Feed::Resolution),
    Feeds(vnl_var_u_gears_mode, Feed::Value, vnl_var_p_gears_mode),
    Feeds(vnl_var_u_gears_teeth, Feed::Value, vnl_var_p_gears_teeth),
    Feeds(vnl_var_u_gears_metal_col, Feed::Array, vnl_var_p_gears_metal_col),
    Feeds(vnl_var_u_gears_metal_dark, Feed::Array, vnl_var_p_gears_metal_dark),
    Feeds(vnl_var_u_gears_echo_width, Feed::Value, vnl_var_p_gears_echo_width),
    Feeds(vnl_var_u_gears_body_style, Feed::Value, vnl_var_p_gears_body_style),
    Feeds(vnl_var_u_gears_use_custom, Feed::Value, vnl_var_p_gears_use_custom),
    Feeds(vnl_var_u_gears_heat_int, Feed::Value, vnl_var_p_gears_heat_int),
    Feeds(vnl_var_u_gears_heat_rad, Feed::Value, vnl_var_p_gears_heat_rad),
    {.handle = &vnl_var_u_gears_texture_scale,
     .feed = Feed::Value,
     .parameter = &vnl_var_p_gears_sprite_scale,
     .gate = Gate::One,
     .gateBy = &vnl_var_p_gears_use_custom},
};
// The gate here and the one on the texture scale are the same and should change together, or the
// program would get a scale without its texture. They open for 1 alone: with 2 the shader is told
// 2, but neither the scale nor the texture is set. The live picture is bound in either case.
constexpr KindTexture kGearsMeshTextures[] = {
    {.handle = &vnl_var_u_gears_metal_tex,
     .samplerName = "u_texture_metal",
     .picture = Picture::SpriteOf,
     .parameter = &vnl_var_p_gears_sprite,
     .gate = Gate::One,
     .gateBy = &vnl_var_p_gears_use_custom},
    {&vnl_var_u_gears_new_room, "u_texture_new", Picture::Live},
};

// One row for each name a transition can be started with; fields go by position, and the tables
// above are referred to, not copied. Names must differ, as the first match is taken. Set
// coversWindow only for a kind that leaves no pixel of the window see-through: other objects may
// skip their drawing because of it. Set liveColourOnly only if the program ignores the live
// picture's alpha, since that alpha is then not forced to 1. With CaptureAndLive, a missing live
// surface ends the event early; with Live it does not.
constexpr TransitionKind kKinds[] = {
    {"wave", shd_tr_wave, kWaveHandles, kWaveParameters, Needs::Nothing, kWaveUniforms, kWaveTextures,
     KindDraw::Capture},
    {"shatter", shd_tr_shatter, kShatterHandles, kShatterParameters, Needs::Nothing, kShatterUniforms, {},
     KindDraw::Capture},
    {"spiral", shd_tr_spiral, kSpiralHandles, kSpiralParameters, Needs::Nothing, kSpiralUniforms, kSpiralTextures,
     KindDraw::Capture},
    {"fire_vortex", shd_tr_fire_vortex, kFireVortexHandles, kFireVortexParameters, Needs::Nothing,
     kFireVortexUniforms, {}, KindDraw::Capture, Underlay::LiveElseSource},
    {"matrix", shd_tr_matrix, kMatrixHandles, kMatrixParameters, Needs::CaptureAndLive, kMatrixUniforms,
     kMatrixTextures, KindDraw::Capture, Underlay::LiveOpaque},
    {"glitch", shd_tr_glitch, kGlitchHandles, kGlitchParameters, Needs::Nothing, kGlitchUniforms, {},
     KindDraw::Capture},
    {"ink", shd_tr_ink, kInkHandles, kInkParameters, Needs::Nothing, kInkUniforms, {}, KindDraw::Capture},
    // Alpha 1 from its program, or at its ends the forced 1 of the picture
    // it draws; that picture may be the live one, so its alpha stays forced.
    {"pixel_blur", shd_tr_pixel_blur, kPixelBlurHandles, kPixelBlurParameters, Needs::Nothing, kPixelBlurUniforms,
     {}, KindDraw::CaptureThenLive, Underlay::None, /*normalBlend=*/false, /*coversWindow=*/true},
    {"pattern_wave", shd_tr_pattern_wave, kPatternWaveHandles, kPatternWaveParameters, Needs::CaptureAndLive,
     kPatternWaveUniforms, kPatternWaveTextures, KindDraw::Capture},
    {"classic_fade", shd_tr_classic_fade, kClassicFadeHandles, kClassicFadeParameters, Needs::Nothing,
     kClassicFadeUniforms, {}, KindDraw::CaptureThenLive},
    {"laser", shd_tr_laser, kLaserHandles, kLaserParameters, Needs::Nothing, kLaserUniforms, {}, KindDraw::Capture},
    {"zoom_blur", shd_tr_zoom_blur, kZoomBlurHandles, kZoomBlurParameters, Needs::Nothing, kZoomBlurUniforms, {},
     KindDraw::CaptureThenFadeInLive, Underlay::None, /*normalBlend=*/true},
    // Alpha 1 from its program or the capture's forced 1; .rgb of the live
    // picture only.
    {"shards", shd_tr_shards, kShardsHandles, kShardsParameters, Needs::Nothing, kShardsUniforms, kShardsTextures,
     KindDraw::Capture, Underlay::None, /*normalBlend=*/false, /*coversWindow=*/true, /*liveColourOnly=*/true},
    {"page_flip", shd_tr_page, kPageFlipHandles, kPageFlipParameters, Needs::Live, kPageFlipUniforms,
     kPageFlipTextures, KindDraw::CaptureExt},
    // The handles are those of "page_flip", looked up once for both.
    {"page_peel", shd_tr_page, {}, kPagePeelParameters, Needs::Live, kPagePeelUniforms, kPagePeelTextures,
     KindDraw::LiveExt},
    {"cinema_bokeh", shd_tr_cinema_bokeh, kCinemaBokehHandles, kCinemaBokehParameters, Needs::CaptureAndLive,
     kCinemaBokehUniforms, kCinemaBokehTextures, KindDraw::Capture},
    {"dither_wave", shd_tr_dither_wave, kDitherHandles, kDitherParameters, Needs::CaptureAndLive, kDitherUniforms,
     kDitherTextures, KindDraw::Capture},
    // As "shards".
    {"black_hole", shd_tr_black_hole, kBlackHoleHandles, kBlackHoleParameters, Needs::CaptureAndLive,
     kBlackHoleUniforms, kBlackHoleTextures, KindDraw::Capture, Underlay::None, /*normalBlend=*/false,
     /*coversWindow=*/true, /*liveColourOnly=*/true},
    {"hollow_purple", shd_tr_hollow_purple, kHollowPurpleHandles, kHollowPurpleParameters, Needs::CaptureAndLive,
     kHollowPurpleUniforms, kHollowPurpleTextures, KindDraw::Capture},
    {"fire_tornado", shd_tr_fire_tornado, kFireTornadoHandles, {}, Needs::CaptureAndLive, kFireTornadoUniforms,
     kFireTornadoTextures, KindDraw::Capture},
    {"plasma_lightning", shd_tr_plasma_lightning, kPlasmaLightningHandles, kPlasmaLightningParameters,
     Needs::CaptureAndLive, kPlasmaLightningUniforms, kPlasmaLightningTextures, KindDraw::Capture},
    {"neon_zatvor", shd_tr_neon_zatvor, kNeonZatvorHandles, kNeonZatvorParameters, Needs::CaptureAndLive,
     kNeonZatvorUniforms, kNeonZatvorTextures, KindDraw::Capture},
    {"neon_gate", shd_tr_neon_gate, kNeonGateHandles, kNeonGateParameters, Needs::CaptureAndLive, kNeonGateUniforms,
     kNeonGateTextures, KindDraw::Capture},
    // Its program writes alpha 1 (at P <= 0 the capture's, forced to 1) and
    // takes only .rgb of the live picture.
    {"blizzard", shd_tr_blizzard, kBlizzardHandles, kBlizzardParameters, Needs::CaptureAndLive, kBlizzardUniforms,
     kBlizzardTextures, KindDraw::Capture, Underlay::None, /*normalBlend=*/false, /*coversWindow=*/true,
     /*liveColourOnly=*/true},
    {"hole", shd_tr_hole, kHoleHandles, kHoleParameters, Needs::CaptureAndLive, kHoleUniforms, kHoleTextures,
     KindDraw::Capture},
    {"organic_roots", shd_tr_organic_roots, kOrganicRootsHandles, kOrganicRootsParameters, Needs::CaptureAndLive,
     kOrganicRootsUniforms, kOrganicRootsTextures, KindDraw::Capture},
    {"crt_collapse", shd_tr_crt_collapse, kCrtCollapseHandles, kCrtCollapseParameters, Needs::CaptureAndLive,
     kCrtCollapseUniforms, kCrtCollapseTextures, KindDraw::Capture},
    {"shredder_snap", shd_tr_shredder_snap, kShredderSnapHandles, kShredderSnapParameters, Needs::CaptureAndLive,
     kShredderSnapUniforms, kShredderSnapTextures, KindDraw::Capture},
    {"gears_mesh", shd_tr_gears_mesh, kGearsMeshHandles, kGearsMeshParameters, Needs::CaptureAndLive,
     kGearsMeshUniforms, kGearsMeshTextures, KindDraw::Capture},
    // As "shards".
    {"portal", shd_tr_portal, kPortalHandles, kPortalParameters, Needs::Nothing, kPortalUniforms, kPortalTextures,
     KindDraw::Capture, Underlay::None, /*normalBlend=*/false, /*coversWindow=*/true, /*liveColourOnly=*/true},
};

}  // namespace

// A view of the constant table in its row order. Nothing is copied and nothing has to be freed,
// and the view stays valid for as long as the program runs.
std::span<const TransitionKind> TransitionKinds() { return kKinds; }

// Walks the table from the top and compares whole names, so "page" finds neither "page_flip" nor
// "page_peel", and a different case does not match. The result points into the constant table:
// callers may keep it, but must not free it. The drawing code asks again on each draw, so a change
// of the controller's type takes effect at once.
const TransitionKind* FindTransitionKind(const char* name, size_t length) {
    // Built from pointer and length, so the text needs no closing zero and is not copied. It is
    // used only during this call, which lets the caller pass the buffer of a local string.
    const std::string_view wanted(name, length);
    for (const TransitionKind& kind : kKinds) {
        // The address is that of the row itself, as the loop goes by reference; a loop by value
        // would return a pointer to a local copy that is gone after the call.
        if (wanted == kind.name) return &kind;
    }
    // An unknown name is not an error. The drawing code then draws no blend but still restores the
    // depth settings, forces the live picture's alpha to 1, and reports that the window is not
    // covered.
    return nullptr;
}

}  // namespace game
