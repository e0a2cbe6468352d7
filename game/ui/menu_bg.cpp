// The menus' background, obj_menu_bg: one quad over view 0's camera view,
// shaded by the menu shader with the game's title (rendered once into a
// 1920 x 1080 surface, and again whenever that surface has gone) and the
// current frame of the butterflies, which run at 12 frames a second of real
// time whatever the game speed. The main menu's buttons are drawn over it
// in the GUI pass.
#include <cmath>

#include "game/game_code.h"

// Create looks up the shader's handles and leaves the title surface unmade. The first Draw
// therefore finds no surface and calls the baker, as does a later Draw that finds it gone. Draw
// then advances menu_time, hands the shader the time, the view size and both textures, and draws
// the quad between shader_set and shader_reset. These events share their state through instance
// variables, so Create has to run before the others. CleanUp gives the surface back.
VNL_VAR(title_surface);
VNL_VAR(menu_time);
VNL_VAR(spr_butterflies);
VNL_VAR(u_time);
VNL_VAR(u_resolution);
VNL_VAR(u_title_texture);
VNL_VAR(u_butterfly_texture);
VNL_VAR(u_butterfly_uvs);
VNL_VAR(bake_title_surface);
VNL_VAR(view_camera);
VNL_VAR(delta_time);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_text_transformed);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(texture_set_stage);
VNL_FUNC(sprite_get_number);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(draw_primitive_begin);
VNL_FUNC(draw_vertex_texture);
VNL_FUNC(draw_primitive_end);

namespace {

// Used both for the title surface and for the GUI size set in Create, so the two stay equal;
// kTitleX is half this width.
constexpr int32_t kTitleWidth = 1920;
constexpr int32_t kTitleHeight = 1080;
constexpr double kTitleX = 960;
constexpr double kTitleY = 200;
constexpr double kTitleScale = 3.5;
constexpr const char* kTitle = game::Drawn("Ashvale");
constexpr double kButterflyFps = 12;
constexpr double kMicroseconds = 1000000;
constexpr int32_t kTriangleStrip = 5;

// Wraps the shader's index as a typed asset reference; the handle lookups and shader_set all take
// the shader from here, so they can't drift apart.
vnl::Value Shader() { return game::AssetRef(game::AssetType::Shader, game::shd_menu_bg); }

vnl::Value Uniform(vnl::Frame& f, const char* name) { return vnl::Call(f, vnl_fn_shader_get_uniform, Shader(), name); }

// Samplers have their own lookup: the result is a texture stage for texture_set_stage, not a
// handle for shader_set_uniform_f.
vnl::Value Sampler(vnl::Frame& f, const char* name) {
    return vnl::Call(f, vnl_fn_shader_get_sampler_index, Shader(), name);
}

// Asks the runtime instead of comparing with -1, because surfaces are volatile: the variable can
// still hold a handle after the surface behind it has been lost.
bool TitleExists(vnl::Frame& f) {
    return vnl::Call(f, vnl_fn_surface_exists, vnl::Get(f, vnl_var_title_surface)).Bool();
}

}  // namespace

// bake_title_surface(): (re)makes the title surface when it is missing and
// renders the title into it, cleared to transparent black. It leaves the
// title's font, centred alignment and white as the draw state.
RValue* vnl_Script_obj_menu_bg_bake_title_surface(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_anon@1@vnl_Object_obj_menu_bg_Create_0", self, other, result, argc, argv);
    // An existing surface is reused, so a second call just redraws the title and leaks nothing.
    if (!TitleExists(f)) vnl::Set(f, vnl_var_title_surface, vnl::Call(f, vnl_fn_surface_create, kTitleWidth, kTitleHeight));
    f.Line(3);
    // From here until surface_reset_target all drawing lands in the title surface, in its own
    // pixels and not in room coordinates.
    vnl::Call(f, vnl_fn_surface_set_target, vnl::Get(f, vnl_var_title_surface));
    // A new surface's contents are undefined, so it is cleared first; alpha 0 leaves everything
    // around the letters transparent.
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 0);
    f.Line(5);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_title));
    vnl::Call(f, vnl_fn_draw_set_halign, 1);
    vnl::Call(f, vnl_fn_draw_set_valign, 1);
    vnl::Call(f, vnl_fn_draw_set_colour, 0xFFFFFF);
    f.Line(9);
    // With both alignments centred, (960, 200) is the middle of the text, so the 3.5 scale grows
    // it evenly to all sides of that point.
    vnl::Call(f, vnl_fn_draw_text_transformed, kTitleX, kTitleY, kTitle, kTitleScale, kTitleScale, 0);
    // Pairs with surface_set_target; without it the rest of the frame would be drawn into the
    // title.
    vnl::Call(f, vnl_fn_surface_reset_target);
    return f.Return();
}

