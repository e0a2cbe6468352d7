// The shader backdrops: obj_bg_tree paints the whole room through its shader;
// obj_biom_1_bg, obj_biom_2_bg and obj_biom_3_bg paint the view of view 0
// through their biome's shader, which takes three sprite textures with their
// rectangles on the texture pages, the time, the view's position and the
// game's pixel-art settings. Each stretches the one-pixel canvas sprite over
// the area it covers; the picture is the shader's.
#include <algorithm>
#include <vector>

#include "game/game_code.h"
#include "game/view/cell_bands.h"

// Draws the backdrops of four objects, three of them with state kept between two events. A biome
// object's Create event runs FetchHandles, which leaves shader handles in instance variables; its
// Draw event sets the shader, lets BindLayers send textures and rectangles through those handles,
// sets the other uniforms and ends in DrawBackdrop. Create therefore has to run before the first
// Draw. The tree object keeps no handles and looks each one up while drawing. Each Draw path
// closes with shader_reset, so later drawing does not go through the backdrop's shader.
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(pixel_scale);
VNL_GLOBAL(tile_pixel_scale);
VNL_VAR(s_texSprite1);
VNL_VAR(s_texSprite2);
VNL_VAR(s_texSprite3);
VNL_VAR(u_uvSprite1);
VNL_VAR(u_uvSprite2);
VNL_VAR(u_uvSprite3);
VNL_VAR(u_iTime);
VNL_VAR(u_camPos);
VNL_VAR(u_stretch_int);
VNL_VAR(u_pixelSettings);
VNL_VAR(view_camera);
VNL_VAR(current_time);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(texture_set_stage);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(draw_sprite_stretched);

namespace {

vnl::Value Shader(int32_t shader) { return game::AssetRef(game::AssetType::Shader, shader); }
vnl::Value Sprite(int32_t sprite) { return game::AssetRef(game::AssetType::Sprite, sprite); }

// Stores nothing: FetchHandles keeps the result in a variable, while the tree and biome 1 Draw
// events pass it straight to shader_set_uniform_f.
vnl::Value Uniform(vnl::Frame& f, int32_t shader, const char* name) {
    return vnl::Call(f, vnl_fn_shader_get_uniform, Shader(shader), name);
}

// The view of view 0's camera.
struct View {
    vnl::Value left, top, width, height;
};
View ReadView(vnl::Frame& f) {
    // Left and top keep their fraction here, while the tile renderer's Draw floors its own: a
    // camera at 10.6 gives 10.6 to the backdrop and 10 to the tiles.
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    return {vnl::Call(f, vnl_fn_camera_get_view_x, camera), vnl::Call(f, vnl_fn_camera_get_view_y, camera),
            vnl::Call(f, vnl_fn_camera_get_view_width, camera), vnl::Call(f, vnl_fn_camera_get_view_height, camera)};
}

// The samplers and rectangle uniforms every biome background keeps, then,
// for biomes 2 and 3, the four it sets each frame.
void FetchHandles(vnl::Frame& f, int32_t shader, bool all) {
    const vnl::Value program = Shader(shader);
    vnl::Set(f, vnl_var_s_texSprite1, vnl::Call(f, vnl_fn_shader_get_sampler_index, program, "u_texSprite1"));
    vnl::Set(f, vnl_var_s_texSprite2, vnl::Call(f, vnl_fn_shader_get_sampler_index, program, "u_texSprite2"));
    vnl::Set(f, vnl_var_s_texSprite3, vnl::Call(f, vnl_fn_shader_get_sampler_index, program, "u_texSprite3"));
    f.Line(1);
    vnl::Set(f, vnl_var_u_uvSprite1, Uniform(f, shader, "u_uvSprite1"));
    vnl::Set(f, vnl_var_u_uvSprite2, Uniform(f, shader, "u_uvSprite2"));
    vnl::Set(f, vnl_var_u_uvSprite3, Uniform(f, shader, "u_uvSprite3"));
    // Biome 1 stops here because its Draw event looks these four up by name. DrawBiome23 reads
    // them from the variables, so passing false for biome 2 or 3 would leave it reading variables
    // that were never set.
    if (!all) return;
    f.Line(2);
    vnl::Set(f, vnl_var_u_iTime, Uniform(f, shader, "iTime"));
    vnl::Set(f, vnl_var_u_camPos, Uniform(f, shader, "u_camPos"));
    vnl::Set(f, vnl_var_u_stretch_int, Uniform(f, shader, "u_stretch_int"));
    vnl::Set(f, vnl_var_u_pixelSettings, Uniform(f, shader, "u_pixelSettings"));
}

// The three textures on the kept samplers, and the three rectangles, all
// from frame 0 of uvSprite.
void BindLayers(vnl::Frame& f, const int32_t (&textures)[3], int32_t uvSprite) {
    // The caller must have set the shader already, because shader_set_uniform_f acts on the shader
    // in use. Entry 0 of textures goes to u_texSprite1 and entry 2 to u_texSprite3, so array order
    // is layer order.
    const LinkRecord* samplers[3] = {&vnl_var_s_texSprite1, &vnl_var_s_texSprite2, &vnl_var_s_texSprite3};
    for (int i = 0; i < 3; ++i) {
        vnl::Call(f, vnl_fn_texture_set_stage, vnl::Get(f, *samplers[i]),
                  vnl::Call(f, vnl_fn_sprite_get_texture, Sprite(textures[i]), 0));
    }
    f.Line(3);
    const LinkRecord* rectangles[3] = {&vnl_var_u_uvSprite1, &vnl_var_u_uvSprite2, &vnl_var_u_uvSprite3};
    for (const LinkRecord* rectangle : rectangles) {
        // The same sprite and frame on each pass, so the three uniforms get equal rectangles. The
        // first four entries are left, top, right and bottom in texture page coordinates.
        const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, Sprite(uvSprite), 0);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, *rectangle), vnl::Index(uvs, 0), vnl::Index(uvs, 1),
                  vnl::Index(uvs, 2), vnl::Index(uvs, 3));
    }
}

