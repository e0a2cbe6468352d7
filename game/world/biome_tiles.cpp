// The biome tile renderers obj_biom_1_tiles, obj_biom_2_tiles and
// obj_biom_3_tiles (children of obj_biom_tiles_parent): the cave's tile map on
// "Tiles_World" stays the model but its layer is hidden; the renderer keeps a
// mask surface with one texel per cell holding the cell's tile data as a
// colour (zero for an open cell), built from the tile map on the first draw
// and whenever the surface is lost, and draws the view as one quad through
// the biome's tile shader with up to 8 lights, the lantern first. The level
// controller's destroy_tile clears a mined cell's texel.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/view/cell_bands.h"
#include "game/view/view_bands.h"
#include "game/view/view_quad.h"

VNL_GLOBAL(tile_pixel_scale);
VNL_GLOBAL(pixel_mode);
VNL_VAR(tilemap_layer_name);
VNL_VAR(tile_size);
VNL_VAR(map_width);
VNL_VAR(map_height);
VNL_VAR(collision_surf);
VNL_VAR(shd_tile);
VNL_VAR(u_tile_time);
VNL_VAR(u_tile_cam_pos);
VNL_VAR(u_tile_cam_size);
VNL_VAR(u_tile_map_size);
VNL_VAR(u_tile_tile_size);
VNL_VAR(u_tile_mask_tex);
VNL_VAR(u_light_count);
VNL_VAR(u_light_pos_range);
VNL_VAR(u_light_color);
VNL_VAR(u_pixel_scale);
VNL_VAR(u_pixel_mode);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(current_time);
VNL_VAR(view_camera);
VNL_VAR(id);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(light_radius);
VNL_VAR(light_color);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(layer_set_visible);
VNL_FUNC(tilemap_get_tile_width);
VNL_FUNC(tilemap_get);
VNL_FUNC(make_colour_rgb);
VNL_FUNC(colour_get_red);
VNL_FUNC(colour_get_green);
VNL_FUNC(colour_get_blue);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_point_colour);
VNL_FUNC(gpu_set_texfilter_ext);
VNL_FUNC(texture_set_stage);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_find);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(array_push);

