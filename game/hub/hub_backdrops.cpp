// The hub's three one-pass renderers: obj_hub_bg_render fills view 0 with
// the sky through the hub background shader; obj_hub_mayak_sun draws its
// sprite through the sun shader on a clock that runs only while it is
// drawn; obj_hub_grass_render draws its sprite through the grass shader in
// its grass and ground colours.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/game_code.h"
#include "game/view/cell_bands.h"
#include "game/view/view_bands.h"

// Draws three shader-coloured layers, each in the same order: shader on, uniforms, draw, shader
// off. The sun and the grass look up their uniform handles in Create and keep them on the
// instance, so their Draw needs Create to have run first; the sky keeps nothing of its own between
// frames. Sky and grass take their time from current_time and share one clock, while the sun adds
// up its own. Only the sky may be drawn in bands, to spare the parts that the tile renderer covers
// later.
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(pixel_scale);
VNL_VAR(u_time);
VNL_VAR(time);
VNL_VAR(u_iTime);
VNL_VAR(u_camPos);
VNL_VAR(u_stretch_int);
VNL_VAR(u_grassColor);
VNL_VAR(u_groundColor);
VNL_VAR(u_pixelMode);
VNL_VAR(u_pixelSize);
VNL_VAR(u_ditherAmount);
VNL_VAR(u_colorSteps);
VNL_VAR(u_resolution);
VNL_VAR(grass_color);
VNL_VAR(ground_color);
VNL_VAR(stretch_int);
VNL_VAR(pixel_size);
VNL_VAR(dither_amount);
VNL_VAR(color_steps);
VNL_VAR(sprite_width);
VNL_VAR(sprite_height);
VNL_VAR(current_time);
VNL_VAR(delta_time);
VNL_VAR(view_camera);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_self);

namespace {

vnl::Value Shader(int32_t shader) { return game::AssetRef(game::AssetType::Shader, shader); }

// The shader need not be switched on for this: both Create events look up their handles with no
// shader set.
vnl::Value Uniform(vnl::Frame& f, int32_t shader, const char* name) {
    return vnl::Call(f, vnl_fn_shader_get_uniform, Shader(shader), name);
}

// Sky and grass both take the view from here, so their u_camPos values come from the same camera.
vnl::Value Camera(vnl::Frame& f) { return vnl::GetElement(f, vnl_var_view_camera, 0); }

}  // namespace

// The handles are looked up anew every frame; the dither is always off.
void vnl_Object_obj_hub_bg_render_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_bg_render_Draw_0", self, other);
    const vnl::Value pixelMode = vnl::GetGlobal(vnl_global_pixel_mode);
    const vnl::Value pixelScale = vnl::GetGlobal(vnl_global_pixel_scale);
    const vnl::Value camera = Camera(f);
    const vnl::Value x = vnl::Call(f, vnl_fn_camera_get_view_x, camera);
    const vnl::Value y = vnl::Call(f, vnl_fn_camera_get_view_y, camera);
    const vnl::Value w = vnl::Call(f, vnl_fn_camera_get_view_width, camera);
    const vnl::Value h = vnl::Call(f, vnl_fn_camera_get_view_height, camera);
    f.Line(1);
    constexpr int32_t shader = game::shd_hub_bg;
    // Switched on before any uniform is set, since the values go to the current shader.
    vnl::Call(f, vnl_fn_shader_set, Shader(shader));
    f.Line(2);
    // current_time is in milliseconds, so 90000 reaches the shader as 90 seconds.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "iTime"),
              vnl::Get(f, vnl_var_current_time).Real() / 1000);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "u_pixelSettings"), pixelMode, pixelScale, 0);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "u_camPos"), x, y);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "u_stretch_int"), 1.5);
    f.Line(3);
    // Names the whole view whichever way it is drawn, so the sprite's stretch and the shader's
    // picture do not depend on how the bands are cut. It takes no band as an argument; DrawInBands
    // gets the view and the bands separately.
    const auto draw = [&] {
        vnl::Call(f, vnl_fn_draw_sprite_stretched, game::AssetRef(game::AssetType::Sprite, game::spr_canvas), 0, x, y,
                  w, h);
    };
    game::ViewPixels view;
    std::vector<game::PixelBand> bands;
    // The tile renderer, drawn later, overwrites the sky on solid cells with
    // its terrain or its fog of war.
    const bool snapped = pixelMode.Real() > 0.5;
    // The view's height divided by pixel_scale: a height of 540 at scale 270 gives blocks of 2.
    // The floor of 1 guards the division, so a scale of 0 makes one block of the full height.
    const double block = h.Real() / std::max(pixelScale.Real(), 1.0);
    // view and bands are used only when this returns true. Otherwise the sky is drawn once over
    // the whole view, so a failed search for bands costs time but loses no picture.
    if (game::BandsLeftOpen(f, game::obj_hub_tile_render, snapped, block, x.Real(), y.Real(), w.Real(), h.Real(),
                            &view, &bands))
        game::DrawInBands(f, view, bands, draw);
    else
        draw();
    // Placed after both branches, so the shader is switched off whether the sky was drawn whole or
    // in bands.
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_hub_mayak_sun_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_mayak_sun_Create_0", self, other);
    // u_time keeps the uniform's handle and time the clock's value; Draw passes them together as
    // handle and value.
    vnl::Set(f, vnl_var_u_time, Uniform(f, game::shd_hub_sun, "u_time"));
    vnl::Set(f, vnl_var_time, 0);
}

