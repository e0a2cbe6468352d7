// obj_hub_tile_render: the hub's solid ground, drawn from an occupancy mask
// of the "Tiles_hub" tile map (one texel a cell) through the terrain shader,
// then covered by the fog of war, which reads a quarter-resolution reveal
// surface that the keeper's feet paint every step and that fades back to
// dark over reveal_forget_time seconds. Both surfaces are made when missing
// and freed when the instance ends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/game_code.h"
#include "game/hub/terrain_cover.h"
#include "game/view/view_bands.h"
#include "game/view/view_quad.h"

VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(pixel_scale);
VNL_GLOBAL(pixel_dither);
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
VNL_VAR(u_tile_pixel_settings);
VNL_VAR(u_tile_mask_tex);
VNL_VAR(shd_fog);
VNL_VAR(u_fog_time);
VNL_VAR(u_fog_cam_pos);
VNL_VAR(u_fog_cam_size);
VNL_VAR(u_fog_map_size);
VNL_VAR(u_fog_tile_size);
VNL_VAR(u_fog_player_pos);
VNL_VAR(u_fog_reveal_div);
VNL_VAR(u_fog_reveal_size);
VNL_VAR(u_fog_mask_tex);
VNL_VAR(u_fog_reveal_tex);
VNL_VAR(reveal_div);
VNL_VAR(reveal_w);
VNL_VAR(reveal_h);
VNL_VAR(reveal_surf);
VNL_VAR(reveal_radius);
VNL_VAR(reveal_forget_time);
VNL_VAR(reveal_decay_interval);
VNL_VAR(reveal_decay_timer);
VNL_VAR(reveal_decay_alpha);
VNL_VAR(reveal_x1);
VNL_VAR(reveal_y1);
VNL_VAR(reveal_x2);
VNL_VAR(reveal_y2);
VNL_VAR(id);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(room_speed);
VNL_VAR(current_time);
VNL_VAR(view_camera);
VNL_VAR(x);
VNL_VAR(bbox_bottom);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_get_tile_width);
VNL_FUNC(tilemap_get);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(texture_set_stage);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(draw_clear);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_point_colour);
VNL_FUNC(draw_circle_colour);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_blendmode_ext);
VNL_FUNC(gpu_set_blendequation);
VNL_FUNC(gpu_set_texfilter_ext);
VNL_FUNC(instance_exists);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