// The shader in use when this runs supplies the picture, so the call has to sit between shader_set
// and shader_reset.
void DrawCanvas(vnl::Frame& f, const vnl::Value& x, const vnl::Value& y, const vnl::Value& w, const vnl::Value& h) {
    vnl::Call(f, vnl_fn_draw_sprite_stretched, Sprite(game::spr_canvas), 0, x, y, w, h);
}

// The canvas over the view, left out where the cave's tile renderer, drawn
// later, overwrites it with rock.
void DrawBackdrop(vnl::Frame& f, const View& view) {
    // Both are used only when BandsLeftOpen returns true. Either way the canvas call gets the full
    // view rectangle, so the picture is laid out over the same area with or without bands.
    game::ViewPixels pixels;
    std::vector<game::PixelBand> bands;
    // The same global from which the tile renderer's SolidBands takes its margin. The two have to
    // agree, or the backdrop could be left out where no rock covers it.
    const double block = vnl::GetGlobal(vnl_global_tile_pixel_scale).Real();
    if (game::BandsLeftOpen(f, game::obj_biom_tiles_parent, true, block, view.left.Real(), view.top.Real(),
                            view.width.Real(), view.height.Real(), &pixels, &bands))
        game::DrawInBands(f, pixels, bands, [&] { DrawCanvas(f, view.left, view.top, view.width, view.height); });
    else
        DrawCanvas(f, view.left, view.top, view.width, view.height);
}