// The sun's clock advances here only, so it stands still while not drawn.
void vnl_Object_obj_hub_mayak_sun_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_mayak_sun_Draw_0", self, other);
    // Turns microseconds into seconds: a frame of 16667 adds about 0.0167. It is added before
    // drawing, so the first frame shown already includes one frame's time.
    vnl::Set(f, vnl_var_time, vnl::Get(f, vnl_var_time).Real() + vnl::Get(f, vnl_var_delta_time).Real() * 0.000001);
    f.Line(1);
    vnl::Call(f, vnl_fn_shader_set, Shader(game::shd_hub_sun));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time), vnl::Get(f, vnl_var_time));
    vnl::Call(f, vnl_fn_draw_self);
    // Without the reset, whatever is drawn next would still go through the sun shader.
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_hub_grass_render_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_grass_render_Create_0", self, other);
    constexpr int32_t shader = game::shd_hub_grass;
    // Each row ties an instance variable to a uniform's name in the shader, and the loop below
    // fills them all. A uniform added here also has to be given its value in Draw.
    const std::pair<const LinkRecord*, const char*> uniforms[] = {
        {&vnl_var_u_iTime, "iTime"},
        {&vnl_var_u_camPos, "u_camPos"},
        {&vnl_var_u_stretch_int, "u_stretch_int"},
        {&vnl_var_u_grassColor, "u_grassColor"},
        {&vnl_var_u_groundColor, "u_groundColor"},
        {&vnl_var_u_pixelMode, "u_pixelMode"},
        {&vnl_var_u_pixelSize, "u_pixelSize"},
        {&vnl_var_u_ditherAmount, "u_ditherAmount"},
        {&vnl_var_u_colorSteps, "u_colorSteps"},
        {&vnl_var_u_resolution, "u_resolution"}};
    for (const auto& [handle, name] : uniforms) vnl::Set(f, *handle, Uniform(f, shader, name));
    f.Line(1);
    // Three numbers each, kept as arrays because Draw hands them over whole with
    // shader_set_uniform_f_array.
    vnl::Set(f, vnl_var_grass_color, vnl::Array(f, {0.15, 0.55, 0.2}));
    vnl::Set(f, vnl_var_ground_color, vnl::Array(f, {0, 0, 0}));
    // Draw reads these four again every frame, so a change on the instance shows at the next draw.
    // Unlike pixel_mode, they belong to this object and do not follow a global setting.
    vnl::Set(f, vnl_var_stretch_int, 1);
    vnl::Set(f, vnl_var_pixel_size, 2);
    vnl::Set(f, vnl_var_dither_amount, 0);
    vnl::Set(f, vnl_var_color_steps, 8);
}

// pixel_mode and the sprite's size are read every frame.
void vnl_Object_obj_hub_grass_render_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_grass_render_Draw_0", self, other);
    vnl::Call(f, vnl_fn_shader_set, Shader(game::shd_hub_grass));
    const vnl::Value camera = Camera(f);
    const vnl::Value x = vnl::Call(f, vnl_fn_camera_get_view_x, camera);
    const vnl::Value y = vnl::Call(f, vnl_fn_camera_get_view_y, camera);
    // Milliseconds to seconds, as for the sky: 12000 becomes 12.
    const double t = vnl::Get(f, vnl_var_current_time).Real() * 0.001;
    f.Line(1);
    // Sends two floats for a list of two and otherwise only the first value, so a list must hold
    // one or two. The colours, with three parts, go through the array call instead.
    auto set = [&f](const LinkRecord& handle, std::initializer_list<vnl::Value> values) {
        const vnl::Value h = vnl::Get(f, handle);
        if (values.size() == 2)
            vnl::Call(f, vnl_fn_shader_set_uniform_f, h, values.begin()[0], values.begin()[1]);
        else
            vnl::Call(f, vnl_fn_shader_set_uniform_f, h, values.begin()[0]);
    };
    set(vnl_var_u_iTime, {t});
    set(vnl_var_u_camPos, {x, y});
    set(vnl_var_u_stretch_int, {vnl::Get(f, vnl_var_stretch_int)});
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_grassColor), vnl::Get(f, vnl_var_grass_color));
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_groundColor),
              vnl::Get(f, vnl_var_ground_color));
    set(vnl_var_u_pixelMode, {vnl::GetGlobal(vnl_global_pixel_mode)});
    set(vnl_var_u_pixelSize, {vnl::Get(f, vnl_var_pixel_size)});
    set(vnl_var_u_ditherAmount, {vnl::Get(f, vnl_var_dither_amount)});
    set(vnl_var_u_colorSteps, {vnl::Get(f, vnl_var_color_steps)});
    set(vnl_var_u_resolution, {vnl::Get(f, vnl_var_sprite_width), vnl::Get(f, vnl_var_sprite_height)});
    f.Line(2);
    // Draws the sprite at the instance's own position and scale, not stretched over the view.
    // sprite_width and sprite_height include that scale, so the size given as u_resolution is the
    // size drawn.
    vnl::Call(f, vnl_fn_draw_self);
    // Ends the grass shader here, so that later draws do not pass through it.
    vnl::Call(f, vnl_fn_shader_reset);
}