namespace {

constexpr double kWhite = 16777215;

vnl::Value Shader(int32_t shader) { return game::AssetRef(game::AssetType::Shader, shader); }
vnl::Value Player() { return game::AssetRef(game::AssetType::Object, game::obj_player); }

bool Exists(vnl::Frame& f, const LinkRecord& surface) {
    return vnl::Call(f, vnl_fn_surface_exists, vnl::Get(f, surface)).Bool();
}

vnl::Value TileMap(vnl::Frame& f) {
    const vnl::Value layer = vnl::Call(f, vnl_fn_layer_get_id, "Tiles_hub");
    return vnl::Call(f, vnl_fn_layer_tilemap_get_id, layer);
}

using game::DrawViewQuad;
using game::LookupSampler;
using game::LookupUniform;
using game::SetUniform;

// Room coordinates past any room: a side of the reveal box left open.
constexpr double kFar = 1e7;

// The box of room points where the reveal may be above 0: empty for a new
// surface, grown by every brush stroke (the fading never raises it).
void SetRevealBox(vnl::Frame& f, double x1, double y1, double x2, double y2) {
    vnl::Set(f, vnl_var_reveal_x1, x1);
    vnl::Set(f, vnl_var_reveal_y1, y1);
    vnl::Set(f, vnl_var_reveal_x2, x2);
    vnl::Set(f, vnl_var_reveal_y2, y2);
}

// The reveal box, when its four sides are numbers.
bool RevealBox(vnl::Frame& f, hub_cover::RoomBox* out) {
    double sides[4] = {};
    const LinkRecord* names[] = {&vnl_var_reveal_x1, &vnl_var_reveal_y1, &vnl_var_reveal_x2, &vnl_var_reveal_y2};
    for (int32_t i = 0; i < 4; ++i) {
        const vnl::Value side = vnl::Get(f, *names[i]);
        if (side.Kind() != VALUE_REAL || !std::isfinite(side.Real())) return false;
        sides[i] = side.Real();
    }
    *out = {sides[0], sides[1], sides[2], sides[3]};
    return true;
}

// Grows the reveal box by the brush's disc of radius texels at texel
// (cx, cy): its texels with one more each way, then one more again for the
// linear filter's reach. A box that reaches the surface's edge is opened on
// that side, since the sampler may wrap.
void GrowRevealBox(vnl::Frame& f, double cx, double cy, double radius) {
    const double div = vnl::Get(f, vnl_var_reveal_div).Real();
    const double w = vnl::Get(f, vnl_var_reveal_w).Real(), h = vnl::Get(f, vnl_var_reveal_h).Real();
    hub_cover::RoomBox box{};
    if (!RevealBox(f, &box) || !std::isfinite(cx + cy + radius + div + w + h) || !(div >= 1)) {
        SetRevealBox(f, -kFar, -kFar, kFar, kFar);
        return;
    }
    const double tx0 = std::floor(cx - std::abs(radius)) - 2, tx1 = std::ceil(cx + std::abs(radius)) + 2;
    const double ty0 = std::floor(cy - std::abs(radius)) - 2, ty1 = std::ceil(cy + std::abs(radius)) + 2;
    const double x1 = tx0 <= 0 ? -kFar : tx0 * div, x2 = tx1 + 1 >= w ? kFar : (tx1 + 1) * div;
    const double y1 = ty0 <= 0 ? -kFar : ty0 * div, y2 = ty1 + 1 >= h ? kFar : (ty1 + 1) * div;
    if (box.x1 >= box.x2 || box.y1 >= box.y2)
        SetRevealBox(f, x1, y1, x2, y2);
    else
        SetRevealBox(f, std::min(box.x1, x1), std::min(box.y1, y1), std::max(box.x2, x2), std::max(box.y2, y2));
}

// A new reveal surface, cleared to nothing revealed.
void MakeRevealSurface(vnl::Frame& f) {
    SetRevealBox(f, 0, 0, 0, 0);
    const vnl::Value surface =
        vnl::Call(f, vnl_fn_surface_create, vnl::Get(f, vnl_var_reveal_w), vnl::Get(f, vnl_var_reveal_h));
    vnl::Set(f, vnl_var_reveal_surf, surface);
    vnl::Call(f, vnl_fn_surface_set_target, surface);
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 0);
    vnl::Call(f, vnl_fn_surface_reset_target);
}

// The occupancy mask: white where the tile map holds a tile, black
// elsewhere; the loops run while the index is below the (possibly
// fractional) map size, so a partial last column and row are visited; the
// point at (i, j) fills the mask's pixel (i, j).
void BuildMask(vnl::Frame& f) {
    const double width = vnl::Get(f, vnl_var_map_width).Real();
    const double height = vnl::Get(f, vnl_var_map_height).Real();
    // A room without the tile layer has no tile size: no mask to build (a
    // size of zero would otherwise make the loops endless).
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) return;
    const vnl::Value surface = vnl::Call(f, vnl_fn_surface_create, width, height);
    vnl::Set(f, vnl_var_collision_surf, surface);
    vnl::Call(f, vnl_fn_surface_set_target, surface);
    vnl::Call(f, vnl_fn_draw_clear, 0);
    const vnl::Value tiles = TileMap(f);
    // The cells are also kept on this side, for the bands the layers draw
    // in, when the mask is whole cells (the shaders then sample each cell's
    // own texel).
    game::CellMask cells;
    const bool keep = game::OpenCellMask(width, height, &cells);
    for (double i = 0; game::Less(i, width); i += 1) {
        for (double j = 0; game::Less(j, height); j += 1) {
            if (vnl::Call(f, vnl_fn_tilemap_get, tiles, i, j).Real() > 0) {
                vnl::Call(f, vnl_fn_draw_point_colour, i, j, kWhite);
                if (keep) cells.SetSolid(i, j);
            }
        }
    }
    vnl::Call(f, vnl_fn_surface_reset_target);
    if (keep) game::RememberCells(vnl::Get(f, vnl_var_id).Real(), surface.Real(), std::move(cells));
}

// The terrain shader's pixel snap as a margin (game::SnapMargin) for a view
// h pixels high.
int32_t TerrainMargin(double h) {
    const bool snapped = vnl::GetGlobal(vnl_global_pixel_mode).Real() > 0.5;
    return game::SnapMargin(snapped, h / std::max(vnl::GetGlobal(vnl_global_pixel_scale).Real(), 1.0));
}