namespace {

constexpr double kDefaultTileSize = 16;
constexpr int32_t kMaxLights = 8;
constexpr double kLanternRadius = 256;
constexpr double kLightRadius = 128;
constexpr double kWhite = 16777215;
constexpr double kChannel = 0.00392156862745098;
constexpr double kNoone = -4;

// How the three biomes differ: the tile shader, and whether the mask's stage
// is set to point filtering in every drawing frame (biome 2) instead of once
// after each build.
struct Biome {
    int32_t shader;
    bool filterEveryFrame;
};
constexpr Biome kBiome1{game::shd_biome1_tiles, false};
constexpr Biome kBiome2{game::shd_biome2_tiles, true};
constexpr Biome kBiome3{game::shd_biome3_tiles, false};

bool IsMinusOne(const vnl::Value& value) {
    const RValue none = RValue_MakeReal(-1);
    return RValue_Equal(value.Raw(), &none);
}

vnl::Value TileMapOf(vnl::Frame& f, vnl::Value* layer) {
    *layer = vnl::Call(f, vnl_fn_layer_get_id, vnl::Get(f, vnl_var_tilemap_layer_name));
    return vnl::Call(f, vnl_fn_layer_tilemap_get_id, *layer);
}

bool MaskExists(vnl::Frame& f) {
    return vnl::Call(f, vnl_fn_surface_exists, vnl::Get(f, vnl_var_collision_surf)).Bool();
}

void Create(vnl::Frame& f, const Biome& biome) {
    vnl::Set(f, vnl_var_tilemap_layer_name, "Tiles_World");
    f.Line(1);
    vnl::Value layer;
    const vnl::Value tiles = TileMapOf(f, &layer);
    f.Line(3);
    const double roomWidth = vnl::Get(f, vnl_var_room_width).Real();
    const double roomHeight = vnl::Get(f, vnl_var_room_height).Real();
    if (!IsMinusOne(tiles)) {
        vnl::Set(f, vnl_var_tile_size, vnl::Call(f, vnl_fn_tilemap_get_tile_width, tiles));
        const double size = vnl::Get(f, vnl_var_tile_size).Real();
        vnl::Set(f, vnl_var_map_width, roomWidth / size);
        vnl::Set(f, vnl_var_map_height, roomHeight / size);
        vnl::Call(f, vnl_fn_layer_set_visible, layer, false);
    } else {
        f.Line(8);
        vnl::Set(f, vnl_var_tile_size, kDefaultTileSize);
        vnl::Set(f, vnl_var_map_width, roomWidth / kDefaultTileSize);
        vnl::Set(f, vnl_var_map_height, roomHeight / kDefaultTileSize);
    }
    f.Line(13);
    vnl::Set(f, vnl_var_collision_surf, -1);
    vnl::Set(f, vnl_var_shd_tile, game::AssetRef(game::AssetType::Shader, biome.shader));
    f.Line(16);
    game::LookupUniform(f, vnl_var_u_tile_time, biome.shader, "iTime");
    game::LookupUniform(f, vnl_var_u_tile_cam_pos, biome.shader, "u_camPos");
    game::LookupUniform(f, vnl_var_u_tile_cam_size, biome.shader, "u_camSize");
    game::LookupUniform(f, vnl_var_u_tile_map_size, biome.shader, "u_mapSize");
    game::LookupUniform(f, vnl_var_u_tile_tile_size, biome.shader, "u_tileSize");
    game::LookupSampler(f, vnl_var_u_tile_mask_tex, biome.shader, "u_maskTex");
    game::LookupUniform(f, vnl_var_u_light_count, biome.shader, "u_lightCount");
    game::LookupUniform(f, vnl_var_u_light_pos_range, biome.shader, "u_lightPosRange");
    game::LookupUniform(f, vnl_var_u_light_color, biome.shader, "u_lightColor");
    game::LookupUniform(f, vnl_var_u_pixel_scale, biome.shader, "u_pixelScale");
    game::LookupUniform(f, vnl_var_u_pixel_mode, biome.shader, "u_pixelMode");
}

// The mask from the tile map as it is now: one point per cell with a tile,
// in the colour that is the tile data itself. The loops run while the index
// is below the (possibly fractional) map size. Cost: one read per cell.
void BuildMask(vnl::Frame& f, const Biome& biome) {
    const vnl::Value surface =
        vnl::Call(f, vnl_fn_surface_create, vnl::Get(f, vnl_var_map_width), vnl::Get(f, vnl_var_map_height));
    vnl::Set(f, vnl_var_collision_surf, surface);
    vnl::Call(f, vnl_fn_surface_set_target, surface);
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 0);
    f.Line(5);
    vnl::Value layer;
    const vnl::Value tiles = TileMapOf(f, &layer);
    // The cells are also kept on this side (solid where the red the shader
    // reads is not 0), for the bands the renderers draw in, when the mask is
    // whole cells: the shader then samples each cell's own texel.
    const double width = vnl::Get(f, vnl_var_map_width).Real();
    const double height = vnl::Get(f, vnl_var_map_height).Real();
    game::CellMask cells;
    const bool keep = game::OpenCellMask(width, height, &cells);
    if (!IsMinusOne(tiles)) {
        f.Line(8);
        for (double i = 0; game::Less(i, width); i += 1) {
            for (double j = 0; game::Less(j, height); j += 1) {
                const vnl::Value data = vnl::Call(f, vnl_fn_tilemap_get, tiles, i, j);
                if (game::Less(0, data.Real())) {
                    const vnl::Value colour = vnl::Call(f, vnl_fn_make_colour_rgb, data, 0, 0);
                    vnl::Call(f, vnl_fn_draw_point_colour, i, j, colour);
                    if (keep && vnl::Call(f, vnl_fn_colour_get_red, colour).Real() >= 1) cells.SetSolid(i, j);
                }
            }
        }
    }
    f.Line(16);
    vnl::Call(f, vnl_fn_surface_reset_target);
    if (keep) game::RememberCells(vnl::Get(f, vnl_var_id).Real(), surface.Real(), std::move(cells));
    if (!biome.filterEveryFrame) vnl::Call(f, vnl_fn_gpu_set_texfilter_ext, vnl::Get(f, vnl_var_u_tile_mask_tex), false);
}