void vnl_Object_obj_menu_bg_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_menu_bg_Create_0", self, other);
    vnl::Call(f, vnl_fn_display_set_gui_size, kTitleWidth, kTitleHeight);
    f.Line(1);
    vnl::Set(f, vnl_var_menu_time, 0);
    // No surface has this handle, so the first Draw takes the baking path.
    vnl::Set(f, vnl_var_title_surface, -1);
    vnl::Set(f, vnl_var_spr_butterflies, game::AssetRef(game::AssetType::Sprite, game::spr_butterflies));
    f.Line(4);
    // The u_ variables hold handles, not values. They are looked up by name once here, and Draw
    // uses them every frame.
    vnl::Set(f, vnl_var_u_time, Uniform(f, "u_time"));
    vnl::Set(f, vnl_var_u_resolution, Uniform(f, "u_resolution"));
    vnl::Set(f, vnl_var_u_title_texture, Sampler(f, "u_title_texture"));
    vnl::Set(f, vnl_var_u_butterfly_texture, Sampler(f, "u_butterfly_texture"));
    vnl::Set(f, vnl_var_u_butterfly_uvs, Uniform(f, "u_butterfly_uvs"));
    f.Line(10);
    // Draw calls the baker through this variable, so it has to be set before the first Draw.
    vnl::Set(f, vnl_var_bake_title_surface, vnl::Method(f, vnl_Script_obj_menu_bg_bake_title_surface));
}

// Once per drawn view: the title baked when its surface is missing, the
// clock advanced by the real time since the last frame, then the quad.
void vnl_Object_obj_menu_bg_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_menu_bg_Draw_0", self, other);
    // Comes before shader_set: baked later, the title's text would itself go through the menu
    // shader.
    if (!TitleExists(f)) vnl::CallMethod(f, vnl::Get(f, vnl_var_bake_title_surface));
    f.Line(3);
    // delta_time is in microseconds, so a frame of 16667 adds about 0.0167 seconds, whatever the
    // frame rate.
    const double time = vnl::Get(f, vnl_var_menu_time).Real() + vnl::Get(f, vnl_var_delta_time).Real() / kMicroseconds;
    vnl::Set(f, vnl_var_menu_time, time);
    f.Line(5);
    // Position and size are read anew on each draw, so the quad follows a camera that moves or
    // zooms.
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double cx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double cy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double cw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double ch = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    f.Line(11);
    // Uniforms and texture stages apply to the shader in use, so this precedes all of them.
    vnl::Call(f, vnl_fn_shader_set, Shader());
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time), time);
    // The resolution is the camera view's size in room units, not the 1920 x 1080 of the title
    // surface.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_resolution), cw, ch);
    f.Line(14);
    // The texture is fetched from the surface on every draw, since a rebaked surface can have a
    // different one.
    vnl::Call(f, vnl_fn_texture_set_stage, vnl::Get(f, vnl_var_u_title_texture),
              vnl::Call(f, vnl_fn_surface_get_texture, vnl::Get(f, vnl_var_title_surface)));
    f.Line(16);
    const vnl::Value sprite = vnl::Get(f, vnl_var_spr_butterflies);
    const double frames = vnl::Call(f, vnl_fn_sprite_get_number, sprite).Real();
    // Whole frames elapsed, wrapped to the sprite's length: at 2.5 seconds 2.5 * 12 gives 30,
    // which in an 8-frame sprite is frame 6. The sprite needs at least one frame, as fmod by 0
    // gives NaN.
    const double frame = std::fmod(std::floor(time * kButterflyFps), frames);
    f.Line(19);
    vnl::Call(f, vnl_fn_texture_set_stage, vnl::Get(f, vnl_var_u_butterfly_texture),
              vnl::Call(f, vnl_fn_sprite_get_texture, sprite, frame));
    f.Line(21);
    // A sprite frame is a part of a texture page, so the shader needs its rectangle there: the
    // first four entries are left, top, right and bottom.
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, frame);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_butterfly_uvs), vnl::Index(uvs, 0),
              vnl::Index(uvs, 1), vnl::Index(uvs, 2), vnl::Index(uvs, 3));
    f.Line(24);
    // Corners go top left, top right, bottom left, bottom right: in a strip the first three make
    // one triangle and the last three the other. Listed around the edge instead, they would leave
    // part of the view uncovered.
    vnl::Call(f, vnl_fn_draw_primitive_begin, kTriangleStrip);
    vnl::Call(f, vnl_fn_draw_vertex_texture, cx, cy, 0, 0);
    vnl::Call(f, vnl_fn_draw_vertex_texture, cx + cw, cy, 1, 0);
    vnl::Call(f, vnl_fn_draw_vertex_texture, cx, cy + ch, 0, 1);
    vnl::Call(f, vnl_fn_draw_vertex_texture, cx + cw, cy + ch, 1, 1);
    vnl::Call(f, vnl_fn_draw_primitive_end);
    f.Line(30);
    // Ends the shader's hold, so that whatever is drawn next is not shaded as background.
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_menu_bg_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_menu_bg_CleanUp_0", self, other);
    // Surfaces are not freed along with the instance that made them; the test skips one that was
    // never made or is already lost.
    if (TitleExists(f)) vnl::Call(f, vnl_fn_surface_free, vnl::Get(f, vnl_var_title_surface));
}