// The bands the terrain (or the fog of war) must be drawn in this frame, or
// false for the whole view: the view is drawn pixel for pixel, the mask's
// cells are known, and the blend is the normal one, which keeps the target
// under alpha 0 and replaces it under alpha 1.
bool LayerBands(vnl::Frame& f, bool terrain, double x0, double y0, double w, double h,
                game::ViewPixels* view, std::vector<game::PixelBand>* bands) {
    if (!game::ViewOneToOne(f, x0, y0, w, h, view)) return false;
    const game::CellMask* mask =
        game::Cells(vnl::Get(f, vnl_var_id).Real(), vnl::Get(f, vnl_var_collision_surf).Real());
    if (!mask) return false;
    if (!game::NormalBlend(f)) return false;
    const double cell = std::max(vnl::Get(f, vnl_var_tile_size).Real(), 1.0);
    if (!std::isfinite(cell)) return false;
    if (!terrain) {
        *bands = game::CellBands(*mask, cell, *view, true, 0);
        game::MergeBands(bands, game::kBandWaste, true);
        return true;
    }
    const int32_t margin = TerrainMargin(h);
    if (margin < 0) return false;
    hub_cover::RoomBox revealed{};
    const bool known = RevealBox(f, &revealed);
    *bands = hub_cover::TerrainBands(*mask, cell, *view, margin, known ? &revealed : nullptr);
    game::MergeBands(bands, game::kBandWaste, false);
    return true;
}

// The view quad, over the layer's bands when they are known.
void DrawLayer(vnl::Frame& f, bool terrain, double x0, double y0, double w, double h) {
    game::ViewPixels view;
    std::vector<game::PixelBand> bands;
    if (LayerBands(f, terrain, x0, y0, w, h, &view, &bands))
        game::DrawInBands(f, view, bands, [&] { DrawViewQuad(f, x0, y0, w, h); });
    else
        DrawViewQuad(f, x0, y0, w, h);
}

}  // namespace

void vnl_Object_obj_hub_tile_render_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_tile_render_Create_0", self, other);
    const vnl::Value tileSize = vnl::Call(f, vnl_fn_tilemap_get_tile_width, TileMap(f));
    vnl::Set(f, vnl_var_tile_size, tileSize);
    vnl::Set(f, vnl_var_map_width, vnl::Get(f, vnl_var_room_width).Real() / tileSize.Real());
    vnl::Set(f, vnl_var_map_height, vnl::Get(f, vnl_var_room_height).Real() / tileSize.Real());
    f.Line(1);
    vnl::Set(f, vnl_var_collision_surf, -1);
    vnl::Set(f, vnl_var_shd_tile, Shader(game::shd_hub_terrain));
    LookupUniform(f, vnl_var_u_tile_time, game::shd_hub_terrain, "iTime");
    LookupUniform(f, vnl_var_u_tile_cam_pos, game::shd_hub_terrain, "u_camPos");
    LookupUniform(f, vnl_var_u_tile_cam_size, game::shd_hub_terrain, "u_camSize");
    LookupUniform(f, vnl_var_u_tile_map_size, game::shd_hub_terrain, "u_mapSize");
    LookupUniform(f, vnl_var_u_tile_tile_size, game::shd_hub_terrain, "u_tileSize");
    LookupUniform(f, vnl_var_u_tile_pixel_settings, game::shd_hub_terrain, "u_pixelSettings");
    LookupSampler(f, vnl_var_u_tile_mask_tex, game::shd_hub_terrain, "u_maskTex");
    f.Line(2);
    vnl::Set(f, vnl_var_shd_fog, Shader(game::shd_hub_fog_of_war));
    LookupUniform(f, vnl_var_u_fog_time, game::shd_hub_fog_of_war, "iTime");
    LookupUniform(f, vnl_var_u_fog_cam_pos, game::shd_hub_fog_of_war, "u_camPos");
    LookupUniform(f, vnl_var_u_fog_cam_size, game::shd_hub_fog_of_war, "u_camSize");
    LookupUniform(f, vnl_var_u_fog_map_size, game::shd_hub_fog_of_war, "u_mapSize");
    LookupUniform(f, vnl_var_u_fog_tile_size, game::shd_hub_fog_of_war, "u_tileSize");
    LookupUniform(f, vnl_var_u_fog_player_pos, game::shd_hub_fog_of_war, "u_playerPos");
    LookupUniform(f, vnl_var_u_fog_reveal_div, game::shd_hub_fog_of_war, "u_revealDiv");
    LookupUniform(f, vnl_var_u_fog_reveal_size, game::shd_hub_fog_of_war, "u_revealSize");
    LookupSampler(f, vnl_var_u_fog_mask_tex, game::shd_hub_fog_of_war, "u_maskTex");
    LookupSampler(f, vnl_var_u_fog_reveal_tex, game::shd_hub_fog_of_war, "u_revealTex");
    f.Line(3);
    constexpr double div = 4;
    vnl::Set(f, vnl_var_reveal_div, div);
    vnl::Set(f, vnl_var_reveal_w, std::max(1.0, std::ceil(vnl::Get(f, vnl_var_room_width).Real() / div)));
    vnl::Set(f, vnl_var_reveal_h, std::max(1.0, std::ceil(vnl::Get(f, vnl_var_room_height).Real() / div)));
    vnl::Set(f, vnl_var_reveal_surf, -1);
    vnl::Set(f, vnl_var_reveal_radius, 30);
    vnl::Set(f, vnl_var_reveal_forget_time, 3);
    vnl::Set(f, vnl_var_reveal_decay_interval, 6);
    vnl::Set(f, vnl_var_reveal_decay_timer, 0);
    f.Line(4);
    // n fading passes in the forget time leave 5 % of a revealed value.
    const double passes = std::max(1.0, vnl::Get(f, vnl_var_reveal_forget_time).Real() *
                                            vnl::Get(f, vnl_var_room_speed).Real() /
                                            vnl::Get(f, vnl_var_reveal_decay_interval).Real());
    vnl::Set(f, vnl_var_reveal_decay_alpha, std::clamp(1 - std::pow(0.05, 1 / passes), 0.02, 1.0));
}