// Biomes 2 and 3: one texture for all three layers, the handles kept.
void DrawBiome23(vnl::Frame& f, int32_t shader, double detail) {
    const vnl::Value pixelMode = vnl::GetGlobal(vnl_global_pixel_mode);
    const vnl::Value pixelScale = vnl::GetGlobal(vnl_global_pixel_scale);
    vnl::Call(f, vnl_fn_shader_set, Shader(shader));
    f.Line(1);
    const int32_t textures[3] = {game::spr_bg23_tex, game::spr_bg23_tex, game::spr_bg23_tex};
    BindLayers(f, textures, game::spr_bg23_tex);
    f.Line(4);
    // Read once for both u_camPos and the canvas, so the picture and the area it covers come from
    // the same camera position.
    const View view = ReadView(f);
    f.Line(5);
    // current_time counts milliseconds, so the shader gets seconds: 2500 becomes 2.5.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_iTime),
              vnl::Get(f, vnl_var_current_time).Real() / 1000);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_camPos), view.left, view.top);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_stretch_int), 1);
    // Three components in one uniform: the two globals read at the top and the caller's detail,
    // which is 0.02 for biome 2 and 0.015 for biome 3. Apart from the shader, detail is all that
    // differs between the two.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_pixelSettings), pixelMode, pixelScale, detail);
    f.Line(6);
    DrawBackdrop(f, view);
    vnl::Call(f, vnl_fn_shader_reset);
}

}  // namespace

void vnl_Object_obj_bg_tree_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_bg_tree_Draw_0", self, other);
    const vnl::Value pixelMode = vnl::GetGlobal(vnl_global_pixel_mode);
    vnl::Call(f, vnl_fn_shader_set, Shader(game::shd_tree_bg));
    f.Line(1);
    // The room's size, not the view's, serves both as iResolution and as the canvas size from the
    // origin; no camera value is passed to this shader.
    const vnl::Value width = vnl::Get(f, vnl_var_room_width);
    const vnl::Value height = vnl::Get(f, vnl_var_room_height);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_tree_bg, "u_pixelEnabled"), pixelMode);
    // Fixed at 4, where the biome backdrops pass the global pixel_scale.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_tree_bg, "u_pixelSize"), 4);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_tree_bg, "iTime"),
              vnl::Get(f, vnl_var_current_time).Real() / 1000);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_tree_bg, "iResolution"), width, height);
    f.Line(2);
    DrawCanvas(f, 0, 0, width, height);
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_biom_1_bg_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_1_bg_Create_0", self, other);
    FetchHandles(f, game::shd_biome1_bg, false);
}

// Biome 1: three textures of their own, every rectangle from the sprite
// whose frame addresses them all, its last four uniforms looked up by name.
void vnl_Object_obj_biom_1_bg_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_1_bg_Draw_0", self, other);
    const vnl::Value pixelMode = vnl::GetGlobal(vnl_global_pixel_mode);
    const vnl::Value pixelScale = vnl::GetGlobal(vnl_global_pixel_scale);
    constexpr int32_t shader = game::shd_biome1_bg;
    vnl::Call(f, vnl_fn_shader_set, Shader(shader));
    f.Line(1);
    // The third layer borrows the sprite that biomes 2 and 3 use for all of theirs, but its
    // rectangle still comes from spr_bg1_uvsource.
    const int32_t textures[3] = {game::spr_bg1_tex1, game::spr_bg1_tex2, game::spr_bg23_tex};
    BindLayers(f, textures, game::spr_bg1_uvsource);
    f.Line(4);
    // Divided by 3000 where the other backdrops divide by 1000, so iTime advances a third as fast:
    // at 6000 ms it is 2, not 6.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "iTime"),
              vnl::Get(f, vnl_var_current_time).Real() / 3000);
    f.Line(5);
    const View view = ReadView(f);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "u_camPos"), view.left, view.top);
    f.Line(6);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "u_stretch_int"), 1);
    f.Line(7);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, shader, "u_pixelSettings"), pixelMode, pixelScale, 0.02);
    f.Line(8);
    DrawBackdrop(f, view);
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_biom_2_bg_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_2_bg_Create_0", self, other);
    FetchHandles(f, game::shd_biome2_bg, true);
}

void vnl_Object_obj_biom_2_bg_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_2_bg_Draw_0", self, other);
    DrawBiome23(f, game::shd_biome2_bg, 0.02);
}

void vnl_Object_obj_biom_3_bg_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_3_bg_Create_0", self, other);
    // Has to name the same shader as the Draw event below, since a handle is good only for the
    // shader it was looked up in.
    FetchHandles(f, game::shd_biome3_bg, true);
}

void vnl_Object_obj_biom_3_bg_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_3_bg_Draw_0", self, other);
    DrawBiome23(f, game::shd_biome3_bg, 0.015);
}