// The three channels of a light colour, each 0 to 1, onto the colours array.
void PushColour(vnl::Frame& f, const vnl::Value& colours, const vnl::Value& colour) {
    vnl::Call(f, vnl_fn_array_push, colours, vnl::Call(f, vnl_fn_colour_get_red, colour).Real() * kChannel,
              vnl::Call(f, vnl_fn_colour_get_green, colour).Real() * kChannel,
              vnl::Call(f, vnl_fn_colour_get_blue, colour).Real() * kChannel);
}

// A light's variable when the instance has it, else the fallback.
vnl::Value Optional(vnl::Frame& f, const vnl::Value& instance, const LinkRecord& variable, const char* name,
                    double fallback) {
    if (vnl::Call(f, vnl_fn_variable_instance_exists, instance, name).Bool()) return vnl::GetOn(f, instance, variable);
    return vnl::Value(fallback);
}

// The frame's lights: the lantern first when there is one, then the light
// sources in the order a `with` visits them, skipping the lantern, up to 8.
int32_t GatherLights(vnl::Frame& f, const vnl::Value& positions, const vnl::Value& colours) {
    int32_t count = 0;
    vnl::Value excluded(kNoone);
    const vnl::Value laser = game::AssetRef(game::AssetType::Object, game::obj_hand_laser);
    if (vnl::Call(f, vnl_fn_instance_exists, laser).Bool()) {
        const vnl::Value lantern = vnl::Call(f, vnl_fn_instance_find, laser, 0);
        excluded = vnl::GetOn(f, lantern, vnl_var_id);
        const vnl::Value radius = Optional(f, lantern, vnl_var_light_radius, "light_radius", kLanternRadius);
        vnl::Call(f, vnl_fn_array_push, positions, vnl::GetOn(f, lantern, vnl_var_x), vnl::GetOn(f, lantern, vnl_var_y),
                  radius);
        PushColour(f, colours, Optional(f, lantern, vnl_var_light_color, "light_color", kWhite));
        ++count;
    }
    f.Line(30);
    const vnl::Value sources = game::AssetRef(game::AssetType::Object, game::obj_light_source);
    if (!vnl::Call(f, vnl_fn_instance_exists, sources).Bool()) return count;
    bool full = false;
    vnl::With(f, sources, [&] {
        if (full) return;
        const vnl::Value self = vnl::Get(f, vnl_var_id);
        if (RValue_Equal(self.Raw(), excluded.Raw())) return;
        if (count >= kMaxLights) {
            full = true;
            return;
        }
        const vnl::Value radius = Optional(f, self, vnl_var_light_radius, "light_radius", kLightRadius);
        vnl::Call(f, vnl_fn_array_push, positions, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), radius);
        PushColour(f, colours, Optional(f, self, vnl_var_light_color, "light_color", kWhite));
        ++count;
    });
    return count;
}

// The bands of the view the cave's shader can change, or false for the
// whole view: it returns transparent black on open cells, so under the
// normal blend only the solid cells, grown by its pixel snap, are drawn.
bool SolidBands(vnl::Frame& f, double x, double y, double w, double h, game::ViewPixels* view,
                std::vector<game::PixelBand>* bands) {
    if (!game::ViewOneToOne(f, x, y, w, h, view) || !game::NormalBlend(f)) return false;
    const game::CellMask* mask = game::Cells(vnl::Get(f, vnl_var_id).Real(), vnl::Get(f, vnl_var_collision_surf).Real());
    const double cell = std::max(vnl::Get(f, vnl_var_tile_size).Real(), 1.0);
    const int32_t margin = game::SnapMargin(true, vnl::GetGlobal(vnl_global_tile_pixel_scale).Real());
    if (!mask || !std::isfinite(cell) || margin < 0) return false;
    // Not joined: the cave's many small bands of rock would join into boxes
    // of mostly open cave, which measured slower than the extra draws.
    *bands = game::CellBands(*mask, cell, *view, true, margin);
    return true;
}