void vnl_Object_obj_hub_tile_render_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_tile_render_Step_0", self, other);
    if (!Exists(f, vnl_var_reveal_surf)) {
        MakeRevealSurface(f);
        vnl::Call(f, vnl_fn_gpu_set_texfilter_ext, vnl::Get(f, vnl_var_u_fog_reveal_tex), true);
        vnl::Set(f, vnl_var_reveal_decay_timer, 0);
    }
    f.Line(1);
    if (!Exists(f, vnl_var_reveal_surf)) return;
    vnl::Call(f, vnl_fn_surface_set_target, vnl::Get(f, vnl_var_reveal_surf));
    const double timer = vnl::Get(f, vnl_var_reveal_decay_timer).Real() + 1;
    vnl::Set(f, vnl_var_reveal_decay_timer, timer);
    if (game::LessEqual(vnl::Get(f, vnl_var_reveal_decay_interval).Real(), timer)) {
        f.Line(2);
        vnl::Set(f, vnl_var_reveal_decay_timer, 0);
        vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
        vnl::Call(f, vnl_fn_draw_set_alpha, vnl::Get(f, vnl_var_reveal_decay_alpha));
        vnl::Call(f, vnl_fn_draw_set_colour, 0);
        vnl::Call(f, vnl_fn_draw_rectangle, 0, 0, vnl::Get(f, vnl_var_reveal_w), vnl::Get(f, vnl_var_reveal_h),
                  false);
        vnl::Call(f, vnl_fn_draw_set_alpha, 1);
        vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    }
    f.Line(3);
    if (vnl::Call(f, vnl_fn_instance_exists, Player()).Bool()) {
        // Painted with the per-channel maximum, so the brush never darkens.
        const double div = vnl::Get(f, vnl_var_reveal_div).Real();
        const double px = vnl::GetOn(f, Player(), vnl_var_x).Real();
        const double py = vnl::GetOn(f, Player(), vnl_var_bbox_bottom).Real();
        vnl::Call(f, vnl_fn_gpu_set_blendmode_ext, 2, 2);
        vnl::Call(f, vnl_fn_gpu_set_blendequation, 2);
        const double radius = vnl::Get(f, vnl_var_reveal_radius).Real() / div;
        GrowRevealBox(f, px / div, py / div, radius);
        vnl::Call(f, vnl_fn_draw_circle_colour, px / div, py / div, radius, kWhite, 0, false);
        vnl::Call(f, vnl_fn_gpu_set_blendequation, 1);
    }
    f.Line(4);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_surface_reset_target);
}

void vnl_Object_obj_hub_tile_render_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_tile_render_Draw_0", self, other);
    const vnl::Value pixelMode = vnl::GetGlobal(vnl_global_pixel_mode);
    const vnl::Value pixelScale = vnl::GetGlobal(vnl_global_pixel_scale);
    const vnl::Value pixelDither = vnl::GetGlobal(vnl_global_pixel_dither);
    f.Line(1);
    if (!Exists(f, vnl_var_reveal_surf)) MakeRevealSurface(f);
    f.Line(2);
    if (!Exists(f, vnl_var_collision_surf)) BuildMask(f);
    f.Line(3);
    if (!Exists(f, vnl_var_collision_surf)) return;
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double x0 = std::floor(vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real());
    const double y0 = std::floor(vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real());
    const double w = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double h = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    const double t = vnl::Get(f, vnl_var_current_time).Real() / 1000;
    f.Line(4);
    double feetX = -1000, feetY = -1000;
    if (vnl::Call(f, vnl_fn_instance_exists, Player()).Bool()) {
        feetX = vnl::GetOn(f, Player(), vnl_var_x).Real();
        feetY = vnl::GetOn(f, Player(), vnl_var_bbox_bottom).Real();
    }
    const vnl::Value roomWidth = vnl::Get(f, vnl_var_room_width);
    const vnl::Value roomHeight = vnl::Get(f, vnl_var_room_height);
    const vnl::Value tileSize = vnl::Get(f, vnl_var_tile_size);
    f.Line(5);
    vnl::Call(f, vnl_fn_shader_set, vnl::Get(f, vnl_var_shd_tile));
    SetUniform(f, vnl_var_u_tile_time, t);
    SetUniform(f, vnl_var_u_tile_cam_pos, x0, y0);
    SetUniform(f, vnl_var_u_tile_cam_size, w, h);
    SetUniform(f, vnl_var_u_tile_map_size, roomWidth, roomHeight);
    SetUniform(f, vnl_var_u_tile_tile_size, tileSize);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_tile_pixel_settings), pixelMode, pixelScale,
              pixelDither);
    const vnl::Value mask = vnl::Call(f, vnl_fn_surface_get_texture, vnl::Get(f, vnl_var_collision_surf));
    vnl::Call(f, vnl_fn_texture_set_stage, vnl::Get(f, vnl_var_u_tile_mask_tex), mask);
    DrawLayer(f, true, x0, y0, w, h);
    vnl::Call(f, vnl_fn_shader_reset);
    f.Line(6);
    vnl::Call(f, vnl_fn_shader_set, vnl::Get(f, vnl_var_shd_fog));
    SetUniform(f, vnl_var_u_fog_time, t);
    SetUniform(f, vnl_var_u_fog_cam_pos, x0, y0);
    SetUniform(f, vnl_var_u_fog_cam_size, w, h);
    SetUniform(f, vnl_var_u_fog_map_size, roomWidth, roomHeight);
    SetUniform(f, vnl_var_u_fog_tile_size, tileSize);
    SetUniform(f, vnl_var_u_fog_player_pos, feetX, feetY);
    vnl::Call(f, vnl_fn_texture_set_stage, vnl::Get(f, vnl_var_u_fog_reveal_tex),
              vnl::Call(f, vnl_fn_surface_get_texture, vnl::Get(f, vnl_var_reveal_surf)));
    SetUniform(f, vnl_var_u_fog_reveal_div, vnl::Get(f, vnl_var_reveal_div));
    SetUniform(f, vnl_var_u_fog_reveal_size, vnl::Get(f, vnl_var_reveal_w), vnl::Get(f, vnl_var_reveal_h));
    vnl::Call(f, vnl_fn_texture_set_stage, vnl::Get(f, vnl_var_u_fog_mask_tex),
              vnl::Call(f, vnl_fn_surface_get_texture, vnl::Get(f, vnl_var_collision_surf)));
    DrawLayer(f, false, x0, y0, w, h);
    vnl::Call(f, vnl_fn_shader_reset);
}

// The two surfaces go with the instance; without this every visit to the
// hub would leave them behind.
void vnl_Object_obj_hub_tile_render_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_tile_render_CleanUp_0", self, other);
    if (Exists(f, vnl_var_collision_surf)) vnl::Call(f, vnl_fn_surface_free, vnl::Get(f, vnl_var_collision_surf));
    vnl::Set(f, vnl_var_collision_surf, -1);
    if (Exists(f, vnl_var_reveal_surf)) vnl::Call(f, vnl_fn_surface_free, vnl::Get(f, vnl_var_reveal_surf));
    vnl::Set(f, vnl_var_reveal_surf, -1);
}