void Draw(vnl::Frame& f, const Biome& biome) {
    if (!MaskExists(f)) BuildMask(f, biome);
    f.Line(20);
    if (!MaskExists(f)) return;
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double left = std::floor(vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real());
    const double top = std::floor(vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real());
    const double width = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double height = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    const double time = vnl::Get(f, vnl_var_current_time).Real() / 1000;
    f.Line(22);
    vnl::Call(f, vnl_fn_shader_set, vnl::Get(f, vnl_var_shd_tile));
    game::SetUniform(f, vnl_var_u_tile_time, time);
    game::SetUniform(f, vnl_var_u_tile_cam_pos, left, top);
    game::SetUniform(f, vnl_var_u_tile_cam_size, width, height);
    game::SetUniform(f, vnl_var_u_tile_map_size, vnl::Get(f, vnl_var_room_width), vnl::Get(f, vnl_var_room_height));
    game::SetUniform(f, vnl_var_u_tile_tile_size, vnl::Get(f, vnl_var_tile_size));
    game::SetUniform(f, vnl_var_u_pixel_scale, vnl::GetGlobal(vnl_global_tile_pixel_scale));
    vnl::Call(f, vnl_fn_shader_set_uniform_i, vnl::Get(f, vnl_var_u_pixel_mode), vnl::GetGlobal(vnl_global_pixel_mode));
    f.Line(26);
    const vnl::Value positions = vnl::Array(f, {});
    const vnl::Value colours = vnl::Array(f, {});
    const int32_t count = GatherLights(f, positions, colours);
    f.Line(60);
    vnl::Call(f, vnl_fn_shader_set_uniform_i, vnl::Get(f, vnl_var_u_light_count), count);
    if (count > 0) {
        vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_light_pos_range), positions);
        vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_light_color), colours);
    }
    f.Line(65);
    const vnl::Value stage = vnl::Get(f, vnl_var_u_tile_mask_tex);
    vnl::Call(f, vnl_fn_texture_set_stage, stage,
              vnl::Call(f, vnl_fn_surface_get_texture, vnl::Get(f, vnl_var_collision_surf)));
    if (biome.filterEveryFrame) vnl::Call(f, vnl_fn_gpu_set_texfilter_ext, stage, false);
    f.Line(67);
    game::ViewPixels view;
    std::vector<game::PixelBand> bands;
    if (SolidBands(f, left, top, width, height, &view, &bands))
        game::DrawInBands(f, view, bands, [&] { game::DrawViewQuad(f, left, top, width, height); });
    else
        game::DrawViewQuad(f, left, top, width, height);
    vnl::Call(f, vnl_fn_shader_reset);
}

void CleanUp(vnl::Frame& f) {
    if (MaskExists(f)) vnl::Call(f, vnl_fn_surface_free, vnl::Get(f, vnl_var_collision_surf));
}

}  // namespace

void vnl_Object_obj_biom_1_tiles_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_1_tiles_Create_0", self, other);
    Create(f, kBiome1);
}
void vnl_Object_obj_biom_1_tiles_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_1_tiles_Draw_0", self, other);
    Draw(f, kBiome1);
}
void vnl_Object_obj_biom_1_tiles_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_1_tiles_CleanUp_0", self, other);
    CleanUp(f);
}

void vnl_Object_obj_biom_2_tiles_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_2_tiles_Create_0", self, other);
    Create(f, kBiome2);
}
void vnl_Object_obj_biom_2_tiles_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_2_tiles_Draw_0", self, other);
    Draw(f, kBiome2);
}
void vnl_Object_obj_biom_2_tiles_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_2_tiles_CleanUp_0", self, other);
    CleanUp(f);
}

void vnl_Object_obj_biom_3_tiles_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_3_tiles_Create_0", self, other);
    Create(f, kBiome3);
}
void vnl_Object_obj_biom_3_tiles_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_3_tiles_Draw_0", self, other);
    Draw(f, kBiome3);
}
void vnl_Object_obj_biom_3_tiles_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_3_tiles_CleanUp_0", self, other);
    CleanUp(f);
}
